#pragma once
// The mail store's connection settings as the dialog "ﾃﾞｰﾀﾍﾞｰｽ設定" edits them: DBHost,
// DBName and DBUser in zel.ini, the password in the credential store (password.h), never in
// the file.

#include <string>

namespace zel {

class CredentialStore;
class Settings;

struct DbFields {
    std::string host;
    std::string name;
    std::string user;
    std::string password;
};

// Stores host, name and user into DBHost, DBName and DBUser (an empty text deletes its line)
// and files the password (an empty one removes it). A text that cannot stand in zel.ini (a
// line break) throws ZelError before anything is stored, the password included.
void WriteDbSettings(Settings& settings, CredentialStore& store, const DbFields& fields);

}  // namespace zel
