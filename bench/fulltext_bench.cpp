// The full-text index on a filled store: the quick search without the index (LIKE over every
// row) and with it, the time `zelctl fulltext on` takes to build it, what it adds to the store
// on disk, and what its triggers add to storing new mail. References in the same run: the
// index's own statement through the bare client library, and the plain copy of the indexed
// columns into an InnoDB table (the floor of any build).
//
//   fulltext_bench SOCKET DATABASE [RUNS [--existing]]
//                                              measure on a filled store (mail of inittbl.sql);
//                                              leaves the index as it found it; with
//                                              --existing only the searches, on the index the
//                                              store has, LIKE once (no build)
//   fulltext_bench --fill SOCKET DATABASE ROWS makes the tables and fills ROWS messages of
//                                              varied Japanese text (bench/fulltext_fill.h)
//
// The server must be on this machine (the socket's): the index's files are measured in its
// data folder.

#include <mysql.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/fulltext_fill.h"
#include "core/browse/browse_sql.h"
#include "core/browse/mail_columns.h"
#include "core/browse/mail_list.h"
#include "core/browse/mail_list_model.h"
#include "core/browse/search.h"
#include "core/store/fulltext.h"
#include "core/store/tdm1.h"
#include "core/zelerror.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

std::string OsUser() {
    const passwd* pw = getpwuid(geteuid());
    return pw ? pw->pw_name : "root";
}

std::string Scalar(zel::TDM1& dm, const std::string& sql) {
    zel::ScopedRelease release(dm);
    dm.OpenSql(sql);
    return dm.SQLQuery2().Eof() ? std::string() : dm.SQLQuery2().Field(0);
}

// A statement through the bare client library, every row read; gives seconds and rows.
double ClientSelect(const zel::DbParams& p, const std::string& sql, std::size_t& rows) {
    MYSQL* m = mysql_init(nullptr);
    mysql_options(m, MYSQL_SET_CHARSET_NAME, "sjis");
    if (!mysql_real_connect(m, nullptr, p.user.c_str(), "", p.database.c_str(), 0, p.host.c_str(),
                            0))
        throw zel::ZelError(mysql_error(m));
    const Clock::time_point t = Clock::now();
    if (mysql_real_query(m, sql.data(), sql.size()) != 0) throw zel::ZelError(mysql_error(m));
    MYSQL_RES* res = mysql_store_result(m);
    if (!res) throw zel::ZelError(mysql_error(m));
    rows = 0;
    while (mysql_fetch_row(res)) ++rows;
    mysql_free_result(res);
    const double s = Seconds(t);
    mysql_close(m);
    return s;
}

// Bytes the server's files of this database's Mroonga tables take on disk (allocated).
std::int64_t MroongaFilesBytes(zel::TDM1& dm, const std::string& database) {
    const std::filesystem::path dir = Scalar(dm, "select @@datadir");
    std::int64_t bytes = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(database + ".mrn", 0) != 0) continue;
        struct stat st {};
        if (stat(entry.path().c_str(), &st) == 0) bytes += static_cast<std::int64_t>(st.st_blocks) * 512;
    }
    return bytes;
}

double MiB(std::int64_t bytes) { return static_cast<double>(bytes) / 1048576.0; }

struct Query {
    const char* column;
    std::u16string text;
    const char* what;
};

int Fill(const std::string& socket, const std::string& database, long rows) {
    zel::TDM1 root;
    root.ConnectDatabase({socket, "", OsUser(), ""});
    root.ExecSql("CREATE DATABASE IF NOT EXISTS " + database + " DEFAULT CHARACTER SET sjis");
    zel::TDM1 dm;
    dm.ConnectDatabase({socket, database, OsUser(), ""});
    const auto errors =
        zel::RunInitScript(dm, zel::SplitInitScript(zel::ReadScriptLines(ZEL_INITTBL_SQL)));
    if (!errors.empty()) throw zel::ZelError(errors.front());
    const std::int64_t first = std::atoll(Scalar(dm, "select ifnull(max(m_id),0)+1 from mail").c_str());
    const Clock::time_point t = Clock::now();
    Clock::time_point shown = t;
    zelbench::FillMail(dm, first, first + rows - 1, [&](std::int64_t done) {
        if (Seconds(shown) < 10) return;
        shown = Clock::now();
        std::fprintf(stderr, "filled %lld of %ld\n", static_cast<long long>(done - first + 1),
                     rows);
    });
    std::printf("filled %ld messages in %.1f s\n", rows, Seconds(t));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc >= 2 && std::string(argv[1]) == "--fill") {
            if (argc != 5) {
                std::fputs("usage: fulltext_bench --fill SOCKET DATABASE ROWS\n", stderr);
                return 2;
            }
            return Fill(argv[2], argv[3], std::atol(argv[4]));
        }
        if (argc < 3) {
            std::fputs("usage: fulltext_bench SOCKET DATABASE [RUNS]\n"
                       "       fulltext_bench --fill SOCKET DATABASE ROWS\n",
                       stderr);
            return 2;
        }
        const std::string database = argv[2];
        const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
        const zel::DbParams params{argv[1], database, OsUser(), ""};
        zel::TDM1 dm;
        dm.ConnectDatabase(params);
        if (!zel::FulltextEngineAvailable(dm)) {
            std::fputs("fulltext_bench: the server has no Mroonga engine\n", stderr);
            return 1;
        }
        const bool wasOn = zel::ReadFulltextState(dm) == zel::FulltextState::On;
        // --existing: the index the store has is measured as it is (no build, LIKE once).
        const bool existing = argc > 4 && std::string(argv[4]) == "--existing";
        if (existing && !wasOn) throw zel::ZelError("--existing: the store has no index");
        if (wasOn && !existing) zel::FulltextOff(dm);

        const std::string messages = Scalar(dm, "select count(*) from mail");
        dm.ExecSql("ANALYZE TABLE mail");
        const std::int64_t mailBytes = std::atoll(
            Scalar(dm,
                   "select data_length+index_length from information_schema.tables where "
                   "table_schema=database() and table_name='mail'")
                .c_str());
        const std::int64_t textBytes = std::atoll(
            Scalar(dm, "select sum(length(subject)+length(body)+length(mailfrom)) from mail")
                .c_str());
        std::printf("store                %s messages, mail table %.0f MiB, indexed texts %.0f MiB\n",
                    messages.c_str(), MiB(mailBytes), MiB(textBytes));

        const Query queries[] = {
            {"body", zelbench::kWordRare, "rare word (1 body in 1000)"},
            {"body", zelbench::kWordSome, "word in 1 body in 100"},
            {"subject", zelbench::kWordSome, "word in 1 subject in 100"},
            {"mailfrom", u"user1234@dept", "sender address part"},
            {"body", u"会議の資料", "phrase of common words"},
        };
        zel::MailListModel model;
        model.SetColumns(
            zel::BuildMailColumns("subject|mailfrom|date|size|name", "354|186|112|55|30").columns);
        // One search as the program runs it: the list in search mode, newest first.
        auto search = [&](const std::string& condition, int& rows) {
            zel::ListRequest request;
            request.searchMode = true;
            request.searchCondition = condition;
            request.sort.field = "date";
            request.sort.direction = -1;
            const Clock::time_point t = Clock::now();
            const zel::ListOutcome out = zel::RefreshMailList(dm, model, request);
            const double s = Seconds(t);
            if (out.failed) throw zel::ZelError(out.failure);
            rows = model.RowCount();
            return s;
        };
        auto best = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v.front();
        };

        // Without the index: LIKE over every row (best of two; each reads the whole table).
        std::vector<double> likeTime;
        std::vector<int> likeRows;
        for (const Query& q : queries) {
            const std::string c = zel::QuickSearchCondition(q.column, cp932::FromUtf16(q.text));
            int rows = 0;
            std::vector<double> t;
            for (int i = 0; i < (existing ? 1 : std::min(runs, 2)); ++i) t.push_back(search(c, rows));
            likeTime.push_back(best(t));
            likeRows.push_back(rows);
        }

        if (!existing) {
            // The build, against the plain copy of the same columns.
            Clock::time_point t = Clock::now();
            dm.ExecSql("DROP TABLE IF EXISTS fulltext_bench_copy");
            dm.ExecSql(
                "CREATE TABLE fulltext_bench_copy (m_id INT PRIMARY KEY, subject TEXT, body LONGTEXT,"
                " mailfrom TEXT) ENGINE=InnoDB DEFAULT CHARSET=sjis");
            dm.ExecSql("INSERT INTO fulltext_bench_copy SELECT m_id,subject,body,mailfrom FROM mail");
            const double copyTime = Seconds(t);
            dm.ExecSql("DROP TABLE fulltext_bench_copy");
            const std::int64_t filesBefore = MroongaFilesBytes(dm, database);
            t = Clock::now();
            zel::FulltextOn(params);
            const double buildTime = Seconds(t);
            const zel::FulltextSize size = zel::ReadFulltextSize(dm);
            const std::int64_t filesAfter = MroongaFilesBytes(dm, database);
            std::printf("build (fulltext on)  %.1f s (target < 600 s at 1,000,000); plain InnoDB copy "
                        "of the same columns %.1f s\n",
                        buildTime, copyTime);
            std::printf("index size           %.0f MiB on disk (server reports %.0f MiB for %lld "
                        "rows); %.2f x the indexed texts, +%.0f%% of the mail table\n",
                        MiB(filesAfter - filesBefore), MiB(size.bytes),
                        static_cast<long long>(size.rows),
                        static_cast<double>(filesAfter - filesBefore) / static_cast<double>(textBytes),
                        100.0 * static_cast<double>(filesAfter - filesBefore) /
                            static_cast<double>(mailBytes));
        } else {
            const zel::FulltextSize size = zel::ReadFulltextSize(dm);
            std::printf("index size           %.0f MiB on disk (server reports %.0f MiB for %lld "
                        "rows)\n",
                        MiB(MroongaFilesBytes(dm, database)), MiB(size.bytes),
                        static_cast<long long>(size.rows));
        }

        // With the index: the same searches, and the index's own statement bare.
        std::printf("%-28s %8s %12s %12s %12s\n", "quick search", "rows", "LIKE", "indexed",
                    "bare match");
        bool same = true, fast = true;
        for (std::size_t i = 0; i < std::size(queries); ++i) {
            const Query& q = queries[i];
            const std::string text = cp932::FromUtf16(q.text);
            const std::string c = zel::QuickSearchCondition(q.column, text, true);
            const std::string bare = "select m_id from mail_fts where match(" +
                                     std::string(q.column) + ") against(" +
                                     zel::SqlSjisLiteral(zel::FulltextBooleanQuery(text)) +
                                     " in boolean mode)";
            int rows = 0;
            std::size_t bareRows = 0;
            std::vector<double> indexed, reference;
            search(c, rows);  // warm
            for (int r = 0; r < runs; ++r) {
                indexed.push_back(search(c, rows));
                reference.push_back(ClientSelect(params, bare, bareRows));
            }
            std::printf("%-28s %8d %10.0f ms %10.1f ms %10.1f ms (%zu)\n", q.what, rows,
                        likeTime[i] * 1000, best(indexed) * 1000, best(reference) * 1000,
                        bareRows);
            same = same && rows == likeRows[i];
            fast = fast && best(indexed) < 0.1;
        }
        std::printf("results equal to LIKE: %s; all indexed searches < 100 ms: %s\n",
                    same ? "yes" : "NO", fast ? "yes" : "no");

        if (existing) return same ? 0 : 1;
        // What the triggers add to storing mail: 2000 new messages with and without the index.
        const std::int64_t next =
            std::atoll(Scalar(dm, "select max(m_id)+1000000 from mail").c_str());
        Clock::time_point t = Clock::now();
        zelbench::FillMail(dm, next, next + 1999, [](std::int64_t) {});
        const double withIndex = Seconds(t);
        dm.ExecSql("delete from mail where m_id>=" + std::to_string(next));
        zel::FulltextOff(dm);
        t = Clock::now();
        zelbench::FillMail(dm, next, next + 1999, [](std::int64_t) {});
        const double without = Seconds(t);
        dm.ExecSql("delete from mail where m_id>=" + std::to_string(next));
        std::printf("storing 2000 messages %.2f s with the index, %.2f s without\n", withIndex,
                    without);
        if (wasOn) zel::FulltextOn(params);
        return same ? 0 : 1;
    } catch (const zel::ZelError& e) {
        std::fprintf(stderr, "fulltext_bench: %s\n", e.what());
        return 1;
    }
}
