#pragma once
// Table mail_list: every column of mail except the message text (body) and the header block,
// one row per mail row, so that listing a folder never reads the texts. mail stays the table
// of record: the program and the user's own SQL read and write mail only, and three triggers
// on mail (mail_list_ai, mail_list_au, mail_list_ad: after insert, update, delete) keep
// mail_list in step, whoever writes.
//
// A store made before the table gets it, its triggers and its rows at the next connection
// (EnsureMailListTable) or from zelctl init-tables. While the table is being filled it carries
// the comment kMailListFilling, and the list reads mail itself; a fill cut short (the program
// ended) is taken up again at the next connection. The fill reads mail in blocks of ids with a
// shared lock on each block (a locking read sees the newest committed row and makes a writer
// of those rows wait for the block's end), and the triggers exist before it starts, so a
// message written by another program meanwhile is never lost nor listed stale: a row written
// before the block was read is read with its newest values, one written after it reaches
// mail_list through the triggers.
//
// A server that refuses triggers (no TRIGGER privilege, or binary logging that asks for SUPER)
// leaves the store as it was: the list reads mail, as it always did.

#include <string>
#include <string_view>

#include "core/store/tdm1.h"

namespace zel {

// The columns of mail_list, in table order, as a select list (all of mail but body, header).
extern const std::string_view kMailListColumns;
// The comment the table carries while it is incomplete.
extern const std::string_view kMailListFilling;
// The trigger names (the store may hold other triggers on mail beside them).
extern const std::string_view kMailListTriggers[3];

// The statements that make the table and its triggers (each "if not exists"), as inittbl.sql
// writes them.
std::string MailListTableSql();
std::string MailListTriggerSql(int which);  // 0 insert, 1 update, 2 delete

// Makes sure mail_list exists, has its triggers and holds a row for every mail row, filling
// it when it is new or was left incomplete. Gives true when the list may read mail_list; false
// when the server refused the table or its triggers (nothing is left half made: triggers made
// here are dropped again). Errors of the connection propagate. Uses the main connection and
// ends any transaction open on it.
bool EnsureMailListTable(TDM1& dm);

}  // namespace zel
