#include "core/settings/smtp_settings.h"

#include <charconv>

#include "core/settings/settings.h"
#include "core/settings/settings_keys.h"

namespace zel {

SmtpFields ReadSmtpSettings(const Settings& settings) {
    return {settings.Get(keys::Smtp),        settings.Get(keys::SmtpPort),
            settings.Get(keys::Sender),      settings.Get(keys::ReplyTo),
            settings.Get(keys::MaxMailSize), settings.Get(keys::AllFilter),
            settings.Get(keys::Interval)};
}

std::optional<int> WholeNumberIn(std::string_view text, int lo, int hi) {
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value < lo || value > hi) return std::nullopt;
    return value;
}

std::optional<SmtpField> CheckSmtpFields(const SmtpFields& fields) {
    // An empty field is no number but no error either: its line goes and the default applies.
    const auto bad = [](const std::string& text, int lo, int hi) {
        return !text.empty() && !WholeNumberIn(text, lo, hi);
    };
    if (bad(fields.smtpPort, 1, 65535)) return SmtpField::SmtpPort;
    // Within int, as every reader of a setting takes it.
    if (bad(fields.maxMailSize, 1, 2147483647)) return SmtpField::MaxMailSize;
    if (bad(fields.interval, 1, 60)) return SmtpField::Interval;
    return std::nullopt;
}

void WriteSmtpSettings(Settings& settings, const SmtpFields& fields) {
    Settings written = settings;
    written.Set(keys::Smtp, fields.smtp);
    written.Set(keys::SmtpPort, fields.smtpPort);
    written.Set(keys::Sender, fields.sender);
    written.Set(keys::ReplyTo, fields.replyTo);
    written.Set(keys::MaxMailSize, fields.maxMailSize);
    written.Set(keys::AllFilter, fields.allFilter);
    written.Set(keys::Interval, fields.interval);
    settings = std::move(written);
}

}  // namespace zel
