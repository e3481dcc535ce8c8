// The font dialog "文字" and the commands that open it: the main window's folder tree, mail
// list and body pane, and the condition editor's text. The sample starts from the pane;
// Ok gives the pane the sample's font and colours at once and puts its font string into
// Settings; Cancel leaves both as they were. The desktop's font and colour dialogs are
// answered through the dialog's seams.

#include "ui/settings/frmfont.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFontDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <memory>

#include "../support/message_log.h"
#include "../support/program_session.h"
#include "../support/test_text.h"
#include "core/qtext.h"
#include "core/settings/settings.h"
#include "ui/main/startup.h"
#include "ui/settings/frmmemo.h"
#include "ui/shared/fonts.h"
#include "ui/shared/panefont.h"
#include "ui/shared/zelcolor.h"

namespace {

using Lines = std::vector<std::string>;
using zel::S;
using zeltest::Sjis;

class Session : public zeltest::ProgramSession {
  public:
    explicit Session(const Lines& iniLines) { Start(iniLines); }
    TFrmMemo& Memo() { return *Program().FrmMemo; }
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

// The desktop's dialogs answer with these values (OK), or are cancelled.
void Answer(TFrmFont& d, const QFont& font, zel::ui::ZelColor color, zel::ui::ZelColor back) {
    d.ChooseFont = [font, color](QWidget*, QFont& f, std::int32_t& c) {
        f = font;
        c = color;
        return true;
    };
    d.ChooseColor = [back](QWidget*, std::int32_t& c) {
        c = back;
        return true;
    };
}
void CancelBoth(TFrmFont& d) {
    d.ChooseFont = [](QWidget*, QFont& f, std::int32_t& c) {
        f = QFont(QStringLiteral("Nothing"), 30);
        c = 0x123456;
        return false;
    };
    d.ChooseColor = [](QWidget*, std::int32_t& c) {
        c = 0x654321;
        return false;
    };
}

QFont Mincho14Bold() {
    QFont f(QStringLiteral("ＭＳ 明朝"));
    f.setPointSize(14);
    f.setBold(true);
    return f;
}

const std::string kGothic = Sjis(u"ＭＳ ゴシック");
// The font strings zel.ini starts with: system colours for text and background.
const std::string kStart = "128|-2147483640|-16|" + kGothic + "|12|-2147483643";
// After 明朝 14 point in red on yellow.
const std::string kChosen = "128|255|-19|" + Sjis(u"ＭＳ 明朝") + "|14|65535";

QWidget* Pane(TFrmZel& w, const QString& name) {
    if (name == QLatin1String("TreeView1")) return w.TreeView1;
    if (name == QLatin1String("DBGrid1")) return w.DBGrid1;
    return w.DBMemo1;
}

QAction* Command(TFrmZel& w, const QString& name) {
    if (name == QLatin1String("TreeView1")) return w.popTreeFont;
    if (name == QLatin1String("DBGrid1")) return w.popGridFont;
    return w.popMemoFont;
}

}  // namespace

class FrmFontTest : public QObject {
    Q_OBJECT
  private slots:
    void dialogIsCreatedWithItsControls();
    void okAppliesToThePaneAndSettings_data();
    void okAppliesToThePaneAndSettings();
    void cancelChangesNothing();
    void cancelledDesktopDialogsLeaveTheSample();
    void backgroundAloneKeepsTheSystemTextColour();
    void conditionEditorText();
    void desktopFontDialogGivesFontAndColour();
};

void FrmFontTest::dialogIsCreatedWithItsControls() {
    Session s({"Caption=zel"});
    QVERIFY(::FrmFont != nullptr);
    TFrmFont& d = *::FrmFont;
    QCOMPARE(d.parent(), static_cast<QObject*>(&s.Main()));
    QCOMPARE(d.windowTitle(), QStringLiteral("文字"));
    QVERIFY(!d.isVisible());
    QCOMPARE(d.Edit1->text(), QStringLiteral("あいう"));
    QCOMPARE(d.ButFont->text(), QStringLiteral("文字(&F)"));
    QCOMPARE(d.ButBack->text(), QStringLiteral("背景色(&B)"));
    QCOMPARE(d.ButOk->text(), QStringLiteral("&Ok"));
    QCOMPARE(d.ButCancel->text(), QStringLiteral("&Cancel"));
    TFrmZel& w = s.Main();
    for (auto [action, caption] :
         {std::pair<QAction*, QString>{w.popTreeFont, QStringLiteral("文字と色")},
          {w.popGridFont, QStringLiteral("文字と色")},
          {w.popMemoFont, QStringLiteral("文字と色(&F)")},
          {s.Memo().popColor, QStringLiteral("文字と色")}}) {
        QCOMPARE(action->text(), caption);
        QVERIFY(action->isEnabled());
    }
}

void FrmFontTest::okAppliesToThePaneAndSettings_data() {
    QTest::addColumn<QString>("pane");
    QTest::addColumn<QString>("key");
    QTest::newRow("tree") << QStringLiteral("TreeView1") << QStringLiteral("TreeFont");
    QTest::newRow("list") << QStringLiteral("DBGrid1") << QStringLiteral("DBMailGridFont");
    QTest::newRow("body") << QStringLiteral("DBMemo1") << QStringLiteral("DBMemoFont");
}

void FrmFontTest::okAppliesToThePaneAndSettings() {
    QFETCH(QString, pane);
    QFETCH(QString, key);
    const Lines keys = {"TreeFont", "DBMailGridFont", "DBMemoFont"};
    Lines ini = {"Caption=zel"};
    for (const std::string& k : keys) ini.push_back(k + "=" + kStart);
    Session s(ini);
    TFrmZel& w = s.Main();
    QWidget* target = Pane(w, pane);
    // The sample shows the pane's own look, different from the other panes'.
    zel::ui::ApplyFontSpec(target, {128, 0x008000, -15, "Sample", 11, 0xC0C0C0});
    TFrmFont& d = *::FrmFont;
    Answer(d, Mincho14Bold(), 0x0000FF, 0x00FFFF);
    WhileOpen(&d, [&] {
        QCOMPARE(d.Edit1->font().family(), QStringLiteral("Sample"));
        QCOMPARE(d.Edit1->font().pointSize(), 11);
        QCOMPARE(d.Edit1->palette().color(QPalette::Base), QColor(192, 192, 192));
        QCOMPARE(d.Edit1->palette().color(QPalette::Text), QColor(0, 128, 0));
        QTest::mouseClick(d.ButFont, Qt::LeftButton);
        QTest::mouseClick(d.ButBack, Qt::LeftButton);
        QCOMPARE(d.Edit1->font().family(), QStringLiteral("ＭＳ 明朝"));
        QVERIFY(d.Edit1->font().bold());
        QCOMPARE(d.Edit1->palette().color(QPalette::Base), QColor(255, 255, 0));
        QCOMPARE(d.Edit1->palette().color(QPalette::Text), QColor(255, 0, 0));
        // Nothing reaches the pane before Ok.
        QCOMPARE(target->font().family(), QStringLiteral("Sample"));
        QTest::mouseClick(d.ButOk, Qt::LeftButton);
    });
    Command(w, pane)->trigger();

    QCOMPARE(target->font().family(), QStringLiteral("ＭＳ 明朝"));
    QCOMPARE(target->font().pointSize(), 14);
    QVERIFY(target->font().bold());
    QCOMPARE(target->palette().color(QPalette::Base), QColor(255, 255, 0));
    QCOMPARE(target->palette().color(QPalette::Text), QColor(255, 0, 0));
    for (const std::string& k : keys) QCOMPARE(w.Settings.Get(k), k == S(key) ? kChosen : kStart);
    // The other panes keep their fonts.
    for (QWidget* other : std::vector<QWidget*>{w.TreeView1, w.DBGrid1, w.DBMemo1})
        if (other != target) QCOMPARE(other->font().family(), QStringLiteral("ＭＳ ゴシック"));
    // What SaveSettings writes at the end is the same string.
    w.SaveSettings();
    QCOMPARE(zel::Settings::ReadFile(s.Folder() + "zel.ini").Get(S(key)), kChosen);
}

void FrmFontTest::cancelChangesNothing() {
    Session s({"Caption=zel", "DBMailGridFont=" + kStart});
    TFrmZel& w = s.Main();
    const Lines before = w.Settings.Lines();
    const QFont font = w.DBGrid1->font();
    const QPalette palette = w.DBGrid1->palette();
    TFrmFont& d = *::FrmFont;
    Answer(d, Mincho14Bold(), 0x0000FF, 0x00FFFF);
    WhileOpen(&d, [&] {
        QTest::mouseClick(d.ButFont, Qt::LeftButton);
        QTest::mouseClick(d.ButBack, Qt::LeftButton);
        QTest::mouseClick(d.ButCancel, Qt::LeftButton);
    });
    w.popGridFont->trigger();
    QCOMPARE(w.Settings.Lines(), before);
    QCOMPARE(w.DBGrid1->font(), font);
    QCOMPARE(w.DBGrid1->palette().color(QPalette::Base), palette.color(QPalette::Base));
    QCOMPARE(zel::ui::PaneFontSpec(w.DBGrid1), zel::ParseFontString(kStart));
    // The next opening starts from the pane again, not from the cancelled sample.
    WhileOpen(&d, [&] { QCOMPARE(d.Edit1->font().family(), QStringLiteral("ＭＳ ゴシック")); });
    w.popGridFont->trigger();
}

void FrmFontTest::cancelledDesktopDialogsLeaveTheSample() {
    Session s({"Caption=zel", "TreeFont=" + kStart});
    TFrmZel& w = s.Main();
    TFrmFont& d = *::FrmFont;
    CancelBoth(d);
    WhileOpen(&d, [&] {
        QTest::mouseClick(d.ButFont, Qt::LeftButton);
        QTest::mouseClick(d.ButBack, Qt::LeftButton);
        QCOMPARE(d.SampleSpec(), zel::ParseFontString(kStart));
        QTest::mouseClick(d.ButOk, Qt::LeftButton);
    });
    w.popTreeFont->trigger();
    QCOMPARE(w.Settings.Get("TreeFont"), kStart);
}

void FrmFontTest::backgroundAloneKeepsTheSystemTextColour() {
    Session s({"Caption=zel", "DBMemoFont=" + kStart});
    TFrmZel& w = s.Main();
    TFrmFont& d = *::FrmFont;
    Answer(d, QFont(), 0, 0xFFEEDD);
    WhileOpen(&d, [&] {
        QTest::mouseClick(d.ButBack, Qt::LeftButton);
        QTest::mouseClick(d.ButOk, Qt::LeftButton);
    });
    w.popMemoFont->trigger();
    QCOMPARE(w.Settings.Get("DBMemoFont"),
             "128|-2147483640|-16|" + kGothic + "|12|" + std::to_string(0xFFEEDD));
    QCOMPARE(w.DBMemo1->palette().color(QPalette::Base), QColor(0xDD, 0xEE, 0xFF));
}

void FrmFontTest::conditionEditorText() {
    Session s({"Caption=zel"});
    TFrmMemo& m = s.Memo();
    TFrmZel& w = s.Main();
    m.show();
    TFrmFont& d = *::FrmFont;
    Answer(d, Mincho14Bold(), 0x0000FF, 0x00FFFF);
    WhileOpen(&d, [&] {
        // Above the condition editor, which stays on top, and starting from its text.
        QCOMPARE(d.parentWidget(), static_cast<QWidget*>(&m));
        QCOMPARE(d.Edit1->font().family(), QStringLiteral("Terminal"));
        QCOMPARE(d.Edit1->font().pixelSize(), 13);
        QTest::mouseClick(d.ButFont, Qt::LeftButton);
        QTest::mouseClick(d.ButBack, Qt::LeftButton);
        QTest::mouseClick(d.ButOk, Qt::LeftButton);
    });
    m.popColor->trigger();
    QCOMPARE(d.parentWidget(), static_cast<QWidget*>(&w));
    QCOMPARE(m.Memo1->font().family(), QStringLiteral("ＭＳ 明朝"));
    QCOMPARE(m.Memo1->palette().color(QPalette::Base), QColor(255, 255, 0));
    QCOMPARE(w.Settings.Get("FrmMemoFont"), kChosen);
    // The main window's panes are not the condition editor's.
    QCOMPARE(w.Settings.Get("DBMemoFont"), std::string());
    QVERIFY(w.DBMemo1->font().family() != QStringLiteral("ＭＳ 明朝"));
    w.SaveSettings();
    QCOMPARE(zel::Settings::ReadFile(s.Folder() + "zel.ini").Get("FrmMemoFont"), kChosen);

    // Cancel leaves the text area and the setting.
    WhileOpen(&d, [&] {
        QTest::mouseClick(d.ButBack, Qt::LeftButton);
        QTest::mouseClick(d.ButCancel, Qt::LeftButton);
    });
    Answer(d, QFont(), 0, 0x000000);
    m.popColor->trigger();
    QCOMPARE(m.Memo1->palette().color(QPalette::Base), QColor(255, 255, 0));
    QCOMPARE(w.Settings.Get("FrmMemoFont"), kChosen);
}

// The desktop's font dialog with the colour list beside it, answered as a user would.
void FrmFontTest::desktopFontDialogGivesFontAndColour() {
    zel::ui::InstallFontSubstitutions();
    QWidget owner;
    const auto answer = [](std::function<void(QDialog&)> act) {
        QTimer::singleShot(0, [act = std::move(act)] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(top);
                    d && d->isVisible() && d->windowTitle() == QStringLiteral("フォント"))
                    act(*d);
        });
    };
    const QFont gothic = zel::ui::PGothicFont(12);
    {
        // OK untouched: the font keeps its stored face name, the colour stays a system one.
        QFont font = gothic;
        std::int32_t color = zel::ui::kClWindowText;
        answer([](QDialog& d) {
            auto* colors = d.findChild<QComboBox*>(QStringLiteral("CmbColor"));
            QVERIFY(colors != nullptr);
            QCOMPARE(colors->currentData().toInt(), zel::ui::kClWindowText);
            QCOMPARE(colors->count(), 17);
            d.accept();
        });
        QVERIFY(zel::ui::DesktopFontDialog(&owner, font, color));
        QCOMPARE(font.family(), QStringLiteral("ＭＳ Ｐゴシック"));
        QCOMPARE(color, zel::ui::kClWindowText);
    }
    {
        // A size and a colour chosen.
        QFont font = gothic;
        std::int32_t color = 0x0000FF;
        answer([](QDialog& d) {
            auto* fonts = d.findChild<QFontDialog*>();
            auto* colors = d.findChild<QComboBox*>(QStringLiteral("CmbColor"));
            QCOMPARE(colors->count(), 16);  // red is on the list
            QFont big = fonts->currentFont();
            big.setPointSize(20);
            fonts->setCurrentFont(big);
            colors->setCurrentIndex(colors->findData(0xFF0000));
            d.accept();
        });
        QVERIFY(zel::ui::DesktopFontDialog(&owner, font, color));
        QCOMPARE(font.pointSize(), 20);
        QCOMPARE(color, 0xFF0000);
    }
    {
        QFont font = gothic;
        std::int32_t color = 0x0000FF;
        answer([](QDialog& d) { d.reject(); });
        QVERIFY(!zel::ui::DesktopFontDialog(&owner, font, color));
        QCOMPARE(font, gothic);
        QCOMPARE(color, 0x0000FF);
    }
}

QTEST_MAIN(FrmFontTest)
#include "frmfont_test.moc"
