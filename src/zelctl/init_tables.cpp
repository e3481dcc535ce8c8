#include <cstdio>
#include <string>

#include "core/settings/credential_store.h"
#include "core/settings/password.h"
#include "core/settings/settings.h"
#include "core/settings/settings_keys.h"
#include "core/settings/zel_ini.h"
#include "core/store/mail_list_table.h"
#include "core/store/tdm1.h"
#include "core/zelerror.h"
#include "zelctl/commands.h"

namespace zelctl {

zel::DbParams StoreParams(const zel::Settings& settings, const std::string& folder,
                          zel::CredentialStore& credentials) {
    zel::DbParams params;
    params.host = settings.Get(zel::keys::DBHost);
    params.database = settings.Get(zel::keys::DBName);
    params.user = settings.Get(zel::keys::DBUser);
    if (params.database.empty())
        throw zel::ZelError("DBName is not set in " + zel::IniPath(folder) +
                            " (zelctl init-store)");
    params.password = zel::ReadDbPassword(settings, credentials);
    return params;
}

ProgramStore::ProgramStore() : folder(ProgramFolder()) {
    zel::LoadIni(settings, folder);
    params = StoreParams(settings, folder, credentials);
}

// init-tables [--if-empty]: connects as zel.ini of the program folder says (the password from
// the credential store) and runs inittbl.sql of the program folder statement by statement.
// A failing statement is reported on stderr with its text and the rest still run; the exit
// status is then 1. With --if-empty nothing is run when the table mail exists already.
int InitTables(const Args& args) {
    bool ifEmpty = false;
    for (const std::string& a : args) {
        if (a != "--if-empty") {
            std::fputs("usage: zelctl init-tables [--if-empty]\n", stderr);
            return 2;
        }
        ifEmpty = true;
    }
    const ProgramStore program;
    const std::string& folder = program.folder;
    const zel::DbParams& params = program.params;

    // Read the script before connecting: a missing file runs nothing.
    const std::vector<std::string> statements =
        zel::SplitInitScript(zel::ReadScriptLines(folder + "inittbl.sql"));

    zel::TDM1 dm;
    dm.ConnectDatabase(params);
    if (ifEmpty) {
        dm.OpenSql(zel::kMailTableExists);
        const bool exists = dm.SQLQuery2().RecordCount() > 0;
        dm.ReleaseSql();
        if (exists) return 0;
    }
    const std::vector<std::string> errors = zel::RunInitScript(dm, statements);
    for (const std::string& e : errors)
        std::fprintf(stderr, "zelctl init-tables: %s\n\n", e.c_str());
    // The list's table: its rows from mail (a store made before it has many), once its
    // triggers are there. A server that refuses them leaves the list reading mail.
    if (!zel::EnsureMailListTable(dm))
        std::fputs("zelctl init-tables: table mail_list is not kept (the server refuses "
                   "triggers): folders are listed from mail\n",
                   stderr);
    return errors.empty() ? 0 : 1;
}

}  // namespace zelctl
