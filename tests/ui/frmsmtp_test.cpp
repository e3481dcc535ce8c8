// The dialog "SMTP・ﾒｰﾗｰ設定": its controls, the main window's command filling it and storing
// it on OK, Cancel storing nothing, the refusal of a port, size or interval that is not a
// whole number in its range (the dialog stays open until it is), and the login: the user name
// a setting, the password in the credential store only (no Secret Service here, so it is kept
// for the session), never shown again.

#include "ui/settings/frmsmtp.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "../support/message_log.h"
#include "core/qtext.h"
#include "core/settings/credential_store.h"
#include "core/settings/password.h"
#include "core/settings/settings.h"
#include "core/texts.h"
#include "ui/main/startup.h"
#include "ui/shared/errors.h"
#include "ui/shared/fonts.h"

using zel::ui::MsgButtons;
using zel::ui::MsgIcon;

namespace {

using Lines = std::vector<std::string>;

// A program in a folder of its own: the first start's settings plus extra lines.
class Started {
  public:
    // CreateProgram gets the temporary folder with a trailing slash. The extra lines are pushed
    // onto the main window's settings after startup, so they act as stored settings without a file
    // being written. The log is cleared so that each test counts only the message boxes its own
    // steps cause, not the first start's guidance.
    explicit Started(const Lines& extra = {}) {
        program_ = zel::ui::CreateProgram(dir_.path().toStdString() + "/");
        for (const std::string& line : extra) Main().Settings.Lines().push_back(line);
        log.shown.clear();  // the first-run guidance
    }
    // Main and Smtp dereference windows that CreateProgram built; the references stay usable only
    // while this object still holds program_.
    TFrmZel& Main() { return *program_->FrmZel; }
    TFrmSmtp& Smtp() { return *program_->FrmSmtp; }
    // The command: work runs while the dialog is modal and ends it with a button.
    void Command(const std::function<void(TFrmSmtp&)>& work) {
        bool modal = false;
        // The lambda captures modal and work by reference; it runs during trigger(), before
        // Command returns, so both still exist.
        QTimer::singleShot(0, &Smtp(), [&] {
            modal = Smtp().isModal() && Smtp().isVisible();
            work(Smtp());
        });
        Main().mnSetting->trigger();
        // A failing QVERIFY returns from Command, not from the calling test slot, so the caller's
        // later checks still run after the failure is recorded.
        QVERIFY(modal);
        QVERIFY(!Smtp().isVisible());
    }

    // Collects the message boxes shown while the program runs; tests read each entry's text,
    // caption, icon and buttons.
    zeltest::MessageLog log;

  private:
    // dir_ is declared before program_, so program_ is destroyed first and the program is gone
    // before its folder is removed.
    QTemporaryDir dir_;
    std::unique_ptr<zel::ui::Program> program_;
};

}  // namespace

class FrmSmtpTest : public QObject {
    Q_OBJECT
  private slots:
    void controlsAndTabOrder();
    void okStoresEveryField();
    void cancelStoresNothing();
    void badNumbersAreRefused_data();
    void badNumbersAreRefused();
    void loginPasswordGoesToTheCredentialStoreOnly();
};

// The dialog is opened once through the menu to check where it appears. It is then shown directly,
// without a modal loop, so its layout and tab order can be inspected.
void FrmSmtpTest::controlsAndTabOrder() {
    Started s;
    QVERIFY(s.Main().mnSetting->isEnabled());
    QCOMPARE(s.Main().mnSetting->text(), QStringLiteral("SMTP・ﾒｰﾗｰ設定...(&M)"));
    QPoint centre;
    s.Command([&](TFrmSmtp& d) {
        centre = d.frameGeometry().center();
        d.BtnCancel->click();
    });
    // The dialog's centre may differ from the main window's by at most 4 pixels, counted as a
    // Manhattan distance.
    QVERIFY((centre - s.Main().frameGeometry().center()).manhattanLength() <=
            4);  // rounding, frame margins

    TFrmSmtp& d = s.Smtp();
    d.show();
    QCOMPARE(d.windowTitle(), QStringLiteral("SMTP・ﾒｰﾗｰ設定"));
    // With the minimum size equal to the maximum, the dialog cannot be resized.
    QCOMPARE(d.size(), QSize(332, 302));
    QCOMPARE(d.minimumSize(), d.maximumSize());
    struct Field {
        QLabel* label;
        QString caption;
        QLineEdit* edit;
        int width;
    };
    // Each row holds a label, its caption, its edit and the edit's width in pixels. The loop
    // checks that each edit lies inside the dialog and that its label ends left of it.
    const Field fields[] = {{d.Label1, QStringLiteral("SMTPｻｰﾊﾞｰ名"), d.EdtSmtp, 138},
                            {d.Label2, QStringLiteral("ﾎﾟｰﾄ"), d.EdtSmtpPort, 32},
                            {d.Label10, QStringLiteral("ﾕｰｻﾞｰ名"), d.EdtSmtpUser, 168},
                            {d.Label11, QStringLiteral("ﾊﾟｽﾜｰﾄﾞ"), d.EdtSmtpPasswd, 168},
                            {d.Label3, QStringLiteral("差出人"), d.EdtSender, 168},
                            {d.Label4, QStringLiteral("返信先ｱﾄﾞﾚｽ"), d.EdtReplyTo, 168},
                            {d.Label5, QStringLiteral("最大受信ﾒｰﾙｻｲｽﾞ"), d.EdtMaxMailSize, 50},
                            {d.Label7, QStringLiteral("全てのﾃﾞｨﾚｸﾄﾘのﾌｨﾙﾀ"), d.EdtAllFilter, 194},
                            {d.Label8, QStringLiteral("自動受信の間隔"), d.EdtInterval, 42}};
    for (const Field& f : fields) {
        QCOMPARE(f.label->text(), f.caption);
        QCOMPARE(f.edit->width(), f.width);
        QVERIFY(d.rect().contains(f.edit->geometry()));
        QVERIFY(f.label->geometry().right() < f.edit->x());  // the label on the left
    }
    // The port right of the host, the units right of their fields, the fields top to bottom.
    QCOMPARE(d.EdtSmtpPort->y(), d.EdtSmtp->y());
    // The port shares the host's row, which is why it is left out of the top-to-bottom list below.
    QVERIFY(d.Label2->x() > d.EdtSmtp->geometry().right());
    QCOMPARE(d.Label6->text(), QStringLiteral("Kb"));
    QVERIFY(d.Label6->x() > d.EdtMaxMailSize->geometry().right());
    QCOMPARE(d.Label9->text(), QStringLiteral("分(1～60)"));
    QVERIFY(d.Label9->x() > d.EdtInterval->geometry().right());
    QCOMPARE(d.EdtInterval->maxLength(), 3);
    const QLineEdit* down[] = {d.EdtSmtp,    d.EdtSmtpUser,    d.EdtSmtpPasswd, d.EdtSender,
                               d.EdtReplyTo, d.EdtMaxMailSize, d.EdtAllFilter,  d.EdtInterval};
    QCOMPARE(d.EdtSmtpPasswd->echoMode(), QLineEdit::Password);
    // Each adjacent pair is compared strictly, so two fields on the same row would fail.
    for (std::size_t i = 0; i + 1 < std::size(down); ++i) QVERIFY(down[i]->y() < down[i + 1]->y());
    QCOMPARE(d.BtnOk->text(), QStringLiteral("&OK"));
    QCOMPARE(d.BtnCancel->text(), QStringLiteral("&Cancel"));
    QVERIFY(d.BtnOk->y() > d.EdtInterval->geometry().bottom());
    QVERIFY(d.BtnCancel->x() > d.BtnOk->geometry().right());
    QVERIFY(d.rect().contains(d.BtnCancel->geometry()));

    // Tab presses only move focus in an active window; without the wait they can go nowhere.
    QApplication::setActiveWindow(&d);
    QVERIFY(QTest::qWaitForWindowActive(&d));
    d.EdtSmtp->setFocus();
    // Starting from the host, each Tab must land on the next widget. The list ends back on the
    // host, so the order is a closed cycle that takes in the security combo and both buttons.
    const QWidget* order[] = {d.EdtSmtpPort,     d.EdtSmtpUser,    d.EdtSmtpPasswd, d.EdtSender,
                              d.EdtReplyTo,      d.EdtMaxMailSize, d.EdtAllFilter,  d.EdtInterval,
                              d.CmbSmtpSecurity, d.BtnOk,          d.BtnCancel,     d.EdtSmtp};
    for (const QWidget* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    d.BtnCancel->click();
    // Opening, tabbing and cancelling must show no message box at all.
    QVERIFY(s.log.shown.empty());
}

// Only AllFilter and Sender are added to the settings, so the 25, 2048 and 15 shown for port, size
// and interval are the program's own defaults.
void FrmSmtpTest::okStoresEveryField() {
    Started s({"AllFilter=s_id<>5", "Sender=old@x.jp"});
    s.Command([&](TFrmSmtp& d) {
        // Every field shows its setting; the absent ones are empty.
        QCOMPARE(d.EdtSmtp->text(), QString());
        QCOMPARE(d.EdtSmtpPort->text(), QStringLiteral("25"));
        QCOMPARE(d.EdtSender->text(), QStringLiteral("old@x.jp"));
        QCOMPARE(d.EdtReplyTo->text(), QString());
        QCOMPARE(d.EdtMaxMailSize->text(), QStringLiteral("2048"));
        QCOMPARE(d.EdtAllFilter->text(), QStringLiteral("s_id<>5"));
        QCOMPARE(d.EdtInterval->text(), QStringLiteral("15"));
        // With no SmtpSecurity line, the combo has no current item rather than defaulting to its
        // first entry.
        QCOMPARE(d.CmbSmtpSecurity->currentIndex(), -1);  // no choice made yet
        d.CmbSmtpSecurity->setCurrentIndex(1);            // STARTTLS
        // Two senders with one host: stored as typed.
        d.EdtSmtp->setText(QStringLiteral("smtp.x.jp"));
        // 587 is a whole number inside the port range, so this OK is not refused.
        d.EdtSmtpPort->setText(QStringLiteral("587"));
        d.EdtSender->setText(QStringLiteral("a@x.jp|業務 <b@x.jp>"));
        d.EdtReplyTo->setText(QStringLiteral("r@x.jp"));
        d.EdtMaxMailSize->setText(QStringLiteral("4096"));
        d.EdtAllFilter->clear();
        d.EdtInterval->setText(QStringLiteral("60"));
        d.BtnOk->click();
    });
    // Every key is read back after the dialog closed, so the values were written on OK and not
    // while typing.
    const zel::Settings& set = s.Main().Settings;
    QCOMPARE(set.Get("Smtp"), std::string("smtp.x.jp"));
    QCOMPARE(set.Get("SmtpPort"), std::string("587"));
    QCOMPARE(set.Get("SmtpSecurity"), std::string("starttls"));
    // zel::S turns the QString into the std::string form the settings keep, so the non-ASCII
    // display name is compared in that form.
    QCOMPARE(set.Get("Sender"), zel::S(QStringLiteral("a@x.jp|業務 <b@x.jp>")));
    QCOMPARE(set.Get("ReplyTo"), std::string("r@x.jp"));
    QCOMPARE(set.Get("MaxMailSize"), std::string("4096"));
    QCOMPARE(set.Get("Interval"), std::string("60"));
    QVERIFY(!set.IndexOf("AllFilter").has_value());  // the cleared field deletes its line
    QVERIFY(s.log.shown.empty());
}

void FrmSmtpTest::cancelStoresNothing() {
    Started s({"Smtp=smtp.x.jp", "AllFilter=s_id<>5"});
    // The whole vector of lines is kept, so any added, removed or reordered line makes the later
    // compare fail.
    const Lines before = s.Main().Settings.Lines();
    // "9" is a whole number in range for port, size and interval. An unchanged result therefore
    // comes from cancelling, not from a refused value.
    const auto editAll = [](TFrmSmtp& d) {
        for (QLineEdit* e : {d.EdtSmtp, d.EdtSmtpPort, d.EdtSender, d.EdtReplyTo, d.EdtMaxMailSize,
                             d.EdtAllFilter, d.EdtInterval})
            e->setText(QStringLiteral("9"));
    };
    s.Command([&](TFrmSmtp& d) {
        editAll(d);
        d.BtnCancel->click();
    });
    QCOMPARE(s.Main().Settings.Lines(), before);
    // The second opening must show the stored host again, not the edits left by the cancelled run.
    s.Command([&](TFrmSmtp& d) {
        QCOMPARE(d.EdtSmtp->text(), QStringLiteral("smtp.x.jp"));  // filled again, not the edits
        editAll(d);
        // Escape on a QDialog rejects it, which is the second way of cancelling besides the
        // button.
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    QCOMPARE(s.Main().Settings.Lines(), before);
}

void FrmSmtpTest::badNumbersAreRefused_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    // 65536 is one past the largest port.
    for (const char* value : {"abc", "0", "-1", "65536"})
        QTest::addRow("port '%s'", value)
            << QStringLiteral("EdtSmtpPort") << QString::fromLatin1(value);
    // 1.5 is refused because the size must be a whole number, not because it is out of range.
    for (const char* value : {"abc", "0", "-1", "1.5"})
        QTest::addRow("size '%s'", value)
            << QStringLiteral("EdtMaxMailSize") << QString::fromLatin1(value);
    // 0 and 61 are just outside the 1 to 60 range that the dialog's unit label shows.
    for (const char* value : {"abc", "0", "61", "-1"})
        QTest::addRow("interval '%s'", value)
            << QStringLiteral("EdtInterval") << QString::fromLatin1(value);
}

void FrmSmtpTest::badNumbersAreRefused() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    // Maps each object name to the warning expected for it. An unlisted name leaves expected
    // empty, and the text compare then fails.
    const std::pair<QString, const char*> messages[] = {
        {QStringLiteral("EdtSmtpPort"), zel::text::kBadSmtpPort},
        {QStringLiteral("EdtMaxMailSize"), zel::text::kBadMaxMailSize},
        {QStringLiteral("EdtInterval"), zel::text::kBadInterval}};
    std::string expected;
    for (const auto& [name, text] : messages)
        if (name == field) expected = text;

    Started s;
    const Lines before = s.Main().Settings.Lines();
    bool stayedOpen = false, focused = false, unchanged = false;
    s.Command([&](TFrmSmtp& d) {
        // findChild looks the edit up by object name, so this relies on each edit's object name
        // matching the member name used in the data rows.
        auto* edit = d.findChild<QLineEdit*>(field);
        // A host is filled in so the only fault left in the form is the bad number.
        d.EdtSmtp->setText(QStringLiteral("smtp.x.jp"));
        edit->setText(value);
        d.BtnOk->click();
        // These are read right after the refused OK, before the value is corrected.
        stayedOpen = d.isVisible();
        focused = d.focusWidget() == edit;
        unchanged = s.Main().Settings.Lines() == before;
        // 30 is in range for all three fields, so the second OK stores and ends the modal loop.
        // The key checked below is the field name less its first three letters: EdtSmtpPort gives
        // SmtpPort, EdtMaxMailSize gives MaxMailSize, EdtInterval gives Interval.
        edit->setText(QStringLiteral("30"));
        d.BtnOk->click();
    });
    QVERIFY(stayedOpen);
    QVERIFY(focused);
    QVERIFY(unchanged);
    // Exactly one warning: the corrected OK adds none.
    QCOMPARE(s.log.shown.size(), size_t{1});
    QCOMPARE(s.log.shown[0].text, expected);
    QCOMPARE(s.log.shown[0].caption, std::string(zel::text::kSmtpCaption));
    QCOMPARE(s.log.shown[0].icon, MsgIcon::Warning);
    QCOMPARE(s.log.shown[0].buttons, MsgButtons::Ok);
    // Once the number is good, OK stores.
    QCOMPARE(s.Main().Settings.Get(field.mid(3).toStdString()), std::string("30"));
    QCOMPARE(s.Main().Settings.Get("Smtp"), std::string("smtp.x.jp"));
}

void FrmSmtpTest::loginPasswordGoesToTheCredentialStoreOnly() {
    // A host and a port are stored first, because the password is looked up below by host and user
    // name.
    Started s({"Smtp=smtp.x.jp", "SmtpPort=587"});
    s.Command([&](TFrmSmtp& d) {
        // No SmtpUser line exists yet, so the field opens empty.
        QCOMPARE(d.EdtSmtpUser->text(), QString());
        d.EdtSmtpUser->setText(QStringLiteral("me@x.jp"));
        d.EdtSmtpPasswd->setText(QStringLiteral("pa|ss"));
        d.BtnOk->click();
    });
    zel::Settings& set = s.Main().Settings;
    QCOMPARE(set.Get("SmtpUser"), std::string("me@x.jp"));
    // The password must come back from the credential store whole, bar included.
    QCOMPARE(zel::ReadSmtpPassword(s.Main().Credentials, "smtp.x.jp", "me@x.jp"),
             std::string("pa|ss"));
    // Every settings line and every message text is scanned, so the password may appear in
    // neither; QVERIFY2 prints the offending line.
    for (const std::string& line : set.Lines())
        QVERIFY2(line.find("pa|ss") == std::string::npos, line.c_str());
    for (const auto& shown : s.log.shown) QVERIFY(shown.text.find("pa|ss") == std::string::npos);

    // Opened again: the user name is there, the password is not shown; OK with the field
    // empty keeps the stored one.
    s.Command([&](TFrmSmtp& d) {
        QCOMPARE(d.EdtSmtpUser->text(), QStringLiteral("me@x.jp"));
        // The stored password is never put back into the field.
        QCOMPARE(d.EdtSmtpPasswd->text(), QString());
        d.BtnOk->click();
    });
    QCOMPARE(zel::ReadSmtpPassword(s.Main().Credentials, "smtp.x.jp", "me@x.jp"),
             std::string("pa|ss"));

    // A new password replaces it; Cancel files nothing.
    s.Command([&](TFrmSmtp& d) {
        d.EdtSmtpPasswd->setText(QStringLiteral("new"));
        d.BtnCancel->click();
    });
    // Typing a new password and cancelling leaves the stored one as it was.
    QCOMPARE(zel::ReadSmtpPassword(s.Main().Credentials, "smtp.x.jp", "me@x.jp"),
             std::string("pa|ss"));
    s.Command([&](TFrmSmtp& d) {
        // The text typed before the cancel is not kept in the field either.
        QCOMPARE(d.EdtSmtpPasswd->text(), QString());
        d.EdtSmtpPasswd->setText(QStringLiteral("new"));
        d.BtnOk->click();
    });
    QCOMPARE(zel::ReadSmtpPassword(s.Main().Credentials, "smtp.x.jp", "me@x.jp"),
             std::string("new"));
}

int main(int argc, char** argv) {
    // The application object is created before the test object and any widget.
    zel::ui::ZelApplication app(argc, argv);
    // The substitutions are installed before qExec runs, so every dialog the tests build is laid
    // out with them in place.
    zel::ui::InstallFontSubstitutions();
    FrmSmtpTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "frmsmtp_test.moc"
