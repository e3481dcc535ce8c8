/*
 * Keeps the uidl table of unique ids already seen for each account, through SQL on the second
 * connection of TDM1. LoadSeenUids creates the table, so it runs first in a retrieval. RecordUid
 * and ForgetUids then add and remove rows keyed by the account text and the id.
 */
#include "core/receive/unique_ids.h"

#include <algorithm>

#include "core/store/sqltext.h"
#include "core/store/tdm1.h"

namespace zel {

// Both texts compare byte for byte (sjis_bin): unique ids are case-sensitive, and so are the
// account's fields in the settings.
const std::string_view kUidlTableSql =
    "CREATE TABLE IF NOT EXISTS uidl ("
    " account VARCHAR(255) COLLATE sjis_bin NOT NULL,"
    " uid VARCHAR(255) COLLATE sjis_bin NOT NULL,"
    " m_id INT NOT NULL DEFAULT 0,"
    " firstseen DATETIME NOT NULL,"
    " PRIMARY KEY (account,uid)"
    " ) ENGINE=InnoDB DEFAULT CHARSET=sjis";

namespace {

// The VARCHAR(255) limit of both text columns of kUidlTableSql.
constexpr std::size_t kLongest = 255;
// Ids per delete statement.
constexpr std::size_t kForgetBatch = 200;

std::string AccountIs(const std::string& account) {
    // The literal is converted to sjis so that it is compared in the column's character set.
    return "account=convert(" + SqlChar(account) + " using sjis)";
}

}  // namespace

std::string UidAccount(const std::string& name, const std::string& host, const std::string& user) {
    return name + "|" + host + "|" + user;
}

bool RecordableUid(std::string_view uid) {
    return !uid.empty() && uid.size() <= kLongest &&
           std::all_of(uid.begin(), uid.end(), [](char c) { return c >= 0x21 && c <= 0x7E; });
}

bool RecordableAccount(std::string_view account) { return account.size() <= kLongest; }

std::unordered_map<std::string, int> LoadSeenUids(TDM1& dm, const std::string& account) {
    // Runs before the select, so a store without the table gives an empty map instead of an error.
    dm.ExecSql2(kUidlTableSql);
    ScopedRelease release(dm, Conn::Second);
    dm.OpenSql2("select uid,timestampdiff(day,firstseen,now()) from uidl where " +
                AccountIs(account));
    std::unordered_map<std::string, int> seen;
    for (SqlQuery& q = dm.SQLQuery3(); !q.Eof(); q.Next())
        seen.emplace(q.Field(0), static_cast<int>(q.FieldAsInt(1)));
    return seen;
}

bool RecordUid(TDM1& dm, const std::string& account, const std::string& uid, std::int64_t mId) {
    // Built once. insert ignore leaves an existing (account,uid) row in place and reports no
    // affected row, so an id recorded already gives false.
    static const std::string sql = "insert ignore into uidl (account,uid,m_id,firstseen) values (" +
                                   std::string(kTextParam) + "," + std::string(kTextParam) +
                                   ",?,now())";
    const std::string id = std::to_string(mId);
    return dm.ExecParams(Conn::Second, sql, {account, uid, id}, true) > 0;
}

void ForgetUids(TDM1& dm, const std::string& account, const std::vector<std::string>& uids) {
    // Example: 450 ids give three statements of 200, 200 and 50 ids; no ids give no statement at
    // all.
    for (std::size_t at = 0; at < uids.size(); at += kForgetBatch) {
        std::string sql = "delete from uidl where " + AccountIs(account) + " and uid in (";
        const std::size_t end = std::min(uids.size(), at + kForgetBatch);
        for (std::size_t i = at; i < end; ++i) {
            if (i > at) sql += ",";
            sql += SqlChar(uids[i]);
        }
        dm.ExecSql2(sql + ")");
    }
}

}  // namespace zel
