#pragma once
// The data module: the two connections to the mail store, their scratch queries and the
// texts of the list queries. All database work of the program goes through one TDM1.
//
// Connections use MariaDB Connector/C with the character set sjis, so statements, results
// and error texts are Shift_JIS bytes. Right after connecting, each session switches to the
// non-strict sql_mode '' so that a message whose bytes are not valid Shift_JIS is still
// stored (the server keeps every valid byte and writes "?" for each invalid one).
// The number of rows an UPDATE reports is the number of rows it matched, changed or not.
//
// A connection that is lost (the server went away or was restarted) is opened again, with the
// same session settings, by the next statement on it. A statement that reads rows and failed
// because its connection was lost is sent once more on the new connection; any other
// statement is not repeated (it may have run), its error reaches the caller and the user
// repeats the command.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/store/rowset.h"
#include "core/store/sqltext.h"
#include "core/zelerror.h"

struct st_mysql;
struct st_mysql_stmt;

namespace zel {

// Where and as whom to connect. host: "" (the client library's default local server),
// "/path" (a Unix socket), "name:port" or "[v6]:port" (TCP to that port) or "name" (TCP,
// default port).
// The time-outs are seconds the client library waits: connectTimeout to connect and get the
// server's greeting, readTimeout and writeTimeout for each read or write of a statement (long
// enough for a long sort or a large body).
struct DbParams {
    std::string host;
    std::string database;
    std::string user;
    std::string password;
    unsigned connectTimeout = 10;
    unsigned readTimeout = 300;
    unsigned writeTimeout = 300;
};

// An error of the client library or the server, with its error number.
class DbError : public ZelError {
  public:
    DbError(unsigned code, const std::string& message) : ZelError(message), code_(code) {}
    unsigned Code() const noexcept { return code_; }
    // The client library's own error (2000-2999, 5000-5999): the connection failed or was
    // lost, as opposed to the server rejecting the statement.
    bool IsConnectionFailure() const noexcept {
        return (code_ >= 2000 && code_ <= 2999) || (code_ >= 5000 && code_ <= 5999);
    }
    // The server refused the login (ER_ACCESS_DENIED_ERROR, ER_ACCESS_DENIED_NO_PASSWORD_ERROR).
    bool IsLoginRefused() const noexcept { return code_ == 1045 || code_ == 1698; }

  private:
    unsigned code_;
};

// A scratch query: holds at most one fully fetched result and a current-row cursor.
// Reading a field of a closed query throws ZelError; at the end of an open result every
// field reads as NULL ("").
class SqlQuery {
  public:
    bool Active() const noexcept { return active_; }
    int RecordCount() const noexcept { return static_cast<int>(rows_.RowCount()); }
    bool Eof() const noexcept { return !active_ || pos_ >= rows_.RowCount(); }
    void Next() noexcept {
        if (pos_ < rows_.RowCount()) ++pos_;
    }
    void First() noexcept { pos_ = 0; }
    int FieldCount() const noexcept { return rows_.ColumnCount(); }

    // Current row's value by position or by name (name compared without ASCII case).
    // Throws ZelError when the query is closed or the field does not exist.
    std::string Field(int col) const;
    std::string FieldByName(std::string_view name) const;
    bool IsNull(int col) const;
    bool IsNullByName(std::string_view name) const;
    // Decimal value of a field; NULL and non-numbers read as 0.
    std::int64_t FieldAsInt(int col) const;
    std::int64_t FieldAsIntByName(std::string_view name) const;

    const RowSet& Rows() const noexcept { return rows_; }

  private:
    friend class TDM1;
    int Column(std::string_view name) const;
    void CheckField(int col) const;
    void Close() noexcept;

    RowSet rows_;
    std::size_t pos_ = 0;
    bool active_ = false;
};

// Which connection a helper below uses: the main one (ExecSql, OpenSql) or the second one
// (ExecSql2, OpenSql2).
enum class Conn { Main, Second };

class TDM1 {
  public:
    TDM1();
    ~TDM1();
    TDM1(const TDM1&) = delete;
    TDM1& operator=(const TDM1&) = delete;

    // Closes both connections, opens the main one, runs openList (when given; the list
    // query of the caller), then opens the second one. On any failure throws ZelError (DbError
    // from the client library or the server) with the message text and leaves both
    // connections closed and Connected() false. The parameters are kept for reconnecting.
    void ConnectDatabase(const DbParams& params, const std::function<void()>& openList = {});
    // Closes both connections; Connected() becomes false.
    void Disconnect() noexcept;
    bool Connected() const noexcept { return connected_; }
    // The parameters of the last ConnectDatabase (for a connection of another thread).
    const DbParams& Params() const noexcept { return params_; }

    // Main connection. When not Connected(): ExecSql returns 0 and OpenSql closes the
    // scratch query, and neither sends anything. SQL errors throw DbError with the server's
    // message text. ExecSql gives the rows affected (matched, for UPDATE); a statement that
    // returns rows has its rows read and dropped. ExecSql is never repeated after a lost
    // connection; OpenSql is (see the top of this file).
    std::int64_t ExecSql(std::string_view sql);
    void OpenSql(std::string_view sql);
    void ReleaseSql() noexcept;
    SqlQuery& SQLQuery2() noexcept { return query2_; }

    // Second connection, without the Connected() test: when it is not open they throw
    // ZelError ("not connected") instead of sending anything.
    std::int64_t ExecSql2(std::string_view sql);
    void OpenSql2(std::string_view sql);
    void ReleaseSql2() noexcept;
    SqlQuery& SQLQuery3() noexcept { return query3_; }

    // Scratch query and Exec/Open of either connection, for helpers that take a Conn.
    std::int64_t Exec(Conn c, std::string_view sql);
    void Open(Conn c, std::string_view sql);
    void Release(Conn c) noexcept;
    // Runs a statement with "?" placeholders, each bound to the bytes of one entry of params
    // as a binary string, as CHAR(...) gives it: the bytes reach the column unchanged and
    // never the statement text, and the server has nothing to parse or decode for them. Like
    // Exec, never repeated after a lost connection. Gives the rows affected.
    // With keep, the prepared statement stays with the connection for the next call with
    // the same text (one round trip and the server's parsing less for each message stored);
    // it is dropped when it fails and when the connection closes.
    std::int64_t ExecParams(Conn c, std::string_view sql,
                            const std::vector<std::string_view>& params, bool keep = false);
    SqlQuery& Query(Conn c) noexcept { return c == Conn::Main ? query2_ : query3_; }

    // While a connection is pinned (an open transaction on it), a lost connection is not
    // opened anew by the next statement, and a read is not repeated: every statement fails
    // (a client error) until Pin(c, false), so nothing meant for the transaction runs on its
    // own in a new session.
    void Pin(Conn c, bool on) noexcept { LinkOf(c).pinned = on; }

    // Whether the server reports a transaction open on that connection (after the last
    // statement sent on it).
    bool InTransaction(Conn c) const noexcept;

    // Ids taken from the store's counter (core/store/ids.h) and not handed out yet, per
    // connection and kind. They stay over a reconnect (they are committed in the counter)
    // and go with Disconnect.
    struct IdBlock {
        std::int64_t next = 0;
        std::int64_t end = 0;  // one past the last
    };
    IdBlock& Ids(Conn c, int kind) noexcept { return LinkOf(c).ids[kind]; }

    // A token of this program run, random, kept by the rows only this run may delete (the
    // editor's unsaved rows). While the main connection is open, the session holds the
    // server's named lock RunLockName(token), so another program can tell a run that is
    // gone from one that is alive.
    const std::string& RunToken() const noexcept { return runToken_; }

    // The id the server gave the last AUTO_INCREMENT insert on that connection.
    std::int64_t LastInsertId(Conn c = Conn::Main) const;

    // Runs a query on the main connection and fetches all its rows into out (the whole
    // result is read at once). Throws ZelError when not connected or on an SQL error; out
    // is then unchanged.
    void OpenRowSet(std::string_view sql, RowSet& out);

    // Current texts of the mail list and address list queries.
    std::string SQLQuery1{kSQLQuery1Initial};
    std::string SQLQuery4{kSQLQuery4Initial};

  private:
    struct Link {
        st_mysql* handle = nullptr;
        bool lost = false;    // the next statement reconnects first
        bool pinned = false;  // see Pin
        std::map<std::string, st_mysql_stmt*, std::less<>> kept;  // ExecParams with keep
        std::map<int, IdBlock> ids;                                 // see Ids
    };
    // Closes the handle of l with its kept statements.
    static void CloseLink(Link& l) noexcept;
    Link& LinkOf(Conn c) noexcept { return c == Conn::Main ? link1_ : link2_; }
    const Link& LinkOf(Conn c) const noexcept { return c == Conn::Main ? link1_ : link2_; }
    st_mysql* Require(Conn c) const;
    // The open handle of c, reconnected first when it was lost.
    st_mysql* Ready(Conn c);
    // Whether a failed statement lost its connection; marks the link so.
    bool NoteFailure(Conn c, const DbError& error);
    // Runs a statement on c; a read that failed by losing its connection runs once more.
    void Attempt(Conn c, bool read, const std::function<void(st_mysql*)>& run);

    Link link1_;
    Link link2_;
    DbParams params_;
    bool connected_ = false;
    std::string runToken_;
    SqlQuery query2_;
    SqlQuery query3_;
};

// Releases a connection's scratch query when a command ends, however it ends: commands
// that read after OpenSql hold one of these instead of calling ReleaseSql on every path.
class ScopedRelease {
  public:
    explicit ScopedRelease(TDM1& dm, Conn conn = Conn::Main) noexcept : dm_(dm), conn_(conn) {}
    ~ScopedRelease() { dm_.Release(conn_); }
    ScopedRelease(const ScopedRelease&) = delete;
    ScopedRelease& operator=(const ScopedRelease&) = delete;

  private:
    TDM1& dm_;
    Conn conn_;
};

// A connection of its own with the session settings of TDM1's (for a thread that reads
// while the program goes on). Throws DbError; the caller closes it with mysql_close.
st_mysql* OpenStoreConnection(const DbParams& params);

// Id allocation: runs maxSql (e.g. "select max(m_id) from mail") on the given connection and
// gives the maximum + 1; an empty table (NULL) gives 1. Releases that scratch query.
// Throws ZelError when the connection is not open.
std::int64_t NextId(TDM1& dm, std::string_view maxSql, Conn conn = Conn::Main);

// The name of the server's named lock the main session of the run with that token holds.
std::string RunLockName(std::string_view token);

// Appends entries[1..] of a SqlCharChunks list to the body of message mId, in order, with
// BodyAppendSql. entries[0] belongs into the caller's insert or update of the row.
void AppendBodyChunks(TDM1& dm, Conn conn, std::int64_t mId,
                      const std::vector<std::string>& entries);

// The table-initialisation script. ReadScriptLines reads a file as lines (SplitLines) and
// throws ZelError naming the file when it cannot be read. RunInitScript executes each
// statement with ExecSql, collecting for each failure the message text, "\n\n" and the
// statement, and goes on; then ReleaseSql. Gives the collected failures in order.
std::vector<std::string> ReadScriptLines(const std::string& path);
std::vector<std::string> RunInitScript(TDM1& dm, const std::vector<std::string>& statements);

// The Shift_JIS message of the error thrown when a connection that is needed is not open.
extern const char* const kNotConnectedMessage;

}  // namespace zel
