// Two programs on one store: each a TDM1 of its own (its two connections), as two zelmail
// windows or zelmail and zelctl. Neither may destroy what the other shows, holds open or
// stores. On the private MariaDB (ZEL_TEST_DB_SOCKET); skipped without it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../support/test_text.h"
#include "core/browse/folder_commands.h"
#include "core/browse/mail_commands.h"
#include "core/compose/drafts.h"
#include "core/receive/message_store.h"
#include "core/store/ids.h"
#include "store_fixture.h"

namespace {

namespace fs = std::filesystem;
using zel::Conn;
using zeltest::Scalar;

class TwoPrograms : public zeltest::StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        other.ConnectDatabase(Db().Params());
        char tmp[] = "/tmp/zel-sharing-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmp), nullptr);
        tenp = tmp;
    }
    void TearDown() override {
        other.Disconnect();
        if (!tenp.empty()) fs::remove_all(tenp);
        StoreTest::TearDown();
    }

    // A row stored by program p in folder folder, its id from the store's counter.
    long long Stored(zel::TDM1& p, long long folder, const std::string& subject = "s") {
        zel::OutgoingMessage m;
        m.folder = folder;
        m.state = 1;
        m.date = "2024-05-06 07:08:09";
        m.subject = subject;
        m.body = "b\r\n";
        return zel::InsertOutgoingMessage(p, m);
    }
    std::string FolderOf(long long id) {
        return Scalar(dm, "select coalesce(max(d_id),'gone') from mail where m_id=" +
                              std::to_string(id));
    }

    zel::TDM1 other;  // the second program
    std::string tenp;
};

// Program A acts on rows it listed under a condition after program B took a row out of it:
// the row B moved stays as B left it. Listed ids never widen to a row that no longer meets
// the list's condition.
TEST_F(TwoPrograms, StaleListActsOnlyOnRowsStillMeetingItsCondition) {
    struct Case {
        const char* name;
        long long listedIn;  // folder the row is listed in by A
        std::function<void(long long id)> a;  // A's command on its stale list
        std::string expected;                 // the row's folder afterwards
        std::string state;                    // and its state
    };
    const Case cases[] = {
        {"empty the trash", 4, [&](long long id) { zel::EmptyTrash(dm, {id}, tenp); }, "1", "1"},
        {"delete in the trash", 4,
         [&](long long id) { zel::DeleteMail(dm, {id}, zel::kTrashFolderId, "d_id=4"); }, "1",
         "1"},
        {"delete into the trash", 3, [&](long long id) { zel::DeleteMail(dm, {id}, 3, "d_id=3"); },
         "1", "1"},
        {"paste what was cut", 3, [&](long long id) { zel::PasteMail(dm, {id}, 2, "d_id=3"); },
         "1", "1"},
        {"change the state", 3,
         [&](long long id) { zel::ChangeMailState(dm, {id}, 0, "d_id=3"); }, "1", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const long long id = Stored(other, c.listedIn);
        // A lists it; B moves it to the received folder; A's command follows.
        zel::PasteMail(other, {id}, 1);
        c.a(id);
        EXPECT_EQ(FolderOf(id), c.expected);
        EXPECT_EQ(Scalar(dm, "select s_id from mail where m_id=" + std::to_string(id)), c.state);
    }
    // The same commands on rows that still meet the condition act on them.
    const long long inTrash = Stored(other, 4);
    zel::EmptyTrash(dm, zel::TrashMailIds(dm), tenp);
    EXPECT_EQ(FolderOf(inTrash), "gone");
    const long long drafted = Stored(other, 3);
    zel::DeleteMail(dm, {drafted}, 3, "d_id=3");
    EXPECT_EQ(FolderOf(drafted), "4");
}

// A trash list read by A; B empties the trash and stores a new message: the new message never
// gets the id A still holds, so A's stale list deletes nothing of it.
TEST_F(TwoPrograms, StaleTrashListNeverDeletesANewerMessage) {
    const long long old = Stored(other, 4);
    const zel::MailIds listed = zel::TrashMailIds(dm);
    ASSERT_EQ(listed, zel::MailIds{old});
    zel::EmptyTrash(other, zel::TrashMailIds(other), tenp);
    // B stores a new message into the trash (a fresh program run, its first id from the store).
    zel::TDM1 fresh;
    fresh.ConnectDatabase(Db().Params());
    const long long newer = Stored(fresh, 4);
    EXPECT_GT(newer, old);
    EXPECT_EQ(zel::EmptyTrash(dm, listed, tenp).removedRows, 0u);
    EXPECT_EQ(FolderOf(newer), "4");
}

// No kind of id is given again after its row is deleted, by any program, nor by the same
// program after it starts again.
TEST_F(TwoPrograms, IdsAreNeverGivenTwice) {
    struct Kind {
        const char* name;
        std::function<long long(zel::TDM1&)> make;
        std::function<void(zel::TDM1&, long long)> remove;
    };
    const Kind kinds[] = {
        {"mail", [&](zel::TDM1& p) { return Stored(p, 4); },
         [&](zel::TDM1& p, long long id) { zel::EmptyTrash(p, {id}, tenp); }},
        {"received mail",
         [&](zel::TDM1& p) {
             zel::MessageStoreContext ctx;
             ctx.dm = &p;
             ctx.tenpDir = tenp;
             return static_cast<long long>(
                 zel::StoreMessage("Subject: r\r\n\r\nbody\r\n", 0, ctx).id);
         },
         [&](zel::TDM1& p, long long id) { zel::DeleteMail(p, {id}, zel::kTrashFolderId, ""); }},
        {"attachment file",
         [&](zel::TDM1& p) {
             return static_cast<long long>(zel::AddAttachmentRow(p, 1, "a", "", tenp));
         },
         [&](zel::TDM1& p, long long rowfile) {
             p.ExecSql2("delete from attachment where rowfile=" + std::to_string(rowfile));
             fs::remove(tenp + "/" + std::to_string(rowfile));
         }},
        {"folder", [&](zel::TDM1& p) { return *zel::CreateFolder(p, 0); },
         [&](zel::TDM1& p, long long id) { zel::DeleteFolder(p, id); }},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        std::set<long long> given;
        for (zel::TDM1* p : {&dm, &other, &dm, &other}) {
            const long long id = k.make(*p);
            EXPECT_TRUE(given.insert(id).second) << id << " given twice";
            k.remove(*p, id);
        }
        // Programs that start again take new blocks, past everything given before.
        zel::TDM1 again;
        again.ConnectDatabase(Db().Params());
        const long long id = k.make(again);
        EXPECT_GT(id, *given.rbegin());
    }
}

// A store made before the counter: the table comes with the first id, and each kind starts
// after the largest id stored.
TEST_F(TwoPrograms, OldStoreCountsOnFromTheLargestIdStored) {
    dm.ExecSql("drop table counter");
    dm.ExecSql("insert into mail (m_id,d_id) values (70,1)");
    dm.ExecSql("insert into attachment (m_id,rowfile) values (70,33)");
    EXPECT_EQ(zel::TakeId(dm, Conn::Main, zel::IdKind::Mail), 71);
    EXPECT_EQ(zel::TakeId(other, Conn::Second, zel::IdKind::Rowfile), 34);
    EXPECT_EQ(*zel::CreateFolder(other, 0), 5);
    // A row written by a program that counts from the largest id is passed over.
    dm.ExecSql("insert into mail (m_id,d_id) values (500,1)");
    zel::TDM1 fresh;
    fresh.ConnectDatabase(Db().Params());
    EXPECT_EQ(zel::TakeId(fresh, Conn::Second, zel::IdKind::Mail), 501);
}

// Two programs making folders at the same moment get distinct ids; so do two programs taking
// mail ids (in blocks) at once.
TEST_F(TwoPrograms, ConcurrentAllocationGivesDistinctIds) {
    constexpr int kEach = 40;
    std::vector<long long> folders[2], mails[2];
    std::string failure[2];
    auto run = [&](int k) {
        try {
            zel::TDM1 p;
            p.ConnectDatabase(Db().Params());
            for (int i = 0; i < kEach; ++i) {
                folders[k].push_back(*zel::CreateFolder(p, 0));
                mails[k].push_back(zel::TakeId(p, Conn::Second, zel::IdKind::Mail));
            }
        } catch (const std::exception& e) {
            failure[k] = e.what();
        }
    };
    std::thread a(run, 0), b(run, 1);
    a.join();
    b.join();
    EXPECT_EQ(failure[0], "");
    EXPECT_EQ(failure[1], "");
    std::set<long long> f(folders[0].begin(), folders[0].end());
    f.insert(folders[1].begin(), folders[1].end());
    std::set<long long> m(mails[0].begin(), mails[0].end());
    m.insert(mails[1].begin(), mails[1].end());
    EXPECT_EQ(f.size(), 2u * kEach);
    EXPECT_EQ(m.size(), 2u * kEach);
    EXPECT_EQ(Scalar(dm, "select count(*) from dir"), std::to_string(4 + 2 * kEach));
}

// Closing one program's editor deletes its own unsaved rows only; the other program's open
// tabs stay. The rows of a program that is gone go once they are old enough.
TEST_F(TwoPrograms, ClosingOneEditorLeavesTheOtherProgramsUnsavedRows) {
    const long long mine = Stored(dm, 0);
    const long long theirs = Stored(other, 0);
    const long long saved = Stored(dm, 3);
    zel::DeleteUnsavedDrafts(dm);
    EXPECT_EQ(FolderOf(mine), "gone");
    EXPECT_EQ(FolderOf(theirs), "0");
    EXPECT_EQ(FolderOf(saved), "3");

    // The other program ends without closing its editor (its session and lock go): its row
    // stays while it is recent, and goes once it is a day old.
    other.Disconnect();
    zel::DeleteUnsavedDrafts(dm);
    EXPECT_EQ(FolderOf(theirs), "0");
    dm.ExecSql("update unsaved set made=now() - interval 2 day");
    zel::DeleteUnsavedDrafts(dm);
    EXPECT_EQ(FolderOf(theirs), "gone");

    // An old row of a program that is still running stays, however old.
    zel::TDM1 running;
    running.ConnectDatabase(Db().Params());
    const long long open = Stored(running, 0);
    dm.ExecSql("update unsaved set made=now() - interval 30 day");
    zel::DeleteUnsavedDrafts(dm);
    EXPECT_EQ(FolderOf(open), "0");
}

// A store made before the owners were recorded: the first editor row makes the table.
TEST_F(TwoPrograms, OldStoreGetsTheOwnerTableWithTheFirstEditorRow) {
    dm.ExecSql("drop table unsaved");
    const long long mine = Stored(dm, 0);
    EXPECT_EQ(Scalar(dm, "select owner from unsaved where m_id=" + std::to_string(mine)),
              dm.RunToken());
    const long long theirs = Stored(other, 0);
    zel::DeleteUnsavedDrafts(other);
    EXPECT_EQ(FolderOf(mine), "0");
    EXPECT_EQ(FolderOf(theirs), "gone");
}

// Raw attachment files and their folder are the user's alone.
TEST_F(TwoPrograms, RawFilesAreReadableByTheUserAlone) {
    const auto r = zel::AddAttachmentRow(dm, 1, "a", "", tenp, Conn::Main);
    ASSERT_TRUE(zel::WriteAttachmentFile(tenp, r, "bytes"));
    const auto perms = fs::status(tenp + "/" + std::to_string(r)).permissions();
    EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
}

}  // namespace
