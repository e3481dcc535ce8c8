/*
 * Reads and writes the "|"-separated Pop<n> records and their Security<n> lines, splitting only on
 * "|" bytes that do not belong to a Shift_JIS double-byte character. PopAccounts keeps the
 * dialog's working copy in accounts_ (record, password, old scrambled form) and names_ (the name
 * box texts), two lists that share indexes. LoadAccounts fills both. StoreAccount, NewAccount and
 * ChangeAccount copy the controls into the current entry, and RenameCurrent changes only names_
 * until a store copies the name into the record. WriteAccounts alone touches Settings and the
 * credential store.
 */
#include "core/receive/accounts.h"

#include <algorithm>
#include <set>

#include "codec/sjis_bytes.h"
#include "core/settings/credential_store.h"
#include "core/settings/families.h"
#include "core/settings/password.h"
#include "core/settings/settings.h"
#include "core/settings/settings_keys.h"

namespace zel {

namespace {

// The eighth field takes the rest of the line, so the parser stops splitting after seven
// separators.
constexpr std::size_t kFieldCount = 8;

// A lead byte in the last position has no trail byte and is taken as a single byte.
bool IsLeadAt(std::string_view text, std::size_t i) {
    return Jconvert::IsSjisLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size();
}

// text without its "|" characters (a "|" byte behind a lead byte stays: it is half a kanji).
std::string WithoutBars(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsLeadAt(text, i)) {
            out += text.substr(i, 2);
            ++i;
        } else if (text[i] != '|') {
            out += text[i];
        }
    }
    return out;
}

// Switch fields are stored as "1" or "0"; Apop and KeepOnServer read only "1" as on.
const char* Switch(bool on) { return on ? "1" : "0"; }

// A name of an account line in other letter case than "Pop", numbered as the writer numbers:
// "pop0", "POP12". A reader by number takes it for Pop<k>.
bool IsOtherCaseAccountName(std::string_view name) {
    // Names that begin with "Pop" exactly are left to the exact-prefix filters in WriteAccounts;
    // this test picks up only the other spellings that NameStartsWith accepts.
    if (name.starts_with(keys::Pop) || !NameStartsWith(name, keys::Pop)) return false;
    std::string_view number = name.substr(keys::Pop.size());
    // The writer never makes a number with a leading zero, so "pop01" is kept. A lone "0", as in
    // "pop0", passes.
    if (number.empty() || (number.size() > 1 && number.front() == '0')) return false;
    return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool IsSecurityName(std::string_view name) {
    // Unlike account names, any run of digits counts here, leading zeros included, so
    // WriteAccounts removes every Security line before it writes the new ones.
    if (!NameStartsWith(name, keys::Security)) return false;
    std::string_view number = name.substr(keys::Security.size());
    return !number.empty() &&
           std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool KnownSecurity(std::string_view s) {
    // Any other text, the empty choice included, reads as no choice.
    return s == kSecurityTls || s == kSecurityStartTls || s == kSecurityNone;
}

// Account names of every line WriteAccounts takes away or replaces.
std::set<std::string> AccountNamesIn(const Settings& settings) {
    std::set<std::string> names;
    for (const std::string& line : settings.Lines()) {
        auto name = LineName(line);
        // Both spellings are collected, because WriteAccounts removes or replaces both.
        if (name && (name->starts_with(keys::Pop) || IsOtherCaseAccountName(*name)))
            names.insert(ParsePopRecord(LineValue(line)).name);
    }
    return names;
}

}  // namespace

// Trace "n|h|u||110|0|1|3|x": seven fields are cut off, then the loop stops, so dayCount becomes
// "3|x". A shorter line such as "a|b" gives two fields, and resize adds six empty ones.
PopAccount ParsePopRecord(std::string_view record) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t i = 0; i < record.size() && fields.size() + 1 < kFieldCount; ++i) {
        if (IsLeadAt(record, i)) {
            ++i;
        } else if (record[i] == '|') {
            fields.emplace_back(record.substr(start, i - start));
            start = i + 1;
        }
    }
    fields.emplace_back(record.substr(std::min(start, record.size())));
    fields.resize(kFieldCount);
    return {fields[0], fields[1], fields[2], fields[3], fields[4],
            fields[5], fields[6], fields[7], {},        {}};
}

std::string FormatPopRecord(const PopAccount& a) {
    return a.name + '|' + a.host + '|' + a.user + '|' + a.passwordPlace + '|' + a.port + '|' +
           a.apop + '|' + a.keep + '|' + a.dayCount;
}

void ReadPopSecurity(const Settings& settings, std::size_t n, PopAccount& account) {
    account.security.clear();
    account.stlsSeen.clear();
    const std::string value = settings.Get(keys::SecurityKey(static_cast<int>(n)));
    if (value.empty()) return;
    // The name may hold a half-kanji "|" byte: the record's parser splits it rightly.
    const PopAccount fields = ParsePopRecord(value);
    // A line left by another account leaves both fields empty.
    if (fields.name != account.name || fields.host != account.host) return;
    if (KnownSecurity(fields.user)) account.security = fields.user;
    if (fields.passwordPlace == "1" || fields.passwordPlace == "0")
        account.stlsSeen = fields.passwordPlace;
}

void WritePopSecurity(Settings& settings, std::size_t n, const PopAccount& account) {
    const std::string key = keys::SecurityKey(static_cast<int>(n));
    if (account.security.empty() && account.stlsSeen.empty()) {
        settings.Set(key, "");
        return;
    }
    // Name and host are written so that ReadPopSecurity can tell whether the line still belongs to
    // record n.
    settings.Set(
        key, account.name + '|' + account.host + '|' + account.security + '|' + account.stlsSeen);
}

void PopAccounts::LoadAccounts(const Settings& settings, CredentialStore& store) {
    accounts_.clear();
    names_.clear();
    for (const std::string& value : PopRecordsByNumber(settings)) {
        Entry entry;
        entry.record = ParsePopRecord(value);
        // accounts_.size() is this record's number before it is appended, so Pop<n> is paired with
        // Security<n>.
        ReadPopSecurity(settings, accounts_.size(), entry.record);
        entry.password = ReadPopPassword(store, entry.record.name, entry.record.passwordPlace);
        // oldForm and oldKey keep the loaded scrambled password and its key, so WriteAccounts can
        // re-key them after a rename.
        entry.oldForm = entry.record.passwordPlace;
        entry.oldKey = PasswordKey(entry.record.name);
        names_.push_back(entry.record.name);
        accounts_.push_back(std::move(entry));
    }
    current_ = 0;
}

AccountFields PopAccounts::ShowAccount(std::size_t index) const {
    if (index >= accounts_.size()) return {};
    const Entry& e = accounts_[index];
    const PopAccount& r = e.record;
    return {r.name,   r.host,           r.user,     e.password, r.port,
            r.Apop(), r.KeepOnServer(), r.dayCount, r.security};
}

bool PopAccounts::StoreAccount(std::size_t index, const AccountFields& shown) {
    if (index >= accounts_.size()) return true;
    // The name comes from the name list (what RenameCurrent set), not from shown.name.
    const std::string name = WithoutBars(names_[index]);
    // Both checks come first, so a refused store leaves the entry as it was.
    if (name.empty() || DuplicateName(index)) return false;
    Entry& e = accounts_[index];
    const std::string host = WithoutBars(shown.host);
    // The STLS observation is kept only for the same server. A host changed from "a" to "b" clears
    // it; the security choice is still taken from shown.
    std::string seen = host == e.record.host ? e.record.stlsSeen : "";
    e.record = {name,
                WithoutBars(shown.host),
                WithoutBars(shown.user),
                "",
                WithoutBars(shown.port),
                Switch(shown.apop),
                Switch(shown.keep),
                WithoutBars(shown.dayCount),
                KnownSecurity(shown.security) ? shown.security : "",
                std::move(seen)};
    // The password place is left empty here; WriteAccounts rebuilds it from oldForm.
    e.password = shown.password;
    names_[index] = name;
    return true;
}

bool PopAccounts::DuplicateName(std::size_t index) const {
    if (index >= names_.size()) return false;
    const std::string name = WithoutBars(names_[index]);
    // Names are compared as they would be stored, so "a|b" and "ab" count as the same name.
    for (std::size_t k = 0; k < names_.size(); ++k)
        if (k != index && WithoutBars(names_[k]) == name) return true;
    return false;
}

std::vector<std::size_t> PopAccounts::ToProbe() const {
    std::vector<std::size_t> out;
    for (std::size_t k = 0; k < accounts_.size(); ++k) {
        const Entry& e = accounts_[k];
        if (e.added && !e.record.host.empty() && e.record.security.empty()) out.push_back(k);
    }
    return out;
}

void PopAccounts::SetSecurity(std::size_t index, std::string_view security, std::string_view port) {
    // An unknown security changes nothing, not even the port.
    if (index >= accounts_.size() || !KnownSecurity(security)) return;
    accounts_[index].record.security = std::string(security);
    if (!port.empty()) accounts_[index].record.port = std::string(port);
}

void PopAccounts::WriteAccounts(Settings& settings, CredentialStore& store) const {
    // Every line is checked before anything changes: a value the file cannot hold (a line
    // break) throws here and leaves settings and the store as they were.
    for (std::size_t n = 0; n < accounts_.size(); ++n)
        MakeSettingLine(keys::PopKey(static_cast<int>(n)), FormatPopRecord(accounts_[n].record));

    // The names are read before any line is erased, so accounts that are gone can still be found.
    const std::set<std::string> before = AccountNamesIn(settings);
    std::set<std::string> kept;
    std::vector<PopAccount> records;
    for (const Entry& e : accounts_) {
        PopAccount record = e.record;
        record.passwordPlace.clear();
        // When the store does not keep the password for good and no old form exists, the place
        // stays empty.
        if (!WritePopPassword(store, record.name, e.password) && !e.oldForm.empty()) {
            // Kept for this session only: the file's old copy must outlive it, and its key is
            // the first byte of the name, which a rename may have changed.
            const char key = PasswordKey(record.name);
            // After a rename from "abc" to "xbc" the key goes from 'a' to 'x', so the old form is
            // descrambled with oldKey and scrambled again with the new key.
            record.passwordPlace =
                key == e.oldKey ? e.oldForm
                                : ScramblePassword(DescramblePassword(e.oldForm, e.oldKey), key);
        }
        kept.insert(record.name);
        records.push_back(std::move(record));
    }
    for (const std::string& name : before)
        if (!kept.contains(name)) store.Store(PopPasswordName(name), "");

    // lines is a reference, so each erase_if edits settings itself.
    auto& lines = settings.Lines();
    std::erase_if(lines, [](const std::string& line) {
        auto name = LineName(line);
        return name && name->starts_with(keys::Pop);
    });
    std::erase_if(lines, [](const std::string& line) {
        auto name = LineName(line);
        return name && IsSecurityName(*name);
    });
    for (std::size_t n = 0; n < records.size(); ++n) {
        settings.Set(keys::PopKey(static_cast<int>(n)), FormatPopRecord(records[n]));
        WritePopSecurity(settings, n, records[n]);
    }
    // This runs after the Set calls, which have already replaced other-case lines numbered below
    // n. The new "Pop" lines do not match, so they stay.
    std::erase_if(lines, [](const std::string& line) {
        auto name = LineName(line);
        return name && IsOtherCaseAccountName(*name);
    });
}

std::optional<AccountFields> PopAccounts::NewAccount(const AccountFields& shown) {
    // The current account is stored first; if that is refused, nothing is appended.
    if (!StoreAccount(current_, shown)) return std::nullopt;
    Entry entry;
    // With two accounts the new name is "New3".
    entry.record.name = "New" + std::to_string(accounts_.size() + 1);
    entry.added = true;
    names_.push_back(entry.record.name);
    accounts_.push_back(std::move(entry));
    current_ = accounts_.size() - 1;
    AccountFields fields;
    fields.name = names_.back();
    fields.port = DefaultPopPort;
    fields.dayCount = shown.dayCount;
    return fields;
}

void PopAccounts::DeleteCurrent() {
    if (IsLastAccount() || current_ >= accounts_.size()) return;
    // Both lists are erased at the same index, so they stay in step.
    accounts_.erase(accounts_.begin() + static_cast<std::ptrdiff_t>(current_));
    names_.erase(names_.begin() + static_cast<std::ptrdiff_t>(current_));
    // With three accounts and the third current, the erase leaves two, and current_ becomes 1.
    if (current_ >= accounts_.size()) current_ = accounts_.size() - 1;
}

void PopAccounts::RenameCurrent(std::string_view text) {
    // Only the name list changes; the record takes the name at the next StoreAccount.
    if (current_ < names_.size()) names_[current_] = std::string(text);
}

bool PopAccounts::ChangeAccount(std::size_t index, const AccountFields& shown) {
    // Stores under the current index, then switches; a refusal keeps current_.
    if (index == current_ || index >= accounts_.size()) return false;
    if (!StoreAccount(current_, shown)) return false;
    current_ = index;
    return true;
}

}  // namespace zel
