#include "core/settings/password.h"

#include "core/settings/credential_store.h"
#include "core/settings/settings.h"
#include "core/settings/settings_keys.h"

namespace zel {

// Any 128 values serve: the table is needed only to read scrambled passwords that files of
// earlier versions hold, and this program writes no new ones.
const std::array<std::uint8_t, 128> PasswordTable = {
    0xFE, 0x4F, 0x82, 0x30, 0x5B, 0xCE, 0x57, 0x70, 0x05, 0xF2, 0x58, 0xFD, 0x00, 0xE6, 0x50, 0xB3,
    0x7B, 0x69, 0x94, 0xC2, 0x00, 0x84, 0xC5, 0xAF, 0xC1, 0xBA, 0x89, 0xBC, 0xF5, 0x39, 0x1E, 0x93,
    0xE3, 0x66, 0x16, 0x58, 0x17, 0x9E, 0xB5, 0x82, 0x1B, 0xB6, 0x07, 0xEA, 0x8C, 0xA8, 0x4E, 0xF2,
    0x41, 0x41, 0x7F, 0x5E, 0x92, 0x15, 0x2E, 0x9A, 0xCD, 0x26, 0x37, 0xC3, 0x4E, 0x79, 0x5C, 0xC8,
    0x89, 0x08, 0xAF, 0x80, 0x15, 0xC7, 0x6A, 0xF5, 0x48, 0xBA, 0x2D, 0xAA, 0x5C, 0x74, 0xC2, 0x68,
    0x22, 0xE1, 0x38, 0x02, 0xBB, 0x00, 0xCB, 0xF5, 0x0E, 0xEF, 0x23, 0x3A, 0x9A, 0xC3, 0xDE, 0x0C,
    0xA9, 0xA7, 0x30, 0x97, 0x96, 0xFB, 0xB8, 0xA1, 0x18, 0xBC, 0x32, 0xAB, 0x53, 0xAC, 0x2D, 0x1E,
    0xA6, 0xD1, 0xB7, 0xD2, 0x5D, 0x29, 0x48, 0x17, 0xCF, 0x21, 0x29, 0xB3, 0x32, 0xF9, 0xA2, 0xEA,
};

namespace {

unsigned StartIndex(char key) { return static_cast<unsigned char>(key) & 0x7F; }

bool IsSingleForm(unsigned l) {
    return (l >= '0' && l <= '9') || (l >= 'A' && l <= 'Z') || (l >= 'b' && l <= 'z');
}

}  // namespace

std::string ScramblePassword(std::string_view password, char key) {
    std::string out;
    unsigned i = StartIndex(key);
    for (char c : password) {
        unsigned l = ((static_cast<unsigned char>(c) ^ PasswordTable[i]) + 2) & 0xFF;
        if (IsSingleForm(l)) {
            out += static_cast<char>(l);
        } else {
            out += 'a';
            out += static_cast<char>(65 + l / 16);
            out += static_cast<char>(115 - l % 16);
        }
        i = (i + 1) & 0x7F;
    }
    return out;
}

std::string DescramblePassword(std::string_view stored, char key) {
    std::string out;
    unsigned i = StartIndex(key);
    for (std::size_t p = 0; p < stored.size(); ++p) {
        unsigned l;
        // p counts from 0 here: an "a" with two characters after it.
        if (stored[p] == 'a' && p + 2 < stored.size()) {
            unsigned c1 = static_cast<unsigned char>(stored[p + 1]);
            unsigned c2 = static_cast<unsigned char>(stored[p + 2]);
            l = (((c1 * 16) | ((3 - c2) & 15)) - 16) & 0xFF;
            p += 2;
        } else {
            l = static_cast<unsigned char>(stored[p]);
        }
        out += static_cast<char>(((l - 2) & 0xFF) ^ PasswordTable[i]);
        i = (i + 1) & 0x7F;
    }
    return out;
}

char PasswordKey(std::string_view name) { return name.empty() ? '\0' : name.front(); }

std::string DbPasswordName() { return std::string(keys::DBPasswd); }

std::string PopPasswordName(std::string_view accountName) {
    return std::string(keys::Pop) + std::string(accountName);
}

std::string SmtpPasswordName(std::string_view host, std::string_view user) {
    return "Smtp:" + std::string(user) + "@" + std::string(host);
}

namespace {

// While the service cannot be used, a password filed during this session is newer than an old
// form the file still holds (it stays there until a new one is stored for good); "" if none.
std::string FiledThisSession(CredentialStore& store, const std::string& name) {
    return store.SessionOnly() ? store.Lookup(name) : std::string();
}

}  // namespace

std::string ReadDbPassword(const Settings& settings, CredentialStore& store) {
    if (std::string filed = FiledThisSession(store, DbPasswordName()); !filed.empty()) return filed;
    std::string scrambled = settings.Get(keys::DBPasswd);
    if (!scrambled.empty())
        return DescramblePassword(scrambled, PasswordKey(settings.Get(keys::DBName)));
    return store.Lookup(DbPasswordName());
}

void WriteDbPassword(Settings& settings, CredentialStore& store, std::string_view password) {
    const bool durable = store.Store(DbPasswordName(), std::string(password));
    // The old form goes only once its successor survives a restart; a password kept for the
    // session only must not take the file's copy with it.
    if (durable || password.empty()) settings.Set(keys::DBPasswd, "");
}

std::string ReadPopPassword(CredentialStore& store, std::string_view accountName,
                            std::string_view storedField) {
    const std::string name = PopPasswordName(accountName);
    if (std::string filed = FiledThisSession(store, name); !filed.empty()) return filed;
    if (!storedField.empty()) return DescramblePassword(storedField, PasswordKey(accountName));
    return store.Lookup(name);
}

bool WritePopPassword(CredentialStore& store, std::string_view accountName,
                      std::string_view password) {
    const bool durable = store.Store(PopPasswordName(accountName), std::string(password));
    return durable || password.empty();
}

std::string ReadSmtpPassword(CredentialStore& store, std::string_view host, std::string_view user) {
    return store.Lookup(SmtpPasswordName(host, user));
}

}  // namespace zel
