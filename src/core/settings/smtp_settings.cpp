/*
 * Moves the SMTP dialog's texts between Settings and SmtpFields, checks the three numeric texts,
 * records which hosts offered STARTTLS, and files login passwords in a CredentialStore. Smtp,
 * SmtpUser and SmtpStartTls are cut and rejoined with SplitBar and JoinBar, so position i in one
 * list pairs with position i in another. WriteSmtpSettings does not call CheckSmtpFields, so a
 * caller that needs valid numbers runs the check first. WriteSmtpPasswords compares the fields
 * from before and after the edit, so it can drop passwords of logins that are gone.
 */
#include "core/settings/smtp_settings.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "core/settings/credential_store.h"
#include "core/settings/password.h"
#include "core/settings/settings.h"
#include "core/settings/settings_keys.h"
#include "core/settings/split_bar.h"

namespace zel {

SmtpFields ReadSmtpSettings(const Settings& settings) {
    return {settings.Get(keys::Smtp),        settings.Get(keys::SmtpPort),
            settings.Get(keys::Sender),      settings.Get(keys::ReplyTo),
            settings.Get(keys::MaxMailSize), settings.Get(keys::AllFilter),
            settings.Get(keys::Interval),    settings.Get(keys::SmtpUser),
            settings.Get(keys::SmtpSecurity)};
}

// The digit loop runs before from_chars because from_chars alone accepts a leading '-'; it also
// rejects '+' and blanks. Leading zeros pass: "080" gives 80. Too many digits for an int, as in
// "99999999999", makes from_chars report result_out_of_range, so the result is nullopt and never a
// wrapped value.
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
        // True only for a non-empty text that WholeNumberIn rejects, such as port "0" (below 1) or
        // interval "61" (above 60).
        return !text.empty() && !WholeNumberIn(text, lo, hi);
    };
    // The checks return at the first failure: with port "abc" and interval "0" both wrong, only
    // SmtpPort comes back.
    if (bad(fields.smtpPort, 1, 65535)) return SmtpField::SmtpPort;
    // Within int, as every reader of a setting takes it.
    if (bad(fields.maxMailSize, 1, 2147483647)) return SmtpField::MaxMailSize;
    if (bad(fields.interval, 1, 60)) return SmtpField::Interval;
    return std::nullopt;
}

void WriteSmtpSettings(Settings& settings, const SmtpFields& fields) {
    // All nine Sets go to a copy, which replaces settings only after the last Set succeeds, so a
    // Set that throws part way leaves settings unchanged.
    Settings written = settings;
    written.Set(keys::Smtp, fields.smtp);
    written.Set(keys::SmtpUser, fields.smtpUser);
    written.Set(keys::SmtpPort, fields.smtpPort);
    written.Set(keys::SmtpSecurity, fields.smtpSecurity);
    written.Set(keys::Sender, fields.sender);
    written.Set(keys::ReplyTo, fields.replyTo);
    written.Set(keys::MaxMailSize, fields.maxMailSize);
    written.Set(keys::AllFilter, fields.allFilter);
    written.Set(keys::Interval, fields.interval);
    settings = std::move(written);
}

std::string SmtpSecurityFor(const Settings& settings, std::string_view host) {
    std::string chosen = settings.Get(keys::SmtpSecurity);
    // A chosen protection wins even for a host listed in SmtpStartTls. With SmtpSecurity "" and
    // SmtpStartTls "a|b", host "b" gives "starttls" and host "c" gives "".
    if (!chosen.empty() || host.empty()) return chosen;
    for (const std::string& seen : SplitBar(settings.Get(keys::SmtpStartTls), '|'))
        if (seen == host) return "starttls";
    return {};
}

bool RememberSmtpStartTls(Settings& settings, std::string_view host) {
    if (host.empty()) return false;
    // The list is rebuilt, not appended to. Empty pieces, the host itself and hosts absent from
    // Smtp are dropped, and then host goes last, so it appears only once. Example: Smtp "a|b",
    // SmtpStartTls "c|b" and host "a" give "b|a". Host is added even when Smtp does not name it.
    const std::vector<std::string> hosts = SplitBar(settings.Get(keys::Smtp), '|');
    std::vector<std::string> kept;
    for (const std::string& seen : SplitBar(settings.Get(keys::SmtpStartTls), '|'))
        if (!seen.empty() && seen != host && std::ranges::find(hosts, seen) != hosts.end())
            kept.push_back(seen);
    kept.emplace_back(host);
    const std::string value = JoinBar(kept, '|');
    // A repeated call for the same host produces the same text, so it returns false without a Set.
    if (value == settings.Get(keys::SmtpStartTls)) return false;
    settings.Set(keys::SmtpStartTls, value);
    return true;
}

namespace {

// The (host, user) pair of every entry that logs in, by position.
std::vector<std::pair<std::string, std::string>> Logins(const SmtpFields& fields) {
    const std::vector<std::string> hosts = SplitBar(fields.smtp, '|');
    const std::vector<std::string> users = SplitBar(fields.smtpUser, '|');
    // There is one slot per host, left as an empty pair where no login exists, so slot i stays
    // aligned with password piece i. Users beyond the last host are ignored.
    std::vector<std::pair<std::string, std::string>> out(hosts.size());
    for (std::size_t i = 0; i < hosts.size() && i < users.size(); ++i)
        if (!hosts[i].empty() && !users[i].empty()) out[i] = {hosts[i], users[i]};
    return out;
}

}  // namespace

bool WriteSmtpPasswords(CredentialStore& store, const SmtpFields& before, const SmtpFields& fields,
                        std::string_view passwords) {
    const auto logins = Logins(fields);
    std::vector<std::string> pieces;
    // Logins always has at least one slot, because SplitBar never returns an empty list. With one
    // host, "p|q" is stored whole. With hosts "a|b" it splits into "p" for a and "q" for b.
    if (logins.size() <= 1)
        pieces.emplace_back(passwords);
    else
        pieces = SplitBar(passwords, '|');
    bool durable = true;
    std::set<std::string> kept;
    for (std::size_t i = 0; i < logins.size(); ++i) {
        const auto& [host, user] = logins[i];
        if (user.empty()) continue;
        const std::string name = SmtpPasswordName(host, user);
        kept.insert(name);
        if (i < pieces.size() && !pieces[i].empty() && !store.Store(name, pieces[i]))
            durable = false;
    }
    // Old logins are matched by name, not by position, so a login that only moved position keeps
    // its password. These Store results do not affect durable.
    for (const auto& [host, user] : Logins(before)) {
        if (user.empty()) continue;
        const std::string name = SmtpPasswordName(host, user);
        if (!kept.contains(name)) store.Store(name, "");
    }
    return durable;
}

}  // namespace zel
