#include "core/browse/browse_sql.h"

#include <algorithm>

#include "core/settings/settings.h"
#include "core/store/sqltext.h"

namespace zel::browse_sql {

namespace {

std::string Num(long long n) { return std::to_string(n); }

}  // namespace

std::string NewFolderName(long long id) { return "New" + Num(id); }

std::string InsertNewFolder(long long id, long long parentId) {
    return "insert into dir (d_id,p_id,name,filter,allfilter) values (" + Num(id) + "," +
           Num(parentId) + ",'" + NewFolderName(id) + "','d_id=" + Num(id) + "',1)";
}

std::string RenameFolder(long long id, std::string_view name) {
    return "update dir set name=" + SqlChar(name) + " where d_id=" + Num(id);
}

std::string ReadFolderParent(long long id) { return "select p_id from dir where d_id=" + Num(id); }

std::string MoveSubFolders(long long id, long long parentId) {
    return "update dir set p_id=" + Num(parentId) + " where p_id=" + Num(id);
}

std::string DeleteFolderRow(long long id) { return "delete from dir where d_id=" + Num(id); }

std::string FolderMailCondition(long long id) { return "d_id=" + Num(id); }
std::string DeleteFolderMail(long long id) { return "delete from mail where " + FolderMailCondition(id); }

std::string MoveFolderToTop(long long id) { return "update dir set p_id=0 where d_id=" + Num(id); }

std::string MoveFolderUnder(long long id, long long parentId) {
    return "update dir set p_id=" + Num(parentId) + " where d_id=" + Num(id);
}

std::string ReadFolderFilter(long long id) {
    return "select filter from dir where d_id=" + Num(id);
}

std::string WriteFolderFilter(long long id, std::string_view filter) {
    return "update dir set filter=" + SqlChar(filter) + " where d_id=" + Num(id);
}

std::string SetFolderAllFilter(long long id, bool on) {
    return std::string(on ? "update dir set allfilter=1 where d_id="
                          : "update dir set allfilter=0 where d_id=") +
           Num(id);
}

std::string ReadFolderListFilter(long long id) {
    return "select filter,allfilter from dir where d_id=" + Num(id);
}

std::string ShownCondition(std::string_view condition, std::string_view allFilter) {
    std::string where;
    for (std::string_view part : {condition, allFilter}) {
        if (part.empty()) continue;
        where += where.empty() ? "(" : " and (";
        where += part;
        where += ")";
    }
    return where;
}

std::string ListFields(const std::vector<std::string>& shown) {
    static constexpr std::string_view kOptional[] = {"mailfrom", "recipients", "cc",   "bcc",
                                                     "date",     "priority",   "size", "regdate"};
    std::string fields = "m_id,flag,state.name,subject,state.s_id";
    for (std::string_view field : kOptional) {
        const bool wanted = std::any_of(shown.begin(), shown.end(), [&](const std::string& s) {
            return NamesEqual(s, field);
        });
        if (!wanted) continue;
        fields += ',';
        fields += field;
    }
    return fields;
}

std::string MailListQuery(const ListSelect& s) {
    // The messages' table first and state by its key, row by row: with state's few rows the
    // server would otherwise scan state first, or join through a buffer, and sort the whole
    // folder before giving the first row; this way it walks the index of the sort order
    // (mail_list has one per sort column with the folder) and stops after the rows asked for.
    std::string q = "select straight_join ";
    q += s.fields;
    // Joined on their one shared column, which the conditions may then name alone (s_id)
    // as well as qualified (mail.s_id, state.s_id).
    q += s.table == ListTable::MailList ? " from mail_list as mail" : " from mail";
    q += " join state force index (primary) using (s_id)";
    const std::string where = ShownCondition(s.condition, s.allFilter);
    if (!where.empty()) q += " where " + where;
    const char* direction = s.sortDirection == -1 ? " desc" : "";
    q += " order by ";
    q += s.sortField;
    q += direction;
    q += ",mail.m_id";
    q += direction;
    if (s.limit != 0)
        q += " limit " + std::to_string(s.offset) + "," + std::to_string(s.limit);
    else if (s.offset != 0)
        q += " limit " + std::to_string(s.offset) + ",18446744073709551615";
    return q;
}

std::string MailListQuery(std::string_view condition, std::string_view allFilter,
                          std::string_view sortField, int sortDirection) {
    ListSelect s;
    s.condition = condition;
    s.allFilter = allFilter;
    s.sortField = sortField;
    s.sortDirection = sortDirection;
    return MailListQuery(s);
}

std::string FetchBody(long long mailId) {
    return "select body from mail where m_id = '" + Num(mailId) + "'";
}

std::string MarkRead(long long mailId) {
    return "update mail set s_id=0 where m_id=" + Num(mailId);
}

}  // namespace zel::browse_sql
