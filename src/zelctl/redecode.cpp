#include <cstdio>
#include <string>
#include <vector>

#include "core/browse/browse_sql.h"
#include "core/receive/message_parse.h"
#include "core/receive/message_store.h"
#include "core/settings/credential_store.h"
#include "core/settings/settings.h"
#include "core/settings/settings_keys.h"
#include "core/settings/zel_ini.h"
#include "core/store/sources.h"
#include "core/store/tdm1.h"
#include "core/zelerror.h"
#include "zelctl/commands.h"

namespace zelctl {

namespace {

int RedecodeUsage() {
    std::fputs("usage: zelctl redecode [--folder N]\n", stderr);
    return 2;
}

}  // namespace

// redecode [--folder N]: stores the text fields of every message (or of those folder N's
// condition lists) again from its kept original, as receiving decodes them now. A received
// message (one with a stored header block) also gets its attachments anew. Messages without
// an original are counted and left alone. Prints "N messages decoded again, M without an
// original"; exit 0, or 1 with the reason on stderr when a message cannot be stored.
int Redecode(const Args& args) {
    std::optional<long long> folder;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--folder" || folder || i + 1 >= args.size()) return RedecodeUsage();
        const std::string& n = args[++i];
        if (n.empty() || n.size() > 9 || n.find_first_not_of("0123456789") != std::string::npos)
            return RedecodeUsage();
        folder = std::stoll(n);
    }

    const ProgramStore program;
    const zel::Settings& settings = program.settings;
    zel::TDM1 dm;
    dm.ConnectDatabase(program.params);
    zel::EnsureSourceTable(dm, zel::Conn::Main);
    const std::string tenpDir = settings.Get(zel::keys::TenpDir);

    std::string condition;
    if (folder) {
        dm.OpenSql(zel::browse_sql::ReadFolderFilter(*folder));
        if (dm.SQLQuery2().Eof()) throw zel::ZelError("no folder " + std::to_string(*folder));
        condition = dm.SQLQuery2().Field(0);
        dm.ReleaseSql();
        if (condition.empty()) condition = "1";
    }
    // The ids first: the messages are rewritten one by one on the second connection.
    struct Target {
        std::int64_t id;
        bool received;
    };
    std::vector<Target> targets;
    // From the same join as the list's query, so a condition names the same columns.
    dm.OpenSql("select mail.m_id,length(mail.header)>0 from mail" +
               (folder ? " join state using (s_id) where (" + condition + ")" : std::string()) +
               " order by mail.m_id");
    for (zel::SqlQuery& q = dm.SQLQuery2(); !q.Eof(); q.Next())
        targets.push_back({q.FieldAsInt(0), q.FieldAsInt(1) != 0});
    dm.ReleaseSql();

    long long decoded = 0;
    long long without = 0;
    for (const Target& t : targets) {
        std::optional<std::string> source = zel::ReadSource(dm, zel::Conn::Main, t.id);
        if (!source) {
            ++without;
            continue;
        }
        zel::ReplaceDecodedMessage(dm, t.id, zel::ParseMessage(std::move(*source)), t.received,
                                   tenpDir);
        ++decoded;
    }
    std::printf("%lld messages decoded again, %lld without an original\n", decoded, without);
    return 0;
}

}  // namespace zelctl
