// Settings reach zel.ini at the OK that changes them, not only at the close: each dialog's OK
// is followed by a read of zel.ini from disk while the program still runs. A zel.ini that
// cannot be written is reported and the change stays in memory for the close.

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "../support/program_session.h"
#include "core/settings/settings.h"
#include "core/texts.h"
#include "ui/editor/frmteikei.h"
#include "ui/settings/frmcoledit.h"
#include "ui/settings/frmdb.h"
#include "ui/settings/frmfont.h"
#include "ui/settings/frmmemo.h"
#include "ui/settings/frmpop.h"
#include "ui/settings/frmsmtp.h"

namespace {

using Lines = std::vector<std::string>;

class Session : public zeltest::ProgramSession {
  public:
    Session() { Start({"Caption=zel", "Pop0=acc|pop.example.jp|me||110|0|0||none"}); }
    // The value of key in zel.ini as it is on disk now.
    std::string OnDisk(const std::string& key) {
        return zel::Settings::ReadFile(Folder() + "zel.ini").Get(key);
    }
};

// Runs act while the modal dialog is open; closes it with Cancel afterwards if act left it
// open (a failed check must not leave the test waiting).
void WhileOpen(QDialog* dialog, std::function<void()> act) {
    QTimer::singleShot(0, dialog, [dialog, act = std::move(act)] {
        QVERIFY(dialog->isVisible());
        act();
        if (dialog->isVisible()) dialog->reject();
    });
}

using Change = std::function<void(Session&)>;

struct Row {
    const char* name;
    std::string key;
    std::string expected;  // a piece of the value the change leaves
    Change change;
};

std::vector<Row> Rows() {
    return {
        {"POP3 accounts", "Pop0", "pop.changed.example",
         [](Session& s) {
             TFrmPop& pop = *s.Program().FrmPop;
             WhileOpen(&pop, [&pop] {
                 pop.EdtHost->setText(QStringLiteral("pop.changed.example"));
                 pop.Button1->click();
             });
             s.Main().mnPOP3->trigger();
         }},
        {"SMTP and mailer", "Smtp", "smtp.changed.example",
         [](Session& s) {
             TFrmSmtp& smtp = *s.Program().FrmSmtp;
             WhileOpen(&smtp, [&smtp] {
                 smtp.EdtSmtp->setText(QStringLiteral("smtp.changed.example"));
                 smtp.BtnOk->click();
             });
             s.Main().mnSetting->trigger();
         }},
        {"database (kept though the connection fails)", "DBName", "changeddb",
         [](Session& s) {
             TFrmDb& db = *s.Program().FrmDb;
             const std::string host = s.Folder() + "no.sock";
             WhileOpen(&db, [&db, host] {
                 db.EdtHost->setText(QString::fromStdString(host));
                 db.EdtName->setText(QStringLiteral("changeddb"));
                 db.EdtUser->setText(QStringLiteral("me"));
                 db.BtnOk->click();
             });
             s.Main().mnDatabase->trigger();
         }},
        {"sorting rules", "Div0", "1=1 >>3",
         [](Session& s) {
             s.Main().mnFuriwake->trigger();
             s.Program().FrmMemo->Memo1->setPlainText(QStringLiteral("1=1 >>3"));
             s.Program().FrmMemo->Button1->click();
         }},
        {"signatures", "Sign0", "-- changed",
         [](Session& s) {
             s.Main().EditSignatures();
             s.Program().FrmMemo->Memo1->setPlainText(QStringLiteral("-- changed"));
             s.Program().FrmMemo->Button1->click();
         }},
        {"boilerplate", "KeyAltB", "changed text",
         [](Session&) {
             TFrmTeikei& d = *::FrmTeikei;
             WhileOpen(&d, [&d] {
                 d.ComboBox1->setCurrentIndex(1);
                 d.Memo1->setPlainText(QStringLiteral("changed text"));
                 d.Button3->click();
                 d.Button1->click();
             });
             d.ShowModal();
         }},
        {"mail list columns", "ColMail", "mailfrom",
         [](Session& s) {
             s.Main().Settings.Set("ColMail", "subject|mailfrom|date|size|name");
             s.Main().Settings.Set("ColMailSize", "300|186|112|55|30");
             s.Main().SetupMailColumns();
             TFrmColEdit& d = *::FrmColEdit;
             WhileOpen(&d, [&d] {
                 d.ListBox1->setCurrentRow(0);
                 d.ButDel->click();
                 d.ButOk->click();
             });
             s.Main().popEditMailCol->trigger();
         }},
        {"tree font", "TreeFont", "IPAMincho",
         [](Session& s) {
             TFrmFont& d = *::FrmFont;
             d.ChooseFont = [](QWidget*, QFont& f, std::int32_t& c) {
                 f = QFont(QStringLiteral("IPAMincho"), 14);
                 c = 0xFF;
                 return true;
             };
             WhileOpen(&d, [&d] {
                 d.ButFont->click();
                 d.ButOk->click();
             });
             s.Main().popTreeFont->trigger();
         }},
    };
}

}  // namespace

class SettingsAtOkTest : public QObject {
    Q_OBJECT
  private slots:
    void okWritesZelIniAtOnce_data();
    void okWritesZelIniAtOnce();
    void aFailedWriteIsShownAndTheChangeKept();
};

void SettingsAtOkTest::okWritesZelIniAtOnce_data() {
    QTest::addColumn<int>("row");
    const std::vector<Row> rows = Rows();
    for (std::size_t i = 0; i < rows.size(); ++i) QTest::newRow(rows[i].name) << int(i);
}

void SettingsAtOkTest::okWritesZelIniAtOnce() {
    QFETCH(int, row);
    const Row r = Rows()[static_cast<std::size_t>(row)];
    Session s;
    const std::string before = s.OnDisk(r.key);
    QVERIFY2(before.find(r.expected) == std::string::npos, before.c_str());
    r.change(s);
    const std::string after = s.OnDisk(r.key);
    QVERIFY2(after.find(r.expected) != std::string::npos, after.c_str());
    QCOMPARE(after, s.Main().Settings.Get(r.key));
    // The rest of the settings went with it.
    QCOMPARE(s.OnDisk("Caption"), std::string("zel"));
    for (const auto& shown : s.log.shown)
        QVERIFY2(shown.text.find(zel::text::kSaveFailed) == std::string::npos, shown.text.c_str());
}

// zel.ini turned into a folder (as root no permission stops a write): the OK says why, the
// setting stays in memory, and the next OK writes it once the file can be written again.
void SettingsAtOkTest::aFailedWriteIsShownAndTheChangeKept() {
    Session s;
    const QString ini = s.Path(QStringLiteral("zel.ini"));
    QVERIFY(QFile::remove(ini));
    QVERIFY(QDir().mkdir(ini));
    Rows()[1].change(s);  // SMTP
    const auto errors = s.log.WithCaption(zel::text::kErrorCaption);
    QCOMPARE(errors.size(), size_t{1});
    QVERIFY2(errors[0].text.rfind(zel::text::kSaveFailed, 0) == 0, errors[0].text.c_str());
    QVERIFY2(errors[0].text.find("Is a directory") != std::string::npos, errors[0].text.c_str());
    QCOMPARE(s.Main().Settings.Get("Smtp"), std::string("smtp.changed.example"));

    QVERIFY(QDir(ini).removeRecursively());
    s.log.shown.clear();
    Rows()[3].change(s);  // the sorting rules
    QVERIFY(s.log.shown.empty());
    QCOMPARE(s.OnDisk("Smtp"), std::string("smtp.changed.example"));
    QCOMPARE(s.OnDisk("Div0"), std::string("1=1 >>3"));
}

QTEST_MAIN(SettingsAtOkTest)
#include "settings_at_ok_test.moc"
