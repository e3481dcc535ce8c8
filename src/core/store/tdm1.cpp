/*
 * Runs the mail store's SQL through the MySQL C client. TDM1 keeps two links, Main and Second,
 * each a session that OpenConnection sets up with sjis, time-outs and the session settings; Main
 * also holds a named lock built from a run token made once per TDM1. Each statement goes through
 * Attempt, which has Ready reopen a link marked lost and, for reads only, repeats the statement
 * once after NoteFailure marks the link lost. Reads fill a SqlQuery's RowSet through FetchInto;
 * parameter statements may keep their prepared handle per link, keyed by SQL text. The free
 * helpers at the end give ids, append body chunks and run the initialisation script.
 */
#include "core/store/tdm1.h"

#include <errmsg.h>
#include <mysql.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>

#include "core/zelerror.h"

namespace zel {

// "ﾃﾞｰﾀﾍﾞｰｽに接続していません" (not connected to the database)
const char* const kNotConnectedMessage =
    "\xC3\xDE\xB0\xC0\xCD\xDE\xB0\xBD\x82\xC9\x90\xDA\x91\xB1\x82\xB5\x82\xC4\x82\xA2\x82\xDC"
    "\x82\xB9\x82\xF1";

namespace {

// Takes both the code and the text from the handle that failed, so callers can tell connection
// failures by code.
[[noreturn]] void Fail(MYSQL* m) { throw DbError(mysql_errno(m), mysql_error(m)); }

// Splits DbParams::host into what mysql_real_connect takes.
struct Endpoint {
    std::string host;  // empty: the library's default
    unsigned port = 0;
    std::string socket;
};

Endpoint ParseHost(const std::string& host) {
    Endpoint e;
    if (host.empty()) return e;
    // A leading '/' names a Unix socket path, so no host or port is set.
    if (host[0] == '/') {
        e.socket = host;
        return e;
    }
    std::string name = host;
    std::string portText;
    if (host[0] == '[') {  // [v6 address] or [v6 address]:port
        const std::size_t close = host.find(']');
        if (close != std::string::npos) {
            name = host.substr(1, close - 1);
            if (close + 1 < host.size() && host[close + 1] == ':')
                portText = host.substr(close + 2);
        }
    } else if (host.find(':') == host.rfind(':') && host.find(':') != std::string::npos) {
        const std::size_t colon = host.find(':');
        name = host.substr(0, colon);
        portText = host.substr(colon + 1);
    }
    if (!portText.empty()) {
        unsigned port = 0;
        auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
        // The whole text must parse as a number from 1 to 65535; port 0 stays the library's
        // default.
        if (ec != std::errc() || end != portText.data() + portText.size() || port == 0 ||
            port > 65535)
            throw ZelError("Invalid port in server name: " + host);
        e.port = port;
    }
    e.host = name;
    return e;
}

MYSQL* OpenConnection(const DbParams& p, const std::string& runLock = {}) {
    MYSQL* m = mysql_init(nullptr);
    if (!m) throw ZelError("MySQL client: out of memory");
    // Closes the handle on every throw below; release at the end hands ownership to the caller.
    std::unique_ptr<MYSQL, void (*)(MYSQL*)> guard(m, mysql_close);
    mysql_options(m, MYSQL_SET_CHARSET_NAME, "sjis");
    // Without time-outs a server that accepts and never answers holds the program forever.
    mysql_options(m, MYSQL_OPT_CONNECT_TIMEOUT, &p.connectTimeout);
    mysql_options(m, MYSQL_OPT_READ_TIMEOUT, &p.readTimeout);
    mysql_options(m, MYSQL_OPT_WRITE_TIMEOUT, &p.writeTimeout);
    // The library's own reconnect would lose the session settings below; TDM1 reconnects
    // through this function instead.
    const my_bool noReconnect = 0;
    mysql_options(m, MYSQL_OPT_RECONNECT, &noReconnect);
    const Endpoint e = ParseHost(p.host);
    // With CLIENT_FOUND_ROWS, affected-row counts are rows matched rather than rows changed, so an
    // update that writes equal values still counts 1.
    const unsigned long flags = CLIENT_FOUND_ROWS;
    if (!mysql_real_connect(m, e.host.empty() ? nullptr : e.host.c_str(),
                            p.user.empty() ? nullptr : p.user.c_str(), p.password.c_str(),
                            p.database.c_str(), e.port,
                            e.socket.empty() ? nullptr : e.socket.c_str(), flags))
        Fail(m);
    if (mysql_real_query(m, kSessionSqlMode.data(), kSessionSqlMode.size()) != 0) Fail(m);
    if (mysql_real_query(m, kSessionIsolation.data(), kSessionIsolation.size()) != 0) Fail(m);
    if (!runLock.empty()) {
        // The run's lock: held as long as this session lives (see TDM1::RunToken).
        // A server that refuses named locks (a cluster may) leaves the run without one; it
        // refuses to tell a gone run too, and every run's rows are then kept.
        const std::string sql = "select get_lock('" + runLock + "',0)";
        if (mysql_real_query(m, sql.data(), sql.size()) != 0) {
            const unsigned code = mysql_errno(m);
            // Only codes in these two ranges fail the connection; any other refusal is ignored and
            // the session carries on without the lock.
            if ((code >= 2000 && code <= 2999) || (code >= 5000 && code <= 5999)) Fail(m);
        } else if (MYSQL_RES* res = mysql_store_result(m)) {
            // The lock's result row is read and freed so that the connection can take its next
            // statement.
            mysql_free_result(res);
        }
    }
    return guard.release();
}

// Sends one statement; when it produces rows, gives its stored result (else nullptr).
MYSQL_RES* Run(MYSQL* m, std::string_view sql) {
    if (mysql_real_query(m, sql.data(), sql.size()) != 0) Fail(m);
    // A field count of 0 means the statement gives no result set; if one is due and cannot be
    // stored, that is a failure.
    if (mysql_field_count(m) == 0) return nullptr;
    MYSQL_RES* res = mysql_store_result(m);
    if (!res) Fail(m);
    return res;
}

void FetchInto(MYSQL* m, std::string_view sql, RowSet& out) {
    MYSQL_RES* raw = Run(m, sql);
    RowSet rows;
    // out is only replaced at the end, so a failure in Run leaves the caller's rows as they were.
    if (!raw) {  // a statement without rows: an empty result without columns
        out.swap(rows);
        return;
    }
    std::shared_ptr<MYSQL_RES> res(raw, mysql_free_result);
    const unsigned n = mysql_num_fields(raw);
    const MYSQL_FIELD* fields = mysql_fetch_fields(raw);
    std::vector<std::string> names;
    names.reserve(n);
    for (unsigned i = 0; i < n; ++i) names.emplace_back(fields[i].name, fields[i].name_length);
    rows.SetColumns(std::move(names));
    rows.ReserveRows(static_cast<std::size_t>(mysql_num_rows(raw)));
    while (MYSQL_ROW row = mysql_fetch_row(raw)) rows.AdoptRow(row, mysql_fetch_lengths(raw));
    // The result's ownership moves into rows, and mysql_free_result runs only when rows lets it
    // go.
    rows.KeepAlive(std::move(res));
    out.swap(rows);
}

}  // namespace

// A plain store session, without the run lock.
st_mysql* OpenStoreConnection(const DbParams& params) { return OpenConnection(params); }

// ---- SqlQuery

void SqlQuery::Close() noexcept {
    // After this every field access throws the not-connected message until the next successful
    // Open.
    rows_.Clear();
    rows_.SetColumns({});
    pos_ = 0;
    active_ = false;
}

void SqlQuery::CheckField(int col) const {
    if (!active_) throw ZelError(kNotConnectedMessage);
    if (col < 0 || col >= rows_.ColumnCount())
        throw ZelError("Field index out of range: " + std::to_string(col));
}

int SqlQuery::Column(std::string_view name) const {
    if (!active_) throw ZelError(kNotConnectedMessage);
    const int col = rows_.ColumnIndex(name);
    if (col < 0) throw ZelError("Field '" + std::string(name) + "' not found");
    return col;
}

std::string SqlQuery::Field(int col) const {
    CheckField(col);
    // Past the last row a field reads as "", and IsNull below reports true.
    if (Eof()) return {};
    return std::string(rows_.Value(pos_, col));
}

std::string SqlQuery::FieldByName(std::string_view name) const { return Field(Column(name)); }

bool SqlQuery::IsNull(int col) const {
    CheckField(col);
    return Eof() || rows_.IsNull(pos_, col);
}

bool SqlQuery::IsNullByName(std::string_view name) const { return IsNull(Column(name)); }

std::int64_t SqlQuery::FieldAsInt(int col) const {
    CheckField(col);
    if (Eof()) return 0;
    const std::string_view v = rows_.Value(pos_, col);
    std::int64_t n = 0;
    // The parse result is ignored: "12abc" gives 12, while "", "abc", " 5" and values beyond 64
    // bits give 0.
    std::from_chars(v.data(), v.data() + v.size(), n);
    return n;
}

std::int64_t SqlQuery::FieldAsIntByName(std::string_view name) const {
    return FieldAsInt(Column(name));
}

// ---- TDM1

namespace {

std::string NewRunToken() {
    std::random_device random;
    std::string token;
    static constexpr char kHex[] = "0123456789abcdef";
    // Four random words of eight hex digits, low nibble first, give a 32-character token.
    for (int i = 0; i < 4; ++i) {
        std::uint32_t word = random();
        for (int k = 0; k < 8; ++k, word >>= 4) token += kHex[word & 15];
    }
    return token;
}

}  // namespace

std::string RunLockName(std::string_view token) { return "zelmail-run-" + std::string(token); }

// The token is made once per object, so each reconnect of Main asks for the same lock name.
TDM1::TDM1() : runToken_(NewRunToken()) {}

bool TDM1::InTransaction(Conn c) const noexcept {
    const MYSQL* m = LinkOf(c).handle;
    // The library updates server_status after each statement, so this reports the state left by
    // the last one; a missing handle gives false.
    return m != nullptr && (m->server_status & SERVER_STATUS_IN_TRANS) != 0;
}

TDM1::~TDM1() { Disconnect(); }

void TDM1::Disconnect() noexcept {
    connected_ = false;
    query2_.Close();
    query3_.Close();
    for (Link* l : {&link1_, &link2_}) {
        // Each link is reset to a fresh Link, which also drops its lost state.
        CloseLink(*l);
        *l = Link();
    }
}

void TDM1::CloseLink(Link& l) noexcept {
    // Prepared statements are closed before the handle they were made on.
    for (auto& [sql, st] : l.kept) mysql_stmt_close(st);
    l.kept.clear();
    if (l.handle) mysql_close(l.handle);
    l.handle = nullptr;
}

void TDM1::ConnectDatabase(const DbParams& params, const std::function<void()>& openList) {
    Disconnect();
    params_ = params;
    try {
        link1_.handle = OpenConnection(params, RunLockName(runToken_));
        // openList runs between the two opens, once Main is up and before Second exists.
        if (openList) openList();
        link2_.handle = OpenConnection(params);
    } catch (...) {
        Disconnect();
        throw;
    }
    // connected_ turns true only once both links are open; any failure closes both and rethrows.
    connected_ = true;
}

st_mysql* TDM1::Require(Conn c) const {
    MYSQL* m = LinkOf(c).handle;
    if (!m) throw ZelError(kNotConnectedMessage);
    return m;
}

st_mysql* TDM1::Ready(Conn c) {
    Require(c);
    Link& l = LinkOf(c);
    // A lost link inside a transaction is never reopened: a new session would not carry the open
    // transaction, so the caller gets CR_SERVER_LOST.
    if (l.lost && l.pinned)
        throw DbError(CR_SERVER_LOST, "the connection to the database was lost in a transaction");
    if (l.lost) {
        // The new session is opened before the old one is closed. If opening throws, the link
        // stays lost and the next call tries again.
        MYSQL* fresh =
            OpenConnection(params_, c == Conn::Main ? RunLockName(runToken_) : std::string());
        CloseLink(l);
        l.handle = fresh;
        l.lost = false;
    }
    return l.handle;
}

bool TDM1::NoteFailure(Conn c, const DbError& error) {
    Link& l = LinkOf(c);
    const unsigned code = error.Code();
    // Gone or lost codes mark the link lost at once. Other connection failures count only when a
    // ping also fails.
    if (code == CR_SERVER_GONE_ERROR || code == CR_SERVER_LOST ||
        (error.IsConnectionFailure() && mysql_ping(l.handle) != 0))
        l.lost = true;
    return l.lost;
}

void TDM1::Attempt(Conn c, bool read, const std::function<void(st_mysql*)>& run) {
    for (int attempt = 0;; ++attempt) {
        MYSQL* m = Ready(c);
        try {
            run(m);
            return;
        } catch (const DbError& e) {
            // The statement is repeated only for a read, only once, and only when the link was
            // lost outside a transaction. For example, a read that fails with CR_SERVER_LOST is
            // tried on a reopened link, and a second failure is thrown. Writes are never repeated,
            // since they may already have taken effect.
            if (!NoteFailure(c, e) || !read || attempt > 0 || LinkOf(c).pinned) throw;
        }
    }
}

std::int64_t TDM1::Exec(Conn c, std::string_view sql) {
    std::int64_t n = 0;
    Attempt(c, false, [&](MYSQL* m) {
        if (MYSQL_RES* res = Run(m, sql)) {
            // A statement that gives rows reports their count; any other reports affected rows.
            n = static_cast<std::int64_t>(mysql_num_rows(res));
            mysql_free_result(res);
        } else {
            n = static_cast<std::int64_t>(mysql_affected_rows(m));
        }
    });
    return n;
}

std::int64_t TDM1::ExecParams(Conn c, std::string_view sql,
                              const std::vector<std::string_view>& params, bool keep) {
    std::int64_t n = 0;
    Attempt(c, false, [&](MYSQL* m) {
        Link& l = LinkOf(c);
        MYSQL_STMT* st = nullptr;
        // Kept statements are looked up by their exact SQL text on this link. CloseLink drops
        // them, so none outlives its handle.
        if (keep) {
            const auto found = l.kept.find(sql);
            if (found != l.kept.end()) st = found->second;
        }
        const bool prepared = st != nullptr;
        if (!st && !(st = mysql_stmt_init(m))) Fail(m);
        // A statement not kept is closed when this ends; a kept one only when it failed.
        struct Close {
            TDM1::Link& l;
            MYSQL_STMT* st;
            bool done = false;
            // Runs on every exit. A statement that is not kept is closed after each run; a kept
            // one that failed is taken out of kept and closed, so the next call prepares it again.
            ~Close() {
                if (done) return;
                for (auto i = l.kept.begin(); i != l.kept.end(); ++i)
                    if (i->second == st) {
                        l.kept.erase(i);
                        break;
                    }
                mysql_stmt_close(st);
            }
        } close{l, st};
        auto failed = [st] { throw DbError(mysql_stmt_errno(st), mysql_stmt_error(st)); };
        if (!prepared) {
            if (mysql_stmt_prepare(st, sql.data(), static_cast<unsigned long>(sql.size())) != 0)
                failed();
            // The count is checked only when the statement is first prepared.
            if (mysql_stmt_param_count(st) != params.size())
                throw ZelError("the statement takes " +
                               std::to_string(mysql_stmt_param_count(st)) + " parameters, not " +
                               std::to_string(params.size()));
        }
        std::vector<MYSQL_BIND> binds(params.size());
        std::vector<unsigned long> lengths(params.size());
        for (std::size_t i = 0; i < params.size(); ++i) {
            lengths[i] = static_cast<unsigned long>(params[i].size());
            binds[i] = MYSQL_BIND{};
            // Every parameter goes as a long blob of its exact bytes. lengths must outlive the
            // execute because each bind points into it.
            binds[i].buffer_type = MYSQL_TYPE_LONG_BLOB;
            binds[i].buffer = const_cast<char*>(params[i].data());
            binds[i].buffer_length = lengths[i];
            binds[i].length = &lengths[i];
        }
        // A statement without parameters skips binding.
        if (!binds.empty() && mysql_stmt_bind_param(st, binds.data()) != 0) failed();
        if (mysql_stmt_execute(st) != 0) failed();
        n = static_cast<std::int64_t>(mysql_stmt_affected_rows(st));
        if (keep) {
            // Stays open for the next call with the same text.
            if (!prepared) l.kept.emplace(std::string(sql), st);
            close.done = true;
        }
    });
    return n;
}

void TDM1::Open(Conn c, std::string_view sql) {
    SqlQuery& q = Query(c);
    // The query is emptied first, so a failure leaves it inactive; it is marked active only after
    // the rows have arrived.
    q.Close();
    Attempt(c, true, [&](MYSQL* m) { FetchInto(m, sql, q.rows_); });
    q.active_ = true;
}

void TDM1::Release(Conn c) noexcept { Query(c).Close(); }

std::int64_t TDM1::ExecSql(std::string_view sql) {
    // Without a connection the statement is skipped and 0 is returned, with no error.
    if (!connected_) return 0;
    return Exec(Conn::Main, sql);
}

void TDM1::OpenSql(std::string_view sql) {
    // Without a connection query2_ is left closed and empty instead of throwing.
    if (!connected_) {
        query2_.Close();
        return;
    }
    Open(Conn::Main, sql);
}

void TDM1::ReleaseSql() noexcept { Release(Conn::Main); }

// No connected_ check: Require throws the not-connected message when Second has no handle.
std::int64_t TDM1::ExecSql2(std::string_view sql) { return Exec(Conn::Second, sql); }

void TDM1::OpenSql2(std::string_view sql) { Open(Conn::Second, sql); }

void TDM1::ReleaseSql2() noexcept { Release(Conn::Second); }

std::int64_t TDM1::LastInsertId(Conn c) const {
    // The id is the one generated by the last insert on that connection.
    return static_cast<std::int64_t>(mysql_insert_id(Require(c)));
}

void TDM1::OpenRowSet(std::string_view sql, RowSet& out) {
    // Fills the caller's RowSet instead of a SqlQuery; as a read it is repeated once after a lost
    // link.
    Attempt(Conn::Main, true, [&](MYSQL* m) { FetchInto(m, sql, out); });
}

// ---- helpers

std::int64_t NextId(TDM1& dm, std::string_view maxSql, Conn conn) {
    // Second is not checked here; Open's Require throws when it has no handle.
    if (conn == Conn::Main && !dm.Connected()) throw ZelError(kNotConnectedMessage);
    dm.Open(conn, maxSql);
    const std::int64_t max = dm.Query(conn).FieldAsInt(0);
    dm.Release(conn);
    return max + 1;
}

void AppendBodyChunks(TDM1& dm, Conn conn, std::int64_t mId,
                      const std::vector<std::string>& entries) {
    // Entry 0 is not sent here. Each later entry goes by its own update in list order, since
    // concat adds to the end of the stored body.
    for (std::size_t i = 1; i < entries.size(); ++i) dm.Exec(conn, BodyAppendSql(mId, entries[i]));
}

std::vector<std::string> ReadScriptLines(const std::string& path) {
    // Opened in binary mode so that CR bytes reach SplitLines, which handles every line-break
    // form.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ZelError("Cannot open file \"" + path + "\". " + std::strerror(errno));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw ZelError("Cannot read file \"" + path + "\"");
    return SplitLines(text);
}

std::vector<std::string> RunInitScript(TDM1& dm, const std::vector<std::string>& statements) {
    std::vector<std::string> errors;
    for (const std::string& s : statements) {
        try {
            // Each statement runs even after earlier ones fail. A failure adds its message, a
            // blank line and the statement text.
            dm.ExecSql(s);
        } catch (const ZelError& e) {
            errors.push_back(std::string(e.what()) + "\n\n" + s);
        }
    }
    dm.ReleaseSql();
    return errors;
}

}  // namespace zel
