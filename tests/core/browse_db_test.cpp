// Folder commands and mail listing against a fresh store on the private MariaDB.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/test_text.h"
#include "codec/cp932.h"
#include "core/browse/folder_commands.h"
#include "core/browse/mail_list.h"
#include "core/browse/mail_list_model.h"
#include "core/store/tdm1.h"
#include "core/texts.h"
#include "core/zelerror.h"
#include "store_fixture.h"

namespace {

using zel::MailListModel;

using zeltest::Sjis;

// Each test writes its rows with raw SQL through dm, the connection StoreTest provides. It lists
// into the one model member, so a later assertion reads whatever the last refresh left there.
class BrowseDb : public zeltest::StoreTest {
  protected:
    std::string Scalar(const std::string& sql) { return zeltest::Scalar(dm, sql); }
    // Inserts the dir row directly rather than through CreateFolder, so a test can give any
    // parent, including a missing one or one that forms a loop. Name and filter are quoted by
    // SqlChar; ids and the flag go in as numbers.
    void Folder(long long id, long long parent, const std::string& name, const std::string& filter,
                int allfilter = 0) {
        dm.ExecSql("insert into dir (d_id,p_id,name,filter,allfilter) values (" +
                   std::to_string(id) + "," + std::to_string(parent) + "," + zel::SqlChar(name) +
                   "," + zel::SqlChar(filter) + "," + std::to_string(allfilter) + ")");
    }
    // Flag is always 0 and the sender fixed. The date is pasted between quotes without SqlChar, so
    // it must hold no quote. Size is the body's byte length, e.g. "text" stores 4.
    void Mail(long long id, long long dir, int state, const std::string& date,
              const std::string& subject, const std::string& body = "") {
        dm.ExecSql(
            "insert into mail (m_id,d_id,flag,s_id,mailfrom,date,subject,body,size) values (" +
            std::to_string(id) + "," + std::to_string(dir) + ",0," + std::to_string(state) +
            ",'a@example.jp','" + date + "'," + zel::SqlChar(subject) + "," + zel::SqlChar(body) +
            "," + std::to_string(body.size()) + ")");
    }
    // The listed m_ids in list order.
    static std::vector<long long> Ids(const MailListModel& m) {
        std::vector<long long> ids;
        for (int r = 0; r < m.RowCount(); ++r) ids.push_back(m.MailId(r));
        return ids;
    }
    // The leading false asks for folder mode; the search-mode calls below pass true with a
    // condition. The folder's own filter is the condition, and allFilter is the common filter. The
    // default SortOrder lists newest date first, as FolderListsItsFilterNewestFirst shows.
    zel::ListOutcome ListFolder(long long id, zel::SortOrder sort = {},
                                std::string allFilter = "") {
        return zel::RefreshMailList(dm, model, {false, id, "", allFilter, sort});
    }

    // Kept across refreshes, so NothingListedWithoutFolderOrFolderRow can check that a refused
    // listing leaves the earlier rows in place.
    MailListModel model;
};

// --- folder tree and folder commands ---

TEST_F(BrowseDb, TreeFromStoreShowsChildSortedBeforeParentAndDropsOrphansAndLoops) {
    // Folder 5 hangs under folder 1 of the new store.
    Folder(5, 1, "b-parent", "d_id=5");
    Folder(6, 5, "a-child", "d_id=6");  // sorts before its parent
    // Parent 99 has no row, so 7 is an orphan.
    Folder(7, 99, "c-orphan", "d_id=7");
    // 8 and 9 are each other's parent, so neither reaches a root.
    Folder(8, 9, "d-loop", "");
    Folder(9, 8, "e-loop", "");
    zel::FolderTree tree = zel::LoadFolderTree(dm);
    EXPECT_EQ(tree.roots.size(), 4u);  // the four folders of a new store
    ASSERT_GE(tree.Find(6), 0);
    EXPECT_EQ(tree.nodes[tree.Find(6)].parent, tree.Find(5));
    EXPECT_EQ(tree.nodes[tree.Find(5)].parent, tree.Find(1));
    // Orphans and looped folders are left out of the tree, and Find returns -1 for them.
    EXPECT_EQ(tree.Find(7), -1);
    EXPECT_EQ(tree.Find(8), -1);
    EXPECT_EQ(tree.Find(9), -1);
}

TEST_F(BrowseDb, NewFolderInEmptyDirIsNew1) {
    // With dir empty, the first id is 1. The new row takes name "New" plus id, filter "d_id=" plus
    // id, and allfilter 1.
    dm.ExecSql("delete from dir");
    EXPECT_EQ(zel::CreateFolder(dm, 0), 1);
    EXPECT_EQ(Scalar("select concat(p_id,'|',name,'|',filter,'|',allfilter) from dir where d_id=1"),
              "0|New1|d_id=1|1");
}

TEST_F(BrowseDb, NewFolderTakesNextIdUnderItsParent) {
    // A new store holds folders 1 to 4, so the next id is 5, stored under the given parent 2.
    EXPECT_EQ(zel::CreateFolder(dm, 2), 5);
    EXPECT_EQ(Scalar("select concat(p_id,'|',name,'|',filter) from dir where d_id=5"),
              "2|New5|d_id=5");
    zel::FolderTree tree = zel::LoadFolderTree(dm);
    EXPECT_EQ(tree.nodes[tree.Find(5)].parent, tree.Find(2));
}

TEST_F(BrowseDb, RenameTakesWhatTheColumnHoldsAndRefusesMore) {
    // The column counts characters: 255 of them fit, double-byte ones too.
    const std::string full = std::string(254, 'a') + "b";
    std::string kanji;
    // In CP932 each 表 is two bytes.
    for (int i = 0; i < 254; ++i) kanji += Sjis(u"表");
    kanji += "b";  // 509 bytes, 255 characters
    for (const std::string& name : {full, kanji}) {
        zel::RenameFolder(dm, 3, name);
        EXPECT_EQ(Scalar("select name from dir where d_id=3"), name);
    }
    // One character more is refused whole, not cut by the server.
    for (const std::string& name : {full + "c", Sjis(u"表") + kanji}) {
        // The inner catch checks the message and rethrows, so EXPECT_THROW still sees the
        // ZelError.
        EXPECT_THROW(
            try { zel::RenameFolder(dm, 3, name); } catch (const zel::ZelError& e) {
                EXPECT_STREQ(e.what(), zel::text::kFolderNameTooLong);
                throw;
            },
            zel::ZelError);
        // Still the last name that fit, so a refused rename leaves the row as it was.
        EXPECT_EQ(Scalar("select name from dir where d_id=3"), kanji);
    }
}

TEST_F(BrowseDb, RenameStoresQuotesAndBackslashesUnchanged) {
    // 表 ends in the byte 5C, the backslash.
    const std::string name = "it's \\" + Sjis(u"表") + "\"x\"";
    // The trail byte 5C must not be taken for an escape when SqlChar quotes the name, or the quote
    // after it would shift.
    zel::RenameFolder(dm, 3, name);
    EXPECT_EQ(Scalar("select name from dir where d_id=3"), name);
    // An empty name is stored, not refused.
    zel::RenameFolder(dm, 3, "");
    EXPECT_EQ(Scalar("select name from dir where d_id=3"), "");
}

TEST_F(BrowseDb, FixedFoldersAreNotDeleted) {
    // The draft in folder 3 checks that a refused delete also keeps the folder's mail.
    Mail(1, 3, 0, "2024-01-01 00:00:00", "draft");
    // Ids 0 to 4 (the root id and the four fixed folders) each return false.
    for (long long id : {0, 1, 2, 3, 4}) EXPECT_FALSE(zel::DeleteFolder(dm, id)) << id;
    EXPECT_EQ(Scalar("select count(*) from dir"), "4");
    EXPECT_EQ(Scalar("select count(*) from mail"), "1");
}

TEST_F(BrowseDb, DeleteRemovesRowAndItsMailAndMovesSubFoldersUp) {
    // Tree: 1 > 5 > {6, 7}, 6 > 8; 0 > 9 > 10.
    Folder(5, 1, "x", "d_id=5");
    Folder(6, 5, "y", "d_id=6");
    Folder(7, 5, "z", "d_id=7");
    Folder(8, 6, "w", "d_id=8");
    Folder(9, 0, "top", "d_id=9");
    Folder(10, 9, "under top", "d_id=10");
    // Only mail 1 is in folder 5. Mail 3 sits in child 6, and mail 2 in folder 1.
    Mail(1, 5, 0, "2024-01-01 00:00:00", "in five");
    Mail(2, 1, 0, "2024-01-01 00:00:00", "in one");
    Mail(3, 6, 0, "2024-01-01 00:00:00", "in six");
    EXPECT_TRUE(zel::DeleteFolder(dm, 5));
    EXPECT_EQ(Scalar("select count(*) from dir where d_id=5"), "0");
    EXPECT_EQ(Scalar("select group_concat(m_id order by m_id) from mail"), "2,3");
    // The children take the deleted folder's place; grandchildren stay where they were.
    EXPECT_EQ(Scalar("select group_concat(d_id,':',p_id order by d_id) from dir where d_id>5"),
              "6:1,7:1,8:6,9:0,10:9");
    zel::FolderTree tree = zel::LoadFolderTree(dm);
    EXPECT_EQ(tree.nodes[tree.Find(6)].parent, tree.Find(1));
    EXPECT_EQ(tree.nodes[tree.Find(7)].parent, tree.Find(1));
    EXPECT_EQ(tree.nodes[tree.Find(8)].parent, tree.Find(6));
    // A top-level folder's children become top-level folders.
    EXPECT_TRUE(zel::DeleteFolder(dm, 9));
    EXPECT_EQ(Scalar("select p_id from dir where d_id=10"), "0");
    tree = zel::LoadFolderTree(dm);
    // In the tree a top-level folder (p_id 0) has parent -1.
    EXPECT_EQ(tree.nodes[tree.Find(10)].parent, -1);
}

TEST_F(BrowseDb, FailedDeleteChangesNothing) {
    Folder(5, 1, "x", "d_id=5");
    Folder(6, 5, "y", "d_id=6");
    Mail(1, 5, 0, "2024-01-01 00:00:00", "in five");
    // The last statement, the mail's, fails after the dir statements have run.
    dm.ExecSql("rename table mail to mail_away");
    EXPECT_THROW(zel::DeleteFolder(dm, 5), zel::ZelError);
    dm.ExecSql("rename table mail_away to mail");
    // The dir changes already made are undone.
    EXPECT_EQ(Scalar("select group_concat(d_id,':',p_id order by d_id) from dir where d_id>4"),
              "5:1,6:5");
    EXPECT_EQ(Scalar("select count(*) from mail where d_id=5"), "1");
    // No transaction is left open on the connection.
    EXPECT_EQ(Scalar("select @@in_transaction"), "0");
}

TEST_F(BrowseDb, MoveToTopAndUnderAnotherFolder) {
    Folder(5, 1, "x", "");
    zel::MoveFolderUnder(dm, 5, 2);
    EXPECT_EQ(Scalar("select p_id from dir where d_id=5"), "2");
    zel::MoveFolderToTop(dm, 5);
    EXPECT_EQ(Scalar("select p_id from dir where d_id=5"), "0");
}

// Chain 7 > 6 > 5 > 1. Moving a folder under itself or under any folder below it would cut its
// branch off from the roots.
TEST_F(BrowseDb, MoveUnderItselfOrBelowIsRefused) {
    Folder(5, 1, "a", "");
    Folder(6, 5, "b", "");
    Folder(7, 6, "c", "");
    Folder(8, 9, "loop", "");  // a loop already in the store ends the check
    Folder(9, 8, "loop", "");
    struct Case {
        long long id, parent;
    };
    // The last case moves 1 under 7, whose ancestors 6 and 5 lead back to 1.
    for (Case c : {Case{5, 5}, Case{5, 6}, Case{5, 7}, Case{1, 7}}) {
        SCOPED_TRACE(std::to_string(c.id) + " under " + std::to_string(c.parent));
        EXPECT_THROW(
            try { zel::MoveFolderUnder(dm, c.id, c.parent); } catch (const zel::ZelError& e) {
                EXPECT_STREQ(e.what(), zel::text::kFolderMoveLoop);
                throw;
            },
            zel::ZelError);
        // Each refusal leaves every p_id as it was.
        EXPECT_EQ(Scalar("select group_concat(d_id,':',p_id order by d_id) from dir"),
                  "1:0,2:0,3:0,4:0,5:1,6:5,7:6,8:9,9:8");
    }
    // 5 is an ancestor of 7, not below it, so the move is allowed.
    zel::MoveFolderUnder(dm, 7, 5);  // up within its own branch
    // Walking up from 8 goes 8 > 9 > 8 and never meets 6. The walk has to stop on the loop and
    // allow the move, not run on forever.
    zel::MoveFolderUnder(dm, 6, 8);
    EXPECT_EQ(
        Scalar("select group_concat(d_id,':',p_id order by d_id) from dir where d_id in (6,7)"),
        "6:8,7:5");
}

TEST_F(BrowseDb, FilterAndCommonFilterFlag) {
    // The filter holds quotes and a double-byte character, and must come back byte for byte.
    const std::string filter = "subject like '%" + Sjis(u"表") + "%' or d_id=1";
    zel::WriteFolderFilter(dm, 2, filter);
    EXPECT_EQ(zel::ReadFolderFilter(dm, 2), filter);
    // A folder with no row gives nullopt, not an empty filter.
    EXPECT_EQ(zel::ReadFolderFilter(dm, 99), std::nullopt);
    // The flag is stored as 1 or 0.
    zel::SetFolderAllFilter(dm, 2, true);
    EXPECT_EQ(Scalar("select allfilter from dir where d_id=2"), "1");
    zel::SetFolderAllFilter(dm, 2, false);
    EXPECT_EQ(Scalar("select allfilter from dir where d_id=2"), "0");
}

TEST_F(BrowseDb, WithoutConnectionNothingIsSent) {
    // After Disconnect each call returns its empty result instead of throwing.
    dm.Disconnect();
    EXPECT_EQ(zel::CreateFolder(dm, 0), std::nullopt);
    EXPECT_TRUE(zel::LoadFolderTree(dm).nodes.empty());
    EXPECT_EQ(zel::ReadFolderFilter(dm, 1), std::nullopt);
    EXPECT_FALSE(ListFolder(1).listed);
    EXPECT_EQ(zel::FetchBody(dm, 1), "");
}

// --- mail list ---

TEST_F(BrowseDb, FolderListsItsFilterNewestFirst) {
    // Folder 1's filter d_id=1 takes mails 1 and 2, not 3. Newest date first puts 2 before 1.
    Mail(1, 1, 1, "2024-01-01 10:00:00", "old");
    Mail(2, 1, 0, "2024-03-01 10:00:00", "new");
    Mail(3, 2, 0, "2024-02-01 10:00:00", "sent");
    zel::ListOutcome out = ListFolder(1);
    EXPECT_TRUE(out.listed);
    EXPECT_FALSE(out.failed);
    EXPECT_EQ(out.condition, "d_id=1");
    EXPECT_EQ(Ids(model), (std::vector<long long>{2, 1}));
    // State 1's name comes from the state table.
    EXPECT_EQ(model.StateName(1), Sjis(u"未読"));
    EXPECT_EQ(model.StateId(1), 1);
    EXPECT_EQ(model.Subject(0), "new");
}

TEST_F(BrowseDb, SortDirectionAndField) {
    Mail(1, 1, 0, "2024-01-01 10:00:00", "b");
    Mail(2, 1, 0, "2024-03-01 10:00:00", "c");
    Mail(3, 1, 0, "2024-02-01 10:00:00", "a");
    zel::SortOrder sort;
    // Toggling the field already sorted by (date, newest first) reverses it: Jan 1, Feb 1, Mar 1
    // gives ids 1, 3, 2.
    sort.Toggle("date");
    ListFolder(1, sort);
    EXPECT_EQ(Ids(model), (std::vector<long long>{1, 3, 2}));
    // A newly chosen field lists ascending here: subjects a, b, c give ids 3, 1, 2.
    sort.Toggle("subject");
    ListFolder(1, sort);
    EXPECT_EQ(Ids(model), (std::vector<long long>{3, 1, 2}));
    // A second toggle on the same field reverses it.
    sort.Toggle("subject");
    ListFolder(1, sort);
    EXPECT_EQ(Ids(model), (std::vector<long long>{2, 1, 3}));
}

TEST_F(BrowseDb, OrFilterListsEachMessageOnceWithItsOwnState) {
    Folder(5, 0, "five", "d_id=5");
    Folder(6, 0, "six", "d_id=6");
    // An OR of two folders must not bring a message in twice through the state join.
    Folder(7, 0, "both", "d_id=5 or d_id=6");
    Mail(1, 5, 1, "2024-01-01 10:00:00", "a");
    Mail(2, 6, 4, "2024-01-02 10:00:00", "b");
    Mail(3, 1, 0, "2024-01-03 10:00:00", "c");
    ListFolder(7);
    // Mail 3 in folder 1 is not matched. 2 (Jan 2) comes before 1 (Jan 1).
    EXPECT_EQ(Ids(model), (std::vector<long long>{2, 1}));
    EXPECT_EQ(model.StateId(0), 4);
    EXPECT_EQ(model.StateId(1), 1);
}

TEST_F(BrowseDb, MessageWithoutStateRowIsListedNowhere) {
    Folder(5, 0, "all", "");
    Mail(1, 1, 0, "2024-01-01 10:00:00", "ok");
    // State 9 has no row, so mail 2 drops out of every listing: folder, empty filter and search
    // mode.
    Mail(2, 1, 9, "2024-01-02 10:00:00", "no state row");
    ListFolder(1);
    EXPECT_EQ(Ids(model), (std::vector<long long>{1}));
    ListFolder(5);  // an empty filter lists every message that has a state
    EXPECT_EQ(Ids(model), (std::vector<long long>{1}));
    // Search mode with its own condition and no common filter or sort.
    zel::RefreshMailList(dm, model, {true, 0, "m_id>0", "", {}});
    EXPECT_EQ(Ids(model), (std::vector<long long>{1}));
}

TEST_F(BrowseDb, CommonFilterOnlyForFlaggedFoldersInFolderMode) {
    // Folder 5 has allfilter 1, and its filter lists folder 1's mail.
    Folder(5, 0, "flagged", "d_id=1", 1);
    Mail(1, 1, 1, "2024-01-01 10:00:00", "unread");
    Mail(2, 1, 0, "2024-01-02 10:00:00", "read");
    // The qualified form of a column the list query's join shares.
    zel::ListOutcome out = ListFolder(5, {}, "mail.s_id=1");
    EXPECT_EQ(out.allFilterFlag, 1);
    // The common filter keeps only mail 1, the one with state 1.
    EXPECT_EQ(Ids(model), (std::vector<long long>{1}));
    ListFolder(1, {}, "mail.s_id=1");  // folder 1's flag is 0
    EXPECT_EQ(Ids(model), (std::vector<long long>{2, 1}));
    // In search mode the folder's flag is not applied and allFilterFlag reports 0, so both mails
    // stay.
    out = zel::RefreshMailList(dm, model, {true, 5, "d_id=1", "mail.s_id=1", {}});
    EXPECT_EQ(out.allFilterFlag, 0);
    EXPECT_EQ(Ids(model), (std::vector<long long>{2, 1}));
}

TEST_F(BrowseDb, NothingListedWithoutFolderOrFolderRow) {
    Mail(1, 1, 0, "2024-01-01 10:00:00", "x");
    ListFolder(1);
    // Folder 0 and folder 99 have no dir row. Nothing is listed and the model is not cleared.
    EXPECT_FALSE(ListFolder(0).listed);
    EXPECT_FALSE(ListFolder(99).listed);
    EXPECT_EQ(model.RowCount(), 1);  // untouched
}

TEST_F(BrowseDb, RejectedFilterKeepsPreviousRowsWithChangesUndone) {
    // "d_id=" is not valid SQL, so the server rejects the listing.
    Folder(5, 0, "bad", "d_id=");
    Mail(1, 1, 1, "2024-01-01 10:00:00", "a");
    Mail(2, 1, 1, "2024-01-02 10:00:00", "b");
    ListFolder(1);
    // Row 0 is mail 2. These local edits must be undone by the failed refresh.
    model.ClearStateName(0);
    model.RemoveListedRows({1});
    ASSERT_EQ(model.RowCount(), 1);
    zel::ListOutcome out = ListFolder(5);
    // listed is true because the folder was found; failed and failure report the rejected query.
    EXPECT_TRUE(out.listed);
    EXPECT_TRUE(out.failed);
    EXPECT_EQ(out.condition, "d_id=");
    EXPECT_NE(out.failure.find("SQL syntax"), std::string::npos) << out.failure;
    // The rows come back as the previous fetch had them: both ids again and the cleared state name
    // restored.
    EXPECT_EQ(Ids(model), (std::vector<long long>{2, 1}));
    EXPECT_EQ(model.StateName(0), Sjis(u"未読"));
    // The scratch query is free again: the next command works.
    EXPECT_EQ(Scalar("select count(*) from mail"), "2");
}

TEST_F(BrowseDb, ColumnsByFieldNameUnknownFieldsShowEmpty) {
    Mail(1, 1, 1, "2024-01-01 10:00:00", Sjis(u"件名"));
    // Columns are picked by field name. "nosuch" is no field of the list, and "name" is the state
    // name.
    model.SetColumns(zel::BuildMailColumns("subject|nosuch|name|date", "1|2|3|4").columns);
    ListFolder(1);
    ASSERT_EQ(model.columnCount(), 4);
    // The CP932 subject is shown decoded.
    EXPECT_EQ(model.data(model.index(0, 0)).toString(), QString::fromUtf16(u"件名"));
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QString());
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), QString::fromUtf16(u"未読"));
    EXPECT_EQ(model.data(model.index(0, 3)).toString(), QStringLiteral("2024-01-01 10:00:00"));
    // An unknown field shows empty cells, but its header still shows the field name.
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("nosuch"));
    // MailIdRole gives the row's m_id from any column.
    EXPECT_EQ(model.data(model.index(0, 0), MailListModel::MailIdRole).toLongLong(), 1);
}

TEST_F(BrowseDb, BodyIsFetchedPerMessage) {
    // CR LF and double-byte text must come back unchanged.
    const std::string body = Sjis(u"本文です\r\n二行目");
    Mail(1, 1, 1, "2024-01-01 10:00:00", "s", body);
    EXPECT_EQ(zel::FetchBody(dm, 1), body);
    // An id with no row gives an empty body.
    EXPECT_EQ(zel::FetchBody(dm, 2), "");
}

TEST_F(BrowseDb, ReadMarkFromBodyPane) {
    Mail(1, 1, 1, "2024-01-01 10:00:00", "unread");
    Mail(2, 1, 5, "2024-01-02 10:00:00", "template");
    ListFolder(1);
    // Row 0 is mail 2 (state 5) and row 1 is mail 1 (state 1, unread).
    ASSERT_EQ(Ids(model), (std::vector<long long>{2, 1}));
    EXPECT_FALSE(zel::MarkRowRead(dm, model, 0));  // only unread rows are marked
    EXPECT_EQ(Scalar("select s_id from mail where m_id=2"), "5");
    // Sets s_id 0 in the store and clears the row's state name in the model, without a new
    // listing.
    EXPECT_TRUE(zel::MarkRowRead(dm, model, 1));
    EXPECT_EQ(Scalar("select s_id from mail where m_id=1"), "0");
    EXPECT_EQ(model.StateName(1), "");
    EXPECT_EQ(model.data(model.index(1, 0), MailListModel::StateNameRole).toByteArray(),
              QByteArray());
}

TEST_F(BrowseDb, ShowMailByIdMarksReadAndLeavesList) {
    Mail(1, 1, 1, "2024-01-01 10:00:00", "s", "text");
    ListFolder(1);
    // Returns the body and marks the mail read in the store.
    EXPECT_EQ(zel::ShowMailById(dm, 1), "text");
    EXPECT_EQ(Scalar("select s_id from mail where m_id=1"), "0");
    // The listed row is not refreshed, so it still shows unread.
    EXPECT_EQ(model.StateName(0), Sjis(u"未読"));
}

// --- the sample store ---

TEST_F(BrowseDb, SampleStoreLoadsAndLists) {
    // ZEL_SAMPLE_SQL is the sample script's path, split into statements and run; errors holds one
    // text per failed statement.
    const auto errors =
        zel::RunInitScript(dm, zel::SplitInitScript(zel::ReadScriptLines(ZEL_SAMPLE_SQL)));
    // errors.front() is only evaluated when errors is not empty.
    ASSERT_TRUE(errors.empty()) << errors.front();
    zel::FolderTree tree = zel::LoadFolderTree(dm);
    ASSERT_GE(tree.Find(5), 0);
    // The CP932 folder name must survive loading.
    EXPECT_EQ(tree.nodes[tree.Find(5)].name, Sjis(u"仕事"));
    EXPECT_EQ(tree.nodes[tree.Find(6)].parent, tree.Find(1));
    ListFolder(7);  // 未読: every unread message, whatever its folder
    EXPECT_EQ(Ids(model), (std::vector<long long>{4, 2, 1}));
    // The script's body escapes must become real CR LF bytes, not the two characters backslash and
    // r.
    EXPECT_EQ(zel::FetchBody(dm, 1).find(R"(\r)"), std::string::npos);
    EXPECT_NE(zel::FetchBody(dm, 1).find("\r\n"), std::string::npos);
}

}  // namespace
