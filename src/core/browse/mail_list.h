#pragma once
// Listing mail: the list query of a folder or of a search, the body of a listed message and
// the read mark. The window calls these and only shows what they give back.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/browse/mail_columns.h"

namespace zel {

class MailListModel;
class TDM1;

struct ListRequest {
    bool searchMode = false;
    long long folderId = 0;            // folder mode: the selected folder (0: none)
    std::string_view searchCondition;  // search mode: SearchCondition
    std::string_view allFilter;        // the setting AllFilter
    SortOrder sort;
    // Read the table mail_list (EnsureMailListTable gave true for this store) instead of
    // mail; a condition naming a column mail_list lacks (body, header) reads mail anyway.
    bool listTable = false;
    // Rows the first part holds (the rows a screen shows); 0: every row at once.
    std::size_t firstPart = 0;
};

struct ListOutcome {
    bool listed = false;            // the list query was run (it may have failed)
    bool failed = false;            // the server rejected it; the model shows the previous rows
    bool connectionFailed = false;  // the store could not be reached; nothing was listed
    std::string condition;          // the folder's filter or the search condition
    // The whole condition the rows were listed under (the filter and the common filter the
    // query used; "" for none): what the mail commands check the listed ids against.
    std::string shown;
    int allFilterFlag = 0;          // the folder's allfilter; 0 in search mode
    std::string failure;            // the server's or client library's text
    // The first part was full: the statement that gives the rest (the rows after it in the
    // same order; for MailListLoader), with the number of fields it gives. Empty when the
    // model holds the whole list.
    std::string rest;
    int restFields = 0;
    bool fromListTable = false;     // the rows came from mail_list
};

// Lists a folder (its filter, plus AllFilter when the folder's flag is set and the setting
// is not empty) or a search (the search condition alone) into model, in sort order: the
// fields of ListFields for the model's columns, every row or (firstPart) the first rows and
// the statement for the rest.
// Nothing happens without a connection, in folder mode without a folder (id 0) or when the
// folder has no dir row. A rejected query leaves the model with the rows it had, in-memory
// changes undone, and reports failed. A lost connection that cannot be opened again (see
// TDM1) leaves the model the same way and reports connectionFailed, with listed false. Any
// other error propagates.
ListOutcome RefreshMailList(TDM1& dm, MailListModel& model, const ListRequest& request);

// The stored body of a message; "" when it has none (or there is no connection).
std::string FetchBody(TDM1& dm, std::int64_t mailId);

// The read mark from the body pane: when the row's state is unread (s_id 1), stores state 0
// and clears the row's state name in the list. Gives true when it marked.
bool MarkRowRead(TDM1& dm, MailListModel& model, int row);

// Shows a message that need not be listed: gives its body and stores state 0. The list is
// left alone.
std::string ShowMailById(TDM1& dm, std::int64_t mailId);

}  // namespace zel
