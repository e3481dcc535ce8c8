#pragma once
// The settings that sending and receiving share, as the dialog "SMTP・ﾒｰﾗｰ設定" edits them:
// plain texts, one per setting. Smtp and Sender are "|"-separated lists whose entries pair up
// by position; AllFilter is an SQL condition on mail and state. The three numbers are checked
// before anything is stored, since their readers need a whole number: SmtpPort 1-65535,
// MaxMailSize (kilobytes) 1 or more, Interval (minutes) 1-60.

#include <optional>
#include <string>
#include <string_view>

namespace zel {

class Settings;

struct SmtpFields {
    std::string smtp;
    std::string smtpPort;
    std::string sender;
    std::string replyTo;
    std::string maxMailSize;
    std::string allFilter;
    std::string interval;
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

// Stores each text into its setting, in the order Smtp, SmtpPort, Sender, ReplyTo,
// MaxMailSize, AllFilter, Interval; an empty text deletes its line. All or nothing: a text
// that cannot stand in zel.ini (a line break) throws ZelError and leaves settings as they were.
void WriteSmtpSettings(Settings& settings, const SmtpFields& fields);

}  // namespace zel
