// The main window while its store server goes away and comes back: a listing says that the
// store cannot be reached (not that the filter is wrong) and works again once the server is
// back, without restarting the program. The server is the test's own, so stopping it disturbs
// no other test.

#include <QAction>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <memory>

#include "../core/store_fixture.h"
#include "../support/message_log.h"
#include "core/browse/mail_list_model.h"
#include "core/settings/settings.h"
#include "core/texts.h"
#include "ui/main/foldertree.h"
#include "ui/main/startup.h"

namespace {

// The last message box shown since the mark, or "" when none was.
std::string ShownSince(const zeltest::MessageLog& log, std::size_t mark) {
    return log.shown.size() > mark ? log.shown.back().text : "";
}

}  // namespace

class ReconnectTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        if (zeltest::TestDbSocket().empty()) QSKIP("ZEL_TEST_DB_SOCKET is not set");
        QVERIFY2(zeltest::OwnServer::Create(), "the test's own MariaDB did not start");
    }
    void cleanupTestCase() { zeltest::OwnServer::Remove(); }
    void listingErrorsNameTheirCause();
};

void ReconnectTest::listingErrorsNameTheirCause() {
    using zeltest::OwnServer;
    zeltest::TestDatabase db(OwnServer::Socket());
    QVERIFY(db.RunInitScript().empty());
    {
        zel::TDM1 dm;
        dm.ConnectDatabase(db.Params());
        dm.ExecSql("insert into mail (m_id,d_id,flag,s_id) values (1,1,0,1)");
        dm.ExecSql(
            "insert into dir (d_id,p_id,name,filter,allfilter) values (5,0,'bad','d_id=',0)");
    }
    QTemporaryDir dir;
    zel::Settings ini;
    ini.Lines() = {"DBHost=" + OwnServer::Socket(), "DBName=" + db.Name(),
                   "DBUser=" + zeltest::OsUser()};
    ini.WriteFile(dir.path().toStdString() + "/zel.ini");
    zeltest::MessageLog log;
    std::unique_ptr<zel::ui::Program> program =
        zel::ui::CreateProgram(dir.path().toStdString() + "/");
    TFrmZel& w = *program->FrmZel;
    auto select = [&](long long id) {
        for (QTreeWidgetItemIterator it(w.TreeView1); *it; ++it)
            if (zel::ui::FolderIdOf(*it) == id) w.TreeView1->setCurrentItem(*it);
    };
    select(1);
    QCOMPARE(w.ClientDataSet1->RowCount(), 1);

    QVERIFY(OwnServer::Stop());
    std::size_t mark = log.shown.size();
    w.mnRefresh->trigger();  // F4
    const std::string down = ShownSince(log, mark);
    QVERIFY2(down.starts_with(zel::text::kConnectionError), down.c_str());
    QCOMPARE(log.shown.back().caption, std::string(zel::text::kErrorCaption));
    QCOMPARE(w.ClientDataSet1->RowCount(), 1);

    QVERIFY(OwnServer::Start());
    mark = log.shown.size();
    w.mnRefresh->trigger();
    QCOMPARE(ShownSince(log, mark), std::string());
    QCOMPARE(w.ClientDataSet1->RowCount(), 1);

    // A filter the server rejects is still a filter error.
    select(5);
    QCOMPARE(ShownSince(log, mark), zel::text::FilterErrorMessage("d_id="));
    program.reset();
}

QTEST_MAIN(ReconnectTest)
#include "reconnect_test.moc"
