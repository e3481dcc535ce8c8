#pragma once
// Passwords of the database, of the POP3 accounts and of the SMTP logins.
//
// They live in the user's credential store (credential_store.h), never in zel.ini: the
// password place in the file (DBPasswd, the password field of a Pop<n> record) stays empty.
// Files written by older versions hold the password there in a scrambled form; such a value
// is still read, and the next time that password is written it moves to the credential store
// and its place in the file is emptied, but only once the store holds it for good: while the
// store keeps passwords for the session only, the old form stays in the file.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zel {

class CredentialStore;
class Settings;

// The scrambled form: index i starts at the key character's byte with its top bit cleared and
// advances by one per password byte, wrapping from 127 to 0. A byte b at index i becomes
// L = ((b ^ PasswordTable[i]) + 2) & 0xFF; when L is "0"-"9", "A"-"Z" or "b"-"z" it is written
// as that character, otherwise as the three characters "a", 65 + L / 16, 115 - L % 16.
// The key character is the first byte of the database name (DBPasswd) or of the account name
// (Pop<n>); an empty name gives key 0.
//
// The 128 table values only matter for reading files that hold scrambled passwords: the
// program never writes this form to a file.
extern const std::array<std::uint8_t, 128> PasswordTable;

std::string ScramblePassword(std::string_view password, char key);
// Reads left to right: an "a" with at least two characters after it starts a three-character
// form, L = ((c1 * 16) | ((3 - c2) & 15)) - 16; any other character is L itself. Each L gives
// the byte ((L - 2) & 0xFF) ^ PasswordTable[i].
std::string DescramblePassword(std::string_view stored, char key);

// First byte of name, or 0 when name is empty.
char PasswordKey(std::string_view name);

// Name under which the credential store files each password.
std::string DbPasswordName();                               // "DBPasswd"
std::string PopPasswordName(std::string_view accountName);  // "Pop" + account name
// "Smtp:" + user + "@" + host: one entry per login on a server (a host holds no "@", so the
// last one parts them).
std::string SmtpPasswordName(std::string_view host, std::string_view user);

// The database password: one filed during this session while the store is session-only;
// else a scrambled DBPasswd value still in settings, descrambled (keyed by the first byte of
// DBName); otherwise the credential store's entry; "" when none.
std::string ReadDbPassword(const Settings& settings, CredentialStore& store);
// Files password in the credential store (an empty password removes the entry). The DBPasswd
// line is deleted from settings when the store kept the password for good, or when password
// is empty; a password kept for the session only leaves it.
void WriteDbPassword(Settings& settings, CredentialStore& store, std::string_view password);

// A POP3 account's password: one filed during this session while the store is session-only;
// else storedField, the password field of the account record, when not empty (an old
// scrambled value keyed by the first byte of the account name); else the store's entry.
std::string ReadPopPassword(CredentialStore& store, std::string_view accountName,
                            std::string_view storedField);
// True when the record's password field may now be emptied: the store kept the password for
// good, or password is empty. False while the store keeps it for the session only.
bool WritePopPassword(CredentialStore& store, std::string_view accountName,
                      std::string_view password);

// The password of user's login on the SMTP server host (only ever in the credential store;
// no file has held one); "" when none.
std::string ReadSmtpPassword(CredentialStore& store, std::string_view host, std::string_view user);

}  // namespace zel
