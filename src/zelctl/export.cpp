// zelctl export: a folder of the store as an mbox file (mboxrd) for other mail programs.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/browse/mbox.h"
#include "core/qtext.h"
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

int ExportUsage() {
    std::fputs("usage: zelctl export --folder N FILE\n", stderr);
    return 2;
}

std::optional<long long> FolderNumber(const std::string& n) {
    if (n.empty() || n.size() > 9 || n.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoll(n);
}

// The ids of the messages the folder lists, as the mail list selects them (the folder's
// condition, and AllFilter when its flag is set), oldest first. Throws ZelError for a folder
// that has no dir row.
std::vector<std::int64_t> FolderMailIds(zel::TDM1& dm, const zel::Settings& settings,
                                        long long folder) {
    std::string condition;
    bool allFilter = false;
    {
        zel::ScopedRelease release(dm);
        dm.OpenSql("select filter,allfilter from dir where d_id=" + std::to_string(folder));
        zel::SqlQuery& q = dm.SQLQuery2();
        if (q.Eof()) throw zel::ZelError("no folder " + std::to_string(folder));
        condition = q.Field(0);
        allFilter = q.FieldAsInt(1) != 0;
    }
    std::string sql = "select mail.m_id from mail join state using (s_id)";
    bool first = true;
    for (const std::string& part :
         {condition, allFilter ? settings.Get(zel::keys::AllFilter) : std::string()}) {
        if (part.empty()) continue;
        sql += first ? " where (" : " and (";
        sql += part + ")";
        first = false;
    }
    sql += " order by mail.date, mail.m_id";
    std::vector<std::int64_t> ids;
    zel::ScopedRelease release(dm);
    dm.OpenSql(sql);
    for (zel::SqlQuery& q = dm.SQLQuery2(); !q.Eof(); q.Next()) ids.push_back(q.FieldAsInt(0));
    return ids;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

// export --folder N FILE: writes the messages folder N lists into FILE as mboxrd, oldest
// first. A message whose original is kept is written as it was received or sent; one without
// is built from its stored fields (see MessageFromFields). The counts go to stdout. Exit
// status 0 when FILE is complete, 1 on any failure (no store, no such folder, FILE not
// writable; a partly written FILE is removed), 2 for bad usage.
int Export(const Args& args) {
    std::optional<long long> folder;
    std::string path;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--folder" && !folder && i + 1 < args.size()) {
            folder = FolderNumber(args[++i]);
            if (!folder) return ExportUsage();
        } else if (path.empty() && !args[i].empty() && !args[i].starts_with("--")) {
            path = args[i];
        } else {
            return ExportUsage();
        }
    }
    if (!folder || path.empty()) return ExportUsage();

    const ProgramStore program;
    zel::TDM1 dm;
    dm.ConnectDatabase(program.params);
    if (!dm.Connected()) throw zel::ZelError("cannot connect to the store");
    const std::vector<std::int64_t> ids = FolderMailIds(dm, program.settings, *folder);

    std::unique_ptr<std::FILE, FileCloser> out(std::fopen(path.c_str(), "wb"));
    if (!out) throw zel::ZelError(path + ": " + std::strerror(errno));
    std::size_t built = 0, written = 0;
    try {
        std::string chunk;
        for (std::int64_t id : ids) {
            zel::StoredMailFields fields;
            {
                zel::ScopedRelease release(dm);
                dm.OpenSql("select date,mailfrom,recipients,cc,subject,header from mail where m_id=" +
                           std::to_string(id));
                zel::SqlQuery& q = dm.SQLQuery2();
                if (q.Eof()) continue;  // deleted meanwhile
                fields.date = q.Field(0);
                fields.from = q.Field(1);
                fields.to = q.Field(2);
                fields.cc = q.Field(3);
                fields.subject = q.Field(4);
                fields.header = q.Field(5);
            }
            std::optional<std::string> message = zel::ReadSource(dm, zel::Conn::Main, id);
            if (!message) {
                {
                    zel::ScopedRelease release(dm);
                    dm.OpenSql("select body from mail where m_id=" + std::to_string(id));
                    if (!dm.SQLQuery2().Eof()) fields.body = dm.SQLQuery2().Field(0);
                }
                message = zel::MessageFromFields(fields);
                ++built;
            }
            chunk.clear();
            zel::AppendMboxMessage(chunk, *message, zel::MboxSender(*message),
                                   zel::AsctimeDate(fields.date));
            if (std::fwrite(chunk.data(), 1, chunk.size(), out.get()) != chunk.size())
                throw zel::ZelError(path + ": " + std::strerror(errno));
            ++written;
        }
        if (std::fflush(out.get()) != 0) throw zel::ZelError(path + ": " + std::strerror(errno));
    } catch (...) {
        out.reset();
        std::remove(path.c_str());
        throw;
    }
    if (std::fclose(out.release()) != 0) {
        std::remove(path.c_str());
        throw zel::ZelError(path + ": " + std::strerror(errno));
    }
    std::printf("%zu messages written to %s (%zu without a kept original, built from their "
                "stored fields)\n",
                written, path.c_str(), built);
    return 0;
}

}  // namespace zelctl
