#include "core/store/mail_list_table.h"

#include <optional>

namespace zel {

const std::string_view kMailListColumns =
    "m_id,d_id,flag,s_id,mailfrom,recipients,cc,bcc,replyto,date,subject,priority,size,regdate";
const std::string_view kMailListFilling = "zelmail: filling";
const std::string_view kMailListTriggers[3] = {"mail_list_ai", "mail_list_au", "mail_list_ad"};

namespace {

// Rows read by one statement of the fill: short enough that a writer waiting for its lock
// waits well under a second.
constexpr int kFillBlock = 5000;

// The columns as NEW.x values, and as "x=NEW.x" assignments.
std::string Prefixed(std::string_view prefix, bool assign) {
    std::string out;
    std::string_view rest = kMailListColumns;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view name = rest.substr(0, comma);
        if (!out.empty()) out += ',';
        if (assign) {
            out += name;
            out += '=';
        }
        out += prefix;
        out += name;
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return out;
}

std::string Quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

// The table's comment; nullopt when the store has no table mail_list.
std::optional<std::string> TableComment(TDM1& dm) {
    ScopedRelease release(dm);
    dm.OpenSql(
        "select table_comment from information_schema.tables where table_schema=database() and "
        "table_name='mail_list'");
    if (dm.SQLQuery2().Eof()) return std::nullopt;
    return dm.SQLQuery2().Field(0);
}

// Which of the three triggers exist on mail.
std::vector<bool> TriggersPresent(TDM1& dm) {
    ScopedRelease release(dm);
    dm.OpenSql(
        "select trigger_name from information_schema.triggers where "
        "trigger_schema=database() and event_object_table='mail'");
    std::vector<bool> present(3, false);
    for (SqlQuery& q = dm.SQLQuery2(); !q.Eof(); q.Next())
        for (int i = 0; i < 3; ++i)
            if (q.Field(0) == kMailListTriggers[i]) present[i] = true;
    return present;
}

void SetComment(TDM1& dm, std::string_view comment) {
    dm.ExecSql("alter table mail_list comment=" + Quoted(comment));
}

// Copies every mail row into mail_list, a block of ids at a time (see the header).
void Fill(TDM1& dm, bool removeStale) {
    if (removeStale)
        dm.ExecSql(
            "delete mail_list from mail_list left join mail using (m_id) where mail.m_id is "
            "null");
    std::string last = "-2147483648";
    for (;;) {
        std::string upto;
        {
            ScopedRelease release(dm);
            dm.OpenSql("select max(m_id) from (select m_id from mail where m_id>" + last +
                       " order by m_id limit " + std::to_string(kFillBlock) + ") as block");
            if (dm.SQLQuery2().Eof() || dm.SQLQuery2().IsNull(0)) return;
            upto = dm.SQLQuery2().Field(0);
        }
        dm.ExecSql("replace into mail_list (" + std::string(kMailListColumns) + ") select " +
                   std::string(kMailListColumns) + " from mail where m_id>" + last +
                   " and m_id<=" + upto + " lock in share mode");
        last = upto;
    }
}

bool IsConnectionFailure(const DbError& e) { return e.IsConnectionFailure(); }

}  // namespace

std::string MailListTableSql() {
    return "CREATE TABLE IF NOT EXISTS mail_list ("
           " m_id INT NOT NULL,"
           " d_id INT NOT NULL DEFAULT 0,"
           " flag INT NOT NULL DEFAULT 0,"
           " s_id INT NOT NULL DEFAULT 0,"
           " mailfrom TEXT DEFAULT '',"
           " recipients MEDIUMTEXT DEFAULT '',"
           " cc MEDIUMTEXT DEFAULT '',"
           " bcc MEDIUMTEXT DEFAULT '',"
           " replyto TEXT DEFAULT '',"
           " date DATETIME,"
           " subject TEXT DEFAULT '',"
           " priority SMALLINT NOT NULL DEFAULT 0,"
           " size INT NOT NULL DEFAULT 0,"
           " regdate DATETIME,"
           " PRIMARY KEY (m_id),"
           " KEY mail_list_d_date (d_id,date,m_id),"
           " KEY mail_list_d_regdate (d_id,regdate,m_id),"
           " KEY mail_list_d_size (d_id,size,m_id),"
           " KEY mail_list_d_priority (d_id,priority,m_id),"
           " KEY mail_list_d_s_id (d_id,s_id,m_id),"
           " KEY mail_list_date (date,m_id),"
           " KEY mail_list_s_id (s_id,m_id)"
           " ) ENGINE=InnoDB DEFAULT CHARSET=sjis COMMENT=" +
           Quoted(kMailListFilling);
}

std::string MailListTriggerSql(int which) {
    const std::string head = "CREATE TRIGGER IF NOT EXISTS " + std::string(kMailListTriggers[which]);
    switch (which) {
        case 0:
            return head + " AFTER INSERT ON mail FOR EACH ROW REPLACE INTO mail_list (" +
                   std::string(kMailListColumns) + ") VALUES (" + Prefixed("NEW.", false) + ")";
        case 1:
            return head + " AFTER UPDATE ON mail FOR EACH ROW UPDATE mail_list SET " +
                   Prefixed("NEW.", true) + " WHERE m_id=OLD.m_id";
        default:
            return head + " AFTER DELETE ON mail FOR EACH ROW DELETE FROM mail_list WHERE "
                          "m_id=OLD.m_id";
    }
}

bool EnsureMailListTable(TDM1& dm) {
    if (!dm.Connected()) return false;
    std::vector<bool> made(3, false);
    try {
        // A store without its tables yet (made later from inittbl.sql) gets nothing here.
        {
            ScopedRelease release(dm);
            dm.OpenSql(kMailTableExists);
            if (dm.SQLQuery2().Eof()) return false;
        }
        std::optional<std::string> comment = TableComment(dm);
        const bool existed = comment.has_value();
        if (!comment) {
            dm.ExecSql(MailListTableSql());
            comment = std::string(kMailListFilling);
        }
        const std::vector<bool> present = TriggersPresent(dm);
        const bool complete = present[0] && present[1] && present[2];
        if (complete && *comment != kMailListFilling) return true;
        // Rows written while a trigger was missing may be missing, stale or of deleted mail:
        // a table made before now is filled anew and loses the rows mail no longer has.
        if (*comment != kMailListFilling) SetComment(dm, kMailListFilling);
        for (int i = 0; i < 3; ++i) {
            if (present[i]) continue;
            dm.ExecSql(MailListTriggerSql(i));
            made[i] = true;
        }
        Fill(dm, existed);
        SetComment(dm, "");
        dm.ReleaseSql();
        return true;
    } catch (const DbError& e) {
        dm.ReleaseSql();
        if (IsConnectionFailure(e)) throw;
        // Refused: what was made here goes again, so that writers of mail pay nothing for a
        // table the list does not read.
        for (int i = 0; i < 3; ++i) {
            if (!made[i]) continue;
            try {
                dm.ExecSql("DROP TRIGGER IF EXISTS " + std::string(kMailListTriggers[i]));
            } catch (const DbError&) {
            }
        }
        return false;
    }
}

}  // namespace zel
