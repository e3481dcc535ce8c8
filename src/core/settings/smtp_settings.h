#pragma once
// The settings that sending and receiving share, as the dialog "SMTP・ﾒｰﾗｰ設定" edits them:
// plain texts, one per setting. Smtp, SmtpUser and Sender are "|"-separated lists whose entries
// pair up by position (an empty SmtpUser piece: that server is used without a login); the
// logins' passwords go to the credential store, never to zel.ini; AllFilter is an SQL condition on
// mail and state. The three numbers are checked before anything is stored, since their readers need
// a whole number: SmtpPort 1-65535, MaxMailSize (kilobytes) 1 or more, Interval (minutes) 1-60.

#include <optional>
#include <string>
#include <string_view>

namespace zel {

class CredentialStore;
class Settings;

struct SmtpFields {
    std::string smtp;
    std::string smtpPort;
    std::string sender;
    std::string replyTo;
    std::string maxMailSize;
    std::string allFilter;
    std::string interval;
    std::string smtpUser;
    // SmtpSecurity: "tls", "starttls", "none", or "" (no choice made: STARTTLS when offered,
    // required for a login).
    std::string smtpSecurity;
};

// Each setting's value; an absent setting gives "".
SmtpFields ReadSmtpSettings(const Settings& settings);

// The fields whose text is not an acceptable number.
enum class SmtpField { SmtpPort, MaxMailSize, Interval };

// The first field, in the order port, size, interval, whose text is neither empty (the setting
// is deleted and its default applies) nor a whole number (decimal digits only, no sign, no
// spaces) within its range; nullopt when all three are acceptable.
std::optional<SmtpField> CheckSmtpFields(const SmtpFields& fields);

// Decimal digits only, within lo..hi; nullopt otherwise (an empty text included).
std::optional<int> WholeNumberIn(std::string_view text, int lo, int hi);

// Stores each text into its setting, in the order Smtp, SmtpUser, SmtpPort, SmtpSecurity,
// Sender, ReplyTo,
// MaxMailSize, AllFilter, Interval; an empty text deletes its line. All or nothing: a text
// that cannot stand in zel.ini (a line break) throws ZelError and leaves settings as they were.
void WriteSmtpSettings(Settings& settings, const SmtpFields& fields);

// The protection a send to host uses: SmtpSecurity when chosen; otherwise "starttls" for a host
// whose server was seen to offer STARTTLS (SmtpStartTls), "" (no choice) for the others.
std::string SmtpSecurityFor(const Settings& settings, std::string_view host);

// Remembers, after a send to host without a chosen protection, that its server offered
// STARTTLS. Hosts no longer named in Smtp are forgotten at the same time. False when nothing
// changed.
bool RememberSmtpStartTls(Settings& settings, std::string_view host);

// Files the dialog's password text for the logins of fields (the pairs of a non-empty Smtp
// piece and a non-empty SmtpUser piece at the same position) under SmtpPasswordName. With one
// Smtp entry the whole text is its password; with several, the text's "|"-separated pieces
// belong to the entries at the same positions. An empty text or piece leaves the stored
// password as it is. The passwords of logins that were in before and are not in fields any
// more are removed. True when every password was filed for good; false when the store kept
// one for this session only.
bool WriteSmtpPasswords(CredentialStore& store, const SmtpFields& before, const SmtpFields& fields,
                        std::string_view passwords);

}  // namespace zel
