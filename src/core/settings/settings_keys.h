#pragma once
// Every zel.ini key, spelled once, exactly as the file spells it ("AutoRecieve" and "TenpDir"
// are this program's historic spellings and must stay so), and the names of the numbered key
// families. Use these constants; never spell a key in place.

#include <string>
#include <string_view>

namespace zel::keys {

using Key = std::string_view;

// Main window geometry and panes (pixels).
inline constexpr Key Width = "Width";
inline constexpr Key Height = "Height";
inline constexpr Key Left = "Left";
inline constexpr Key Top = "Top";
inline constexpr Key FrmBodyW = "FrmBodyW";  // folder tree width
inline constexpr Key FrmBodyH = "FrmBodyH";  // mail list height

// Font strings (font_string.h).
inline constexpr Key DBMemoFont = "DBMemoFont";          // body pane
inline constexpr Key DBMailGridFont = "DBMailGridFont";  // mail list, address list
inline constexpr Key TreeFont = "TreeFont";              // folder tree, address folder tree
inline constexpr Key MegFont = "MegFont";                // editor text
inline constexpr Key FrmMemoFont = "FrmMemoFont";        // condition editor text

// Switches ("1" on, anything else off).
inline constexpr Key DBMemoWrap = "DBMemoWrap";
inline constexpr Key MegWrap = "MegWrap";
inline constexpr Key AutoRecieve = "AutoRecieve";

// Column lists: field names and widths joined with "|".
inline constexpr Key ColMail = "ColMail";
inline constexpr Key ColMailSize = "ColMailSize";
inline constexpr Key ColAddress = "ColAddress";
inline constexpr Key ColAddressSize = "ColAddressSize";

// Address book window.
inline constexpr Key AdWidth = "AdWidth";
inline constexpr Key AdHeight = "AdHeight";
inline constexpr Key AdLeft = "AdLeft";
inline constexpr Key AdTop = "AdTop";
inline constexpr Key AdFrmBodyW = "AdFrmBodyW";
inline constexpr Key AdFrmBodyH = "AdFrmBodyH";
inline constexpr Key AdFolder = "AdFolder";  // the folder listed last, selected at the next opening

// Editor window.
inline constexpr Key MegLeft = "MegLeft";
inline constexpr Key MegTop = "MegTop";
inline constexpr Key MegWidth = "MegWidth";
inline constexpr Key MegHeight = "MegHeight";

// Condition editor window.
inline constexpr Key MemoWidth = "MemoWidth";
inline constexpr Key MemoHeight = "MemoHeight";
inline constexpr Key MemoLeft = "MemoLeft";
inline constexpr Key MemoTop = "MemoTop";

// New-mail window.
inline constexpr Key NewLeft = "NewLeft";
inline constexpr Key NewTop = "NewTop";
inline constexpr Key NewWidth = "NewWidth";
inline constexpr Key NewHeight = "NewHeight";

inline constexpr Key Caption = "Caption";
inline constexpr Key TempDir = "TempDir";  // header log, web-page file, attachment views
inline constexpr Key TenpDir = "TenpDir";  // raw attachment files

// Database.
inline constexpr Key DBHost = "DBHost";
inline constexpr Key DBName = "DBName";
inline constexpr Key DBUser = "DBUser";
inline constexpr Key DBPasswd = "DBPasswd";  // only ever an old scrambled value; see password.h

// Sending and receiving.
inline constexpr Key Smtp = "Smtp";
inline constexpr Key SmtpPort = "SmtpPort";
// How the SMTP connection is protected: "tls", "starttls" or "none"; absent: STARTTLS when
// offered, and required only for a login.
inline constexpr Key SmtpSecurity = "SmtpSecurity";
// The Smtp hosts, "|"-separated, whose server offered STARTTLS at a send while SmtpSecurity was
// absent: they are held to STARTTLS from then on, so that an answer stripped of the offer cannot
// make a later send go out in clear.
inline constexpr Key SmtpStartTls = "SmtpStartTls";
inline constexpr Key SmtpUser = "SmtpUser";  // login names, "|"-separated beside Smtp
inline constexpr Key Sender = "Sender";
inline constexpr Key ReplyTo = "ReplyTo";
inline constexpr Key MaxMailSize = "MaxMailSize";  // kilobytes
inline constexpr Key AllFilter = "AllFilter";
inline constexpr Key Interval = "Interval";  // minutes
inline constexpr Key Apps1 = "Apps1";
// A PEM file of authorities trusted for TLS besides the system's; a relative path is taken
// from the program folder.
inline constexpr Key CAFile = "CAFile";

// Numbered families (families.h has the readers and writers).
inline constexpr Key Pop = "Pop";              // Pop<n>: account records, from 0
inline constexpr Key Div = "Div";              // Div<n>: sorting rules
inline constexpr Key Sign = "Sign";            // Sign<n>: signature lines
inline constexpr Key KeyAlt = "KeyAlt";        // KeyAlt<L>: boilerplate per letter A-Z
inline constexpr Key DelFilter = "DelFilter";  // DelFilter<n>: from 1
// PopSecurity is not a possible name: every line whose name begins with "Pop" is an account.
inline constexpr Key Security = "Security";  // Security<n>: connection security of Pop<n>

inline std::string PopKey(int n) { return std::string(Pop) + std::to_string(n); }
inline std::string SecurityKey(int n) { return std::string(Security) + std::to_string(n); }
inline std::string DivKey(int n) { return std::string(Div) + std::to_string(n); }
inline std::string SignKey(int n) { return std::string(Sign) + std::to_string(n); }
inline std::string DelFilterKey(int n) { return std::string(DelFilter) + std::to_string(n); }
// REQUIRES: letter is 'A'..'Z'.
inline std::string KeyAltKey(char letter) { return std::string(KeyAlt) + letter; }

}  // namespace zel::keys
