// The boilerplate dialog (choosing a letter, applying, the confirmation, the memo's byte
// limit, closing), the editor's boilerplate menu, and the template fields' prompts through
// FrmInput. Message boxes are answered through the seam.

#include "ui/editor/frmteikei.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <memory>

#include "../core/store_fixture.h"
#include "../support/message_log.h"
#include "../support/need_store.h"
#include "../support/program_session.h"
#include "../support/test_text.h"
#include "core/qtext.h"
#include "core/settings/settings.h"
#include "core/store/tdm1.h"
#include "core/texts.h"
#include "core/zelerror.h"
#include "ui/editor/frmmeg1.h"
#include "ui/editor/templatefields.h"
#include "ui/main/frminput.h"
#include "ui/main/startup.h"
#include "ui/shared/errors.h"
#include "ui/shared/fonts.h"

namespace {

using Lines = std::vector<std::string>;
using zel::Q;
using zel::S;
using zeltest::Sjis;

// Builds settings in memory from the given lines, with no file behind them.
zel::Settings WithLines(const Lines& lines) {
    zel::Settings s;
    s.Lines() = lines;
    return s;
}

// Each action becomes its text, a bar, then its shortcut in portable text such as "Alt+Shift+Q",
// so one list compare checks captions, shortcuts and order together.
QStringList MenuItems(const QMenu& menu) {
    QStringList items;
    for (QAction* a : menu.actions())
        items << a->text() + QLatin1Char('|') + a->shortcut().toString(QKeySequence::PortableText);
    return items;
}

// Answers each prompt FrmInput shows: checks it opened empty, types the answer and closes it
// by its frame (the typed text counts all the same). Keeps the captions asked.
class PromptAnswers : public QObject {
  public:
    // The filter is installed on the dialog at once, so this object must outlive every prompt.
    // Answers are used front first.
    explicit PromptAnswers(TFrmInput& input, QStringList answers)
        : input_(input), answers_(std::move(answers)) {
        input_.installEventFilter(this);
    }
    QStringList captions;
    QStringList startTexts;

  protected:
    // On Show, the answer is not typed at once: the zero-delay timer fires after the dialog's
    // modal loop has started. It then records the title and the starting text, types the next
    // answer (empty once none are left) and closes the dialog. Returning false lets the Show event
    // still reach the dialog.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show)
            QTimer::singleShot(0, &input_, [this] {
                captions << input_.windowTitle();
                startTexts << input_.Edit1->text();
                input_.Edit1->setText(answers_.isEmpty() ? QString() : answers_.takeFirst());
                input_.close();
            });
        return false;
    }

  private:
    TFrmInput& input_;
    QStringList answers_;
};

}  // namespace

class FrmTeikeiTest : public QObject {
    Q_OBJECT
  private slots:
    void dialogIsCreatedWithItsControls();
    void choosingALetterShowsItsLines();
    void applyStoresTheLetterAndConfirms();
    void memoTakesAtMost256Bytes();
    void closeEndsTheDialog();
    void programCreatesTheDialogOverItsSettings();
    void menuOffersEveryTextInFileOrder();
    void editorOpensTheDialogOverItselfAndFillsItsMenu();
    void promptsAreAskedThroughTheInputDialog();
    void aPromptInsideAnExpressionIsAskedAndLooked();
};

// The dialog is built directly on empty settings, without a program around it.
void FrmTeikeiTest::dialogIsCreatedWithItsControls() {
    zel::Settings s;
    TFrmTeikei d(s);
    QCOMPARE(d.windowTitle(), QStringLiteral("定型文"));
    QCOMPARE(d.minimumSize(), d.maximumSize());
    // The 26 items run from A to Z; none is chosen at first, and the combo is not editable, so
    // only these letters can be picked.
    QCOMPARE(d.ComboBox1->count(), 26);
    QCOMPARE(d.ComboBox1->itemText(0), QStringLiteral("A"));
    QCOMPARE(d.ComboBox1->itemText(25), QStringLiteral("Z"));
    QCOMPARE(d.ComboBox1->currentIndex(), -1);
    QVERIFY(!d.ComboBox1->isEditable());
    QCOMPARE(d.Button3->text(), QStringLiteral("適用(&A)"));
    QCOMPARE(d.Button1->text(), QStringLiteral("&Close"));
    QCOMPARE(d.Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(d.Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(d.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // Label1 has no member checked here; only its existence is checked, by object name.
    QVERIFY(d.findChild<QWidget*>(QStringLiteral("Label1")));
}

void FrmTeikeiTest::choosingALetterShowsItsLines() {
    // Sjis gives the stored form of the non-ASCII text. Each bar stands for a line break, so
    // "first||" plus the third line shows as three lines with an empty second one.
    zel::Settings s = WithLines({"KeyAltB=first||" + Sjis(u"三行目"), "KeyAltD=one"});
    TFrmTeikei d(s);
    const struct {
        int index;
        QString memo;
    } cases[] = {
        {1, QStringLiteral("first\n\n三行目")},
        {2, QString()},  // C has no text: the memo is emptied
        {3, QStringLiteral("one")},
    };
    for (const auto& c : cases) {
        // The memo is filled first, so a letter without text must clear it rather than leave the
        // old text in place.
        d.Memo1->setPlainText(QStringLiteral("left over"));
        d.ComboBox1->setCurrentIndex(c.index);
        QCOMPARE(d.Memo1->toPlainText(), c.memo);
    }
}

void FrmTeikeiTest::applyStoresTheLetterAndConfirms() {
    zeltest::MessageLog log;
    zel::Settings s = WithLines({"KeyAltB=old", "Caption=zel"});
    TFrmTeikei d(s);

    // Without a letter nothing happens.
    d.Memo1->setPlainText(QStringLiteral("text"));
    // With no letter chosen, Apply neither changes the settings nor shows a message.
    QTest::mouseClick(d.Button3, Qt::LeftButton);
    QVERIFY(log.shown.empty());
    QCOMPARE(s.Lines(), (Lines{"KeyAltB=old", "Caption=zel"}));

    // Each case runs on the settings left by the one before. B is changed where it stands, ahead
    // of Caption. Z is absent, so it is appended. Emptying B deletes its line. Line breaks are
    // stored as bars, so "x\n\ny" becomes "x||y". The trailing break of "z\n" is not stored, while
    // the confirmation shows the shortcut name, a line break and the memo as typed.
    const struct {
        const char* what;
        int index;
        QString memo;
        Lines lines;
        std::string message;
    } cases[] = {
        {"changed in place",
         1,
         QStringLiteral("x\n\ny"),
         {"KeyAltB=x||y", "Caption=zel"},
         "Shift+Alt+B\nx\n\ny"},
        {"added at the end",
         25,
         QStringLiteral("z\n"),
         {"KeyAltB=x||y", "Caption=zel", "KeyAltZ=z"},
         "Shift+Alt+Z\nz\n"},
        {"removed when empty", 1, QString(), {"Caption=zel", "KeyAltZ=z"}, "Shift+Alt+B\n"},
    };
    for (const auto& c : cases) {
        log.shown.clear();
        d.ComboBox1->setCurrentIndex(c.index);
        d.Memo1->setPlainText(c.memo);
        QTest::mouseClick(d.Button3, Qt::LeftButton);
        QCOMPARE(s.Lines(), c.lines);
        QCOMPARE(log.shown.size(), std::size_t(1));
        QCOMPARE(log.shown[0].caption, std::string(zel::text::kBoilerplateAssignedCaption));
        QCOMPARE(log.shown[0].text, c.message);
    }
}

void FrmTeikeiTest::memoTakesAtMost256Bytes() {
    // A stored text of 300 bytes, longer than the memo accepts, to be loaded at the end.
    zel::Settings s = WithLines({"KeyAltA=" + std::string(300, 'a')});
    TFrmTeikei d(s);
    // Key clicks need an active, focused memo.
    d.show();
    QApplication::setActiveWindow(&d);
    QVERIFY(QTest::qWaitForWindowActive(&d));
    d.Memo1->setFocus();

    // Typing stops at 256 bytes.
    QTest::keyClicks(d.Memo1, QString(300, QLatin1Char('x')));
    // Of 300 typed bytes, only the first 256 are kept.
    QCOMPARE(d.Memo1->toPlainText(), QString(256, QLatin1Char('x')));

    // A paste keeps the head that fits; a double-byte character and a line break (CR LF)
    // count two bytes each.
    const QString xs(251, QLatin1Char('x'));
    // 251 bytes, then "あい\nう" pasted at the start. The two double-byte characters bring the total
    // to 255, and the line break would make 257, so the paste stops after them. In the second
    // paste, 250 bytes plus "a" and the line break make 253, "bcd" reaches 256 and "e" is dropped.
    d.Memo1->setPlainText(xs);
    d.Memo1->moveCursor(QTextCursor::Start);
    d.Memo1->insertPlainText(QStringLiteral("あい\nう"));
    QCOMPARE(d.Memo1->toPlainText(), QStringLiteral("あい") + xs);
    d.Memo1->setPlainText(xs.left(250));
    d.Memo1->moveCursor(QTextCursor::End);
    d.Memo1->insertPlainText(QStringLiteral("a\nbcde"));
    QCOMPARE(d.Memo1->toPlainText(), xs.left(250) + QStringLiteral("a\nbcd"));

    // A longer stored text is shown whole.
    d.ComboBox1->setCurrentIndex(0);
    // Choosing A loads all 300 bytes, so the limit applies to typing and pasting, not to loading a
    // stored text.
    QCOMPARE(d.Memo1->toPlainText().size(), 300);
}

void FrmTeikeiTest::closeEndsTheDialog() {
    // An owner is given so the dialog opens as a child window over it.
    QWidget owner;
    owner.setGeometry(100, 100, 600, 400);
    zel::Settings s;
    TFrmTeikei d(s, &owner);
    bool modal = false;
    // The timer fires inside ShowModal's loop. The reject fallback keeps a failing click from
    // leaving the test blocked.
    QTimer::singleShot(0, &d, [&] {
        modal = d.isModal() && d.isVisible();
        QTest::mouseClick(d.Button1, Qt::LeftButton);
        if (d.isVisible()) d.reject();  // never leave the test waiting
    });
    // Close ends the dialog as accepted, not rejected.
    QCOMPARE(d.ShowModal(), int(QDialog::Accepted));
    QVERIFY(modal);
    QVERIFY(!d.isVisible());
}

void FrmTeikeiTest::programCreatesTheDialogOverItsSettings() {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    // The settings file is written before the program starts, so the program reads it on startup.
    WithLines({"Caption=zel"}).WriteFile(folder + "zel.ini");
    zeltest::MessageLog log;
    auto program = zel::ui::CreateProgram(folder);
    // CreateProgram sets the global dialog pointer and parents the dialog to the main window.
    QVERIFY(::FrmTeikei);
    QCOMPARE(::FrmTeikei->parentWidget(), static_cast<QWidget*>(program->FrmZel.get()));
    ::FrmTeikei->ComboBox1->setCurrentIndex(2);
    ::FrmTeikei->Memo1->setPlainText(QStringLiteral("c"));
    ::FrmTeikei->Button3Click();
    // Applying through the global dialog writes into the main window's settings, which the dialog
    // was created over.
    QCOMPARE(program->FrmZel->Settings.Get("KeyAltC"), std::string("c"));
    // Destroying the program must also clear the global pointer, so nothing keeps pointing at the
    // destroyed dialog.
    program.reset();
    QVERIFY(!::FrmTeikei);
}

void FrmTeikeiTest::menuOffersEveryTextInFileOrder() {
    QMenu menu;
    // A stale item is added first, so building the menu must clear what was there.
    menu.addAction(QStringLiteral("stale"));
    std::vector<char> inserted;
    const auto insert = [&](char letter) { inserted.push_back(letter); };
    // Items keep file order: Q, C, A, then 7. The Caption line and the two-character key KeyAltXY
    // give no item. Each item shows only the text's first line, so "|empty first line" gets an
    // empty caption.
    const zel::Settings s = WithLines({"KeyAltQ=" + Sjis(u"よろしく") + "|second", "Caption=zel",
                                       "KeyAltC=|empty first line", "KeyAltA=whole",
                                       "KeyAlt7=digit", "KeyAltXY=passed over"});
    BuildBoilerplateMenu(menu, s, insert);
    QCOMPARE(
        MenuItems(menu),
        (QStringList{QStringLiteral("よろしく|Alt+Shift+Q"), QStringLiteral("|Alt+Shift+C"),
                     QStringLiteral("whole|Alt+Shift+A"), QStringLiteral("digit|Alt+Shift+7")}));
    // Triggering passes each item's letter to the callback, in menu order.
    for (QAction* a : menu.actions()) a->trigger();
    QCOMPARE(inserted, (std::vector<char>{'Q', 'C', 'A', '7'}));

    // Built again after the dialog removed a letter: the old items are gone.
    BuildBoilerplateMenu(menu, WithLines({"KeyAltA=whole"}), insert);
    // Rebuilding from new settings drops every item the old settings produced.
    QCOMPARE(MenuItems(menu), QStringList{QStringLiteral("whole|Alt+Shift+A")});
    // Empty settings leave the menu without any action.
    BuildBoilerplateMenu(menu, zel::Settings(), insert);
    QVERIFY(menu.actions().isEmpty());

    // An error of the insertion is shown, not thrown out of the menu.
    zeltest::MessageLog log;
    // The callback throws; the trigger must catch the error and show it once under the error
    // caption instead of letting it escape the menu.
    BuildBoilerplateMenu(menu, s, [](char) { throw zel::ZelError("boom"); });
    menu.actions().first()->trigger();
    QCOMPARE(log.WithCaption(zel::text::kErrorCaption).size(), std::size_t(1));
}

void FrmTeikeiTest::editorOpensTheDialogOverItselfAndFillsItsMenu() {
    // The test is skipped when no store is available.
    ZEL_NEED_STORE();
    zeltest::ProgramSession s(zeltest::ProgramSession::kStore);
    s.Start({"Caption=zel"});
    TFrmMeg1& e = *::FrmMeg1;
    s.Main().show();
    e.show();
    QVERIFY(QTest::qWaitForWindowExposed(&e));
    // The editor's menu starts empty, before the dialog has run.
    QVERIFY(e.mnTeikei->actions().isEmpty());
    TFrmTeikei& d = *::FrmTeikei;
    QWidget* shownOver = nullptr;
    QWindow* transient = nullptr;
    // The timer fires inside the modal loop that the editor's action opens. It records the parent
    // and the window's transient parent while the dialog is open, then applies a text to A and
    // closes.
    QTimer::singleShot(0, &d, [&] {
        shownOver = d.parentWidget();
        transient = d.windowHandle() ? d.windowHandle()->transientParent() : nullptr;
        d.ComboBox1->setCurrentIndex(0);
        d.Memo1->setPlainText(QStringLiteral("よろしく"));
        QTest::mouseClick(d.Button3, Qt::LeftButton);
        QTest::mouseClick(d.Button1, Qt::LeftButton);
        if (d.isVisible()) d.reject();  // never leave the test waiting
    });
    // trigger() returns only after the dialog's modal loop has ended.
    e.TeikeiSetting1->trigger();
    // Over the editor, not over the main window, while it was open; the main window's again.
    QCOMPARE(shownOver, static_cast<QWidget*>(&e));
    QCOMPARE(transient, e.windowHandle());
    // After closing, the dialog belongs to the main window again.
    QCOMPARE(d.parentWidget(), static_cast<QWidget*>(&s.Main()));
    // The editor's menu is rebuilt after the dialog closes and shows the A text just applied.
    QCOMPARE(MenuItems(*e.mnTeikei), QStringList{QStringLiteral("よろしく|Alt+Shift+A")});
}

void FrmTeikeiTest::promptsAreAskedThroughTheInputDialog() {
    // The global input dialog points at this local dialog for the test and is set back to null at
    // the end.
    TFrmInput input;
    ::FrmInput = &input;
    // Text is left in the edit, so the empty starting texts show that each prompt clears it.
    input.Edit1->setText(QStringLiteral("left over"));
    // The second answer is itself a field marker, to check that an answer is inserted as typed and
    // not expanded again.
    PromptAnswers answers(input, {QStringLiteral("太郎"), QStringLiteral("<#=x#>")});
    zeltest::MessageLog log;
    // A data module with no database, so any complete expression fails.
    zel::TDM1 dm;  // no store: no expression is run

    // The field named 名前 appears twice but is asked once, and its answer fills both places. b is
    // asked next and receives "<#=x#>" verbatim. "<#1+1" has no closing marker, so it stays as it
    // is and one error message is shown.
    std::string text = "<#=" + Sjis(u"名前") + "#> <#=" + Sjis(u"名前") + "#> <#=b#> <#1+1";
    zel::ExpandTemplateFields(dm, text, nullptr);
    QCOMPARE(answers.captions, (QStringList{QStringLiteral("名前"), QStringLiteral("b")}));
    QCOMPARE(answers.startTexts, (QStringList{QString(), QString()}));
    QCOMPARE(Q(text), QStringLiteral("太郎 太郎 <#=x#> <#1+1"));
    QCOMPARE(log.shown.size(), std::size_t(1));
    QCOMPARE(log.shown[0].caption, std::string(zel::text::kErrorCaption));
    QCOMPARE(log.shown[0].text, std::string(zel::text::kUnmatchedFieldMarker));

    // An expression that cannot run reaches the caller.
    std::string expression = "<#1+1#>";
    // A complete expression that cannot run throws to the caller instead of being shown.
    QVERIFY_THROWS_EXCEPTION(zel::ZelError, zel::ExpandTemplateFields(dm, expression, nullptr));
    ::FrmInput = nullptr;
}

void FrmTeikeiTest::aPromptInsideAnExpressionIsAskedAndLooked() {
    ZEL_NEED_STORE();
    zeltest::TestDatabase db;
    // An empty result from the init script means it ran without errors.
    QVERIFY(db.RunInitScript().empty());
    zel::TDM1 dm;
    dm.ConnectDatabase(db.Params());
    // The prompt dialog is set the same way as in the previous test.
    TFrmInput input;
    ::FrmInput = &input;
    PromptAnswers answers(input, {QStringLiteral("未読")});
    // Both queries contain the same field s. It is asked once, and its answer is put into each
    // query before the query runs.
    std::string text =
        "<#count(*) from state where name='<#=s#>'#>:<#s_id from state where "
        "name='<#=s#>'#>";
    // Each expression is replaced by its query's result, so the two results joined by the colon
    // give "1:1".
    zel::ExpandTemplateFields(dm, text, nullptr);
    QCOMPARE(answers.captions, QStringList{QStringLiteral("s")});
    QCOMPARE(text, std::string("1:1"));
    ::FrmInput = nullptr;
}

int main(int argc, char** argv) {
    zel::ui::ZelApplication app(argc, argv);
    // The font substitutions are in place before any test builds a dialog.
    zel::ui::InstallFontSubstitutions();
    FrmTeikeiTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "frmteikei_test.moc"
