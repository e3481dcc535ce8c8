#pragma once
// Subcommands of zelctl. Each takes the arguments after its own name and returns the exit
// status: 0 success, 1 failure (message on stderr), 2 wrong usage.

#include <string>
#include <vector>

#include "core/settings/credential_store.h"
#include "core/settings/settings.h"
#include "core/store/tdm1.h"

namespace zelctl {

using Args = std::vector<std::string>;

int InitStore(const Args& args);   // init-store HOST DATABASE USER
int InitTables(const Args& args);  // init-tables [--if-empty]
int Conv(const Args& args);        // conv SUBCOMMAND ...
int Fetch(const Args& args);       // fetch [--account N]
int Redecode(const Args& args);    // redecode [--folder N]
int Export(const Args& args);      // export --folder N FILE
int Fulltext(const Args& args);    // fulltext [on|off]

// The folder of the running executable, ending with "/".
std::string ProgramFolder();

// The store connection zel.ini of folder names (DBHost, DBName, DBUser) with its password
// from credentials. Throws ZelError when DBName is not set.
zel::DbParams StoreParams(const zel::Settings& settings, const std::string& folder,
                          zel::CredentialStore& credentials);

}  // namespace zelctl
