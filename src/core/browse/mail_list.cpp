/*
 * Runs the list query of a folder or a search into the model. RefreshMailList wraps ListInto and
 * turns a lost connection into connectionFailed; ListInto reads the folder's filter, builds the
 * select from the model's columns and the sort, retries from mail when mail_list lacks a column,
 * and leaves the statement for the rest when the first part fills. The body and read-mark helpers
 * run one statement each.
 */
#include "core/browse/mail_list.h"

#include "core/browse/browse_sql.h"
#include "core/browse/mail_list_model.h"
#include "core/store/tdm1.h"
#include "core/zelerror.h"

namespace zel {

namespace {

// ER_BAD_FIELD_ERROR: the statement names a column its tables lack.
constexpr unsigned kBadField = 1054;

bool IsConnectionFailure(const ZelError& e) {
    // Only a DbError can report a connection failure; any other ZelError counts as none.
    const auto* db = dynamic_cast<const DbError*>(&e);
    return db && db->IsConnectionFailure();
}

void ListInto(TDM1& dm, MailListModel& model, const ListRequest& request, ListOutcome& out) {
    ScopedRelease release(dm);
    if (request.searchMode) {
        out.condition = request.searchCondition;
    } else {
        // Returning before listed is set tells the caller that nothing ran.
        if (request.folderId == 0) return;
        dm.OpenSql(browse_sql::ReadFolderListFilter(request.folderId));
        SqlQuery& q = dm.SQLQuery2();
        if (q.Eof()) return;
        out.condition = q.Field(0);
        out.allFilterFlag = static_cast<int>(q.FieldAsInt(1));
        dm.ReleaseSql();
    }
    // AllFilter applies only in folder mode with the folder's flag set; a search lists under its
    // own condition alone.
    std::string_view allFilter =
        !request.searchMode && out.allFilterFlag != 0 ? request.allFilter : std::string_view();
    std::vector<std::string> shown;
    for (const MailColumn& c : model.Columns()) shown.push_back(c.field);
    const std::string fields = browse_sql::ListFields(shown);
    browse_sql::ListSelect select;
    select.fields = fields;
    select.table = request.listTable ? browse_sql::ListTable::MailList : browse_sql::ListTable::Mail;
    select.condition = out.condition;
    select.allFilter = allFilter;
    select.sortField = request.sort.field;
    select.sortDirection = request.sort.direction;
    select.limit = request.firstPart;
    out.listed = true;
    // Set before the query runs, so shown is filled in even when the query fails.
    out.shown = browse_sql::ShownCondition(out.condition, allFilter);
    for (;;) {
        try {
            model.Load(dm, browse_sql::MailListQuery(select));
            break;
        } catch (const ZelError& e) {
            if (IsConnectionFailure(e)) throw;
            // A condition naming a column only mail has (body, header): the same from mail.
            const auto* db = dynamic_cast<const DbError*>(&e);
            // This retry happens at most once: afterwards the table is mail and the test fails.
            if (select.table == browse_sql::ListTable::MailList && db &&
                db->Code() == kBadField) {
                select.table = browse_sql::ListTable::Mail;
                continue;
            }
            out.failed = true;
            out.failure = e.what();
            return;
        }
    }
    out.fromListTable = select.table == browse_sql::ListTable::MailList;
    // With firstPart 200 and 200 rows fetched, the rest starts at offset 200 with no limit.
    if (request.firstPart != 0 && model.FetchedCount() >= request.firstPart) {
        select.offset = request.firstPart;
        select.limit = 0;
        out.rest = browse_sql::MailListQuery(select);
        out.restFields = static_cast<int>(model.Fields().size());
    }
}

}  // namespace

ListOutcome RefreshMailList(TDM1& dm, MailListModel& model, const ListRequest& request) {
    ListOutcome out;
    if (!dm.Connected()) return out;
    try {
        ListInto(dm, model, request, out);
    } catch (const ZelError& e) {
        if (!IsConnectionFailure(e)) throw;
        out.listed = false;
        out.connectionFailed = true;
        out.failure = e.what();
    }
    return out;
}

std::string FetchBody(TDM1& dm, std::int64_t mailId) {
    ScopedRelease release(dm);
    dm.OpenSql(browse_sql::FetchBody(mailId));
    SqlQuery& q = dm.SQLQuery2();
    return q.Eof() ? std::string() : q.Field(0);
}

bool MarkRowRead(TDM1& dm, MailListModel& model, int row) {
    // Only unread rows (state 1) are marked; a row out of range or in another state sends nothing.
    if (row < 0 || row >= model.RowCount() || model.StateId(row) != 1) return false;
    {
        ScopedRelease release(dm);
        dm.ExecSql(browse_sql::MarkRead(model.MailId(row)));
    }
    model.ClearStateName(row);
    return true;
}

std::string ShowMailById(TDM1& dm, std::int64_t mailId) {
    // The body is read before the mark, and the mark is stored even when the message has no body.
    std::string body = FetchBody(dm, mailId);
    ScopedRelease release(dm);
    dm.ExecSql(browse_sql::MarkRead(mailId));
    return body;
}

}  // namespace zel
