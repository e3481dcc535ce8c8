#pragma once
// The subcommands of libzelctl-commands.so (see command_list.h) and what they share.

#include <string>

#include "core/settings/credential_store.h"
#include "core/settings/settings.h"
#include "core/store/tdm1.h"
#include "zelctl/command_list.h"

namespace zelctl {

ZELCTL_COMMANDS(ZELCTL_IGNORE_COMMAND, ZELCTL_DECLARE_COMMAND)

// The folder of the running executable, ending with "/".
std::string ProgramFolder();

// The store connection zel.ini of folder names (DBHost, DBName, DBUser) with its password
// from credentials. Throws ZelError when DBName is not set.
zel::DbParams StoreParams(const zel::Settings& settings, const std::string& folder,
                          zel::CredentialStore& credentials);

// What a subcommand that works on the store starts from: the program folder, its zel.ini,
// the credential store and the store connection they name (StoreParams).
struct ProgramStore {
    ProgramStore();
    std::string folder;
    zel::Settings settings;
    zel::CredentialStore credentials;
    zel::DbParams params;
};

}  // namespace zelctl
