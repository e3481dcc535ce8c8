// The address book and its entry dialog: layout, menus and saved layout; folder commands with
// drag and drop; cut and paste of entries; awkward text through the dialog and the list; the
// dialog's rules; picking; the incremental filter; the column editor and the font commands.
// Message boxes are answered through the seam; the cases that need a store use the private
// MariaDB and skip without ZEL_TEST_DB_SOCKET.

#include "ui/address/frmaddress.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <memory>

#include "../core/store_fixture.h"
#include "../support/message_log.h"
#include "../support/need_store.h"
#include "../support/program_session.h"
#include "../support/test_text.h"
#include "core/address/address_list_model.h"
#include "core/qtext.h"
#include "core/settings/settings.h"
#include "core/store/sqltext.h"
#include "core/texts.h"
#include "ui/address/frminputad.h"
#include "ui/main/foldertree.h"
#include "ui/main/startup.h"
#include "ui/settings/frmcoledit.h"
#include "ui/settings/frmfont.h"
#include "ui/shared/errors.h"
#include "ui/shared/fonts.h"
#include "ui/shared/panefont.h"

namespace {

using Lines = std::vector<std::string>;
using zel::AddressField;
using zel::Q;
using zel::S;
using zeltest::Sjis;

// A program over zel.ini holding iniLines, with a fresh store when withStore is set.
class Session : public zeltest::ProgramSession {
  public:
    // iniLines is taken by value, so adding the default columns changes only this copy. A Settings
    // object parses the lines so that Get can find ColAddress. For {"Caption=zel"}, Start receives
    // three lines: the caption, the five default fields and their five widths.
    explicit Session(Lines iniLines, bool withStore = false)
        : ProgramSession(withStore ? kStore : kNothing) {
        // The columns a first start writes, unless the case brings its own.
        zel::Settings given;
        given.Lines() = iniLines;
        // Only a missing or empty ColAddress adds the defaults. A case that gives ColAddress
        // without ColAddressSize gets no widths added.
        if (given.Get("ColAddress").empty())
            iniLines.insert(iniLines.end(), {"ColAddress=name|email|tel|company|belong",
                                             "ColAddressSize=59|141|82|53|64"});
        Start(iniLines);
    }

    // Dereferences the global book window, so it is usable only after Start has created it.
    TFrmAddress& Book() { return *::FrmAddress; }

    // The SQL is built by concatenation: the ids go in as numbers and only the name passes through
    // SqlChar. Ids are explicit so that a case can set any tree shape, including a parent that
    // does not exist or one inserted after its child.
    void AddFolder(long long id, long long parent, const std::string& name) {
        Dm().ExecSql("insert into ad_dir (d_id,p_id,name) values (" + std::to_string(id) + "," +
                     std::to_string(parent) + "," + zel::SqlChar(name) + ")");
    }
    // Only name, email and kana are filled; every other field stays as AddressEntry leaves it.
    // Returns the id InsertAddress gives back.
    std::int64_t AddEntry(long long folder, const std::string& name, const std::string& email,
                          const std::string& kana = "") {
        zel::AddressEntry e;
        e.Get(AddressField::Name) = name;
        e.Get(AddressField::Email) = email;
        e.Get(AddressField::Kana) = kana;
        return zel::InsertAddress(Dm(), folder, e);
    }
    // Walks every item at every depth and returns the first whose folder id matches, or nullptr.
    // Callers such as the drag-and-drop checks pass the result on unchecked.
    QTreeWidgetItem* Item(long long id) {
        for (QTreeWidgetItemIterator it(Book().TreeView1); *it; ++it)
            if (zel::ui::FolderIdOf(*it) == id) return *it;
        return nullptr;
    }
    // QVERIFY returns only from this helper. A missing folder records a failure, but the calling
    // case goes on without a selection change.
    void SelectFolder(long long id) {
        QTreeWidgetItem* item = Item(id);
        QVERIFY(item != nullptr);
        Book().TreeView1->setCurrentItem(item);
    }
    // The tree as "id(children),id", top level first.
    QString Shape() {
        // The lambda is held in a std::function so that it can call itself. It writes children in
        // tree order: folder 1 holding 2, which holds 3, gives "1(2(3))".
        std::function<QString(QTreeWidgetItem*)> node = [&](QTreeWidgetItem* item) {
            QString s = QString::number(zel::ui::FolderIdOf(item));
            if (item->childCount() == 0) return s;
            QStringList kids;
            for (int i = 0; i < item->childCount(); ++i) kids << node(item->child(i));
            return s + QLatin1Char('(') + kids.join(QLatin1Char(',')) + QLatin1Char(')');
        };
        QStringList top;
        QTreeWidget* t = Book().TreeView1;
        // Top-level nodes are joined by commas, for example "1(2(3)),4,7(6)". A folder the book
        // leaves out of the tree does not appear at all.
        for (int i = 0; i < t->topLevelItemCount(); ++i) top << node(t->topLevelItem(i));
        return top.join(QLatin1Char(','));
    }
    std::string Parents() {
        // Gives every stored parent link as "id:parent" in id order, for example "1:0,2:1".
        // Comparing this single string against a snapshot checks that no link changed.
        return Scalar("select group_concat(d_id,':',p_id order by d_id) from ad_dir");
    }
    // Names of the listed entries, in list order (Shift_JIS).
    Lines Listed() {
        Lines names;
        const zel::AddressListModel& m = *Book().ClientDataSet2;
        // Reads the book's model rather than the grid, so the list order is the model's row order.
        for (int r = 0; r < m.RowCount(); ++r) names.push_back(m.Entry(r).Get(AddressField::Name));
        return names;
    }
    // Clears the selection, then selects each given row as a whole row. An empty vector leaves
    // nothing selected and does not move the current index.
    void SelectRows(const std::vector<int>& rows) {
        QTableView* grid = Book().DBGrid1;
        grid->clearSelection();
        for (int r : rows)
            grid->selectionModel()->select(grid->model()->index(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        if (!rows.empty()) {
            // NoUpdate makes the first given row current without changing the selection built
            // above.
            grid->selectionModel()->setCurrentIndex(grid->model()->index(rows.front(), 0),
                                                    QItemSelectionModel::NoUpdate);
        }
    }
};

// Runs act while the modal dialog is open; closes it with Cancel afterwards if act left it
// open (a failed check must not leave the test waiting).
void WhileOpen(QDialog* dialog, std::function<void()> act) {
    // The zero timer fires only once the event loop runs, which happens inside the modal loop the
    // caller starts next. WhileOpen must therefore be called before the trigger or Pick that opens
    // the dialog. Using the dialog as context drops the call if the dialog is destroyed first.
    QTimer::singleShot(0, dialog, [dialog, act = std::move(act)] {
        QVERIFY(dialog->isVisible());
        act();
        // A dialog that act already closed through OK, Cancel or a pick is left alone.
        if (dialog->isVisible()) dialog->reject();
    });
}

// Types text into an edit key by key, Japanese characters included (QTest::keyClicks takes
// Latin-1 only).
void Type(QWidget* edit, const QString& text) {
    // Each QChar is sent as a click of Key_A carrying that character as its text. The edit inserts
    // the text, so the key code does not matter.
    for (QChar ch : text) QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_A, QString(ch), {});
}

// Separators become "-"; any other action becomes "text|shortcut". An action without a shortcut
// ends in a bare "|", as "ﾙｰﾄに移動|" does.
QStringList MenuItems(QMenu* menu) {
    QStringList items;
    for (QAction* a : menu->actions())
        items << (a->isSeparator() ? QStringLiteral("-")
                                   : a->text() + QLatin1Char('|') +
                                         a->shortcut().toString(QKeySequence::PortableText));
    return items;
}

// An apostrophe, a backslash, a semicolon and the two characters whose trail byte is 0x5C,
// with the field's number: eight bytes for the postal code, which holds no more.
std::string Awkward(std::size_t field) { return Sjis(u"'\\;表ソ") + std::to_string(field % 10); }

}  // namespace

// QTest::qExec runs each private slot below as one case, in the order declared. Each case builds
// its own Session.
class FrmAddressTest : public QObject {
    Q_OBJECT
  private slots:
    void windowMenusAndColumns();
    void geometryAndColumnsAreReadAndSaved();
    void browsingAndPickingShareTheWindow();
    void folderTreeCommands();
    void firstFolderIsMadeAndTheLastListedIsSelectedAgain();
    void newFolderIsNamedInPlace();
    void cutEntriesArePastedIntoAnotherFolder();
    void awkwardTextGoesThroughDialogAndList();
    void entryDialogLimitsAndEmptyName();
    void deleteAsksFirst();
    void keysActOnlyInTheirPane();
    void pickHandsOverTheSelectedEntries();
    void filterNarrowsTheList();
    void columnEditorAndFontsReachTheBook();
};

void FrmAddressTest::windowMenusAndColumns() {
    Session s({"Caption=zel", "ColAddress=name|email", "ColAddressSize=120|200"});
    TFrmAddress& b = s.Book();
    QVERIFY(::FrmInputAd != nullptr);
    // The book is created as a child of the main window and stays hidden until it is asked to
    // show.
    QCOMPARE(b.parent(), static_cast<QObject*>(&s.Main()));
    QCOMPARE(b.windowTitle(), QStringLiteral("ｱﾄﾞﾚｽ帳"));
    QVERIFY(!b.isVisible());
    QCOMPARE(MenuItems(b.PopupMenu1),
             QStringList({QStringLiteral("新規ﾃﾞｨﾚｸﾄﾘ(&N)|"), QStringLiteral("ﾃﾞｨﾚｸﾄﾘ削除(&D)|Del"),
                          QStringLiteral("名前変更(&R)|F2"), QStringLiteral("ﾙｰﾄに移動|"),
                          QStringLiteral("ﾍﾟｰｽﾄ(&V)|Ctrl+V")}));
    QCOMPARE(MenuItems(b.PopupMenu2),
             QStringList({QStringLiteral("新規ｱﾄﾞﾚｽ(&N)|Ctrl+N"), QStringLiteral("編集(&E)|Return"),
                          QStringLiteral("削除(&D)|Del"), QStringLiteral("ｶｯﾄ(&C)|Ctrl+X"),
                          QStringLiteral("ﾍﾟｰｽﾄ(&P)|Ctrl+V"), QStringLiteral("全て選択(&A)|Ctrl+A"),
                          QStringLiteral("-"), QStringLiteral("表示ｶﾗﾑ編集|")}));
    QVERIFY(!b.popPaste->isEnabled());
    QVERIFY(!b.popPaste2->isEnabled());
    QCOMPARE(b.EdtFilter->placeholderText(), QStringLiteral("検索"));

    QHeaderView* header = b.DBGrid1->horizontalHeader();
    // The model's columns come from ColAddress in order. Here two fields give two columns.
    QCOMPARE(b.ClientDataSet2->columnCount(), 2);
    QCOMPARE(b.ClientDataSet2->headerData(0, Qt::Horizontal).toString(), QStringLiteral("名前"));
    QCOMPARE(b.ClientDataSet2->headerData(1, Qt::Horizontal).toString(),
             QStringLiteral("ﾒｰﾙｱﾄﾞﾚｽ"));
    // Section widths come from ColAddressSize position by position: 120 for name, 200 for email.
    QCOMPARE(header->sectionSize(0), 120);
    QCOMPARE(header->sectionSize(1), 200);

    // Ctrl+B of the main window shows it for browsing, without blocking.
    QVERIFY(s.Main().mnAddress->isEnabled());
    QCOMPARE(s.Main().mnAddress->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_B));
    s.Main().mnAddress->trigger();
    QVERIFY(b.isVisible());
    QVERIFY(!b.isModal());
    QCOMPARE(b.AddressBookMode, 0);
    QCOMPARE(b.Button1->text(), QStringLiteral("&Close"));
    // QRect::right is x + width - 1, so right() + 1 is the button's outer edge. At both widths it
    // sits 3 pixels inside the window's right edge, which shows that the button follows resizing.
    for (int w : {400, 617}) {
        b.resize(w, 300);
        QCOMPARE(b.Button1->geometry().right() + 1, b.width() - 3);
    }
    // In browsing mode Button1 reads "&Close" and hides the window.
    QTest::mouseClick(b.Button1, Qt::LeftButton);
    QVERIFY(!b.isVisible());
}

void FrmAddressTest::geometryAndColumnsAreReadAndSaved() {
    Session s({"Caption=zel", "AdWidth=520", "AdHeight=380", "AdLeft=15", "AdTop=25",
               "AdFrmBodyW=150", "AdFrmBodyH=260", "ColAddress=email|kana|odd",
               "ColAddressSize=90|70|44"});
    TFrmAddress& b = s.Book();
    QCOMPARE(b.size(), QSize(520, 380));
    QCOMPARE(b.pos(), QPoint(15, 25));
    // A field of no entry column keeps its name as its title.
    QCOMPARE(b.ClientDataSet2->headerData(2, Qt::Horizontal).toString(), QStringLiteral("odd"));
    // The saved ColAddressSize below reads 90|77|44, so the widths are taken from the header when
    // settings are saved, not from the ini read at start.
    b.DBGrid1->horizontalHeader()->resizeSection(1, 77);  // dragged by the user
    s.Main().SaveSettings();
    // Reads the file back from disk, so the checks cover what was written and not only the
    // in-memory settings.
    const zel::Settings saved = zel::Settings::ReadFile(s.Folder() + "zel.ini");
    QCOMPARE(saved.Get("AdWidth"), std::string("520"));
    QCOMPARE(saved.Get("AdHeight"), std::string("380"));
    QCOMPARE(saved.Get("AdLeft"), std::string("15"));
    QCOMPARE(saved.Get("AdTop"), std::string("25"));
    QCOMPARE(saved.Get("AdFrmBodyW"), std::string("150"));
    QCOMPARE(saved.Get("AdFrmBodyH"), std::string("260"));
    QCOMPARE(saved.Get("ColAddress"), std::string("email|kana|odd"));
    QCOMPARE(saved.Get("ColAddressSize"), std::string("90|77|44"));
}

void FrmAddressTest::browsingAndPickingShareTheWindow() {
    Session s({"Caption=zel"});
    TFrmAddress& b = s.Book();
    // The window must be visible in browsing mode before Pick, so that the check at the end sees
    // the book return to browsing.
    b.ShowBrowsing();
    QVERIFY(b.isVisible());
    // A pick while the browsing window is open: the same window, modal, with "&Ok".
    WhileOpen(&b, [&] {
        QVERIFY(b.isModal());
        QCOMPARE(b.AddressBookMode, 1);
        QCOMPARE(b.Button1->text(), QStringLiteral("&Ok"));
    });
    QVERIFY(!b.Pick(&s.Main()));  // closed by its frame: no pick
    // Browsing again afterwards.
    QVERIFY(b.isVisible());
    QVERIFY(!b.isModal());
    QCOMPARE(b.AddressBookMode, 0);
    QCOMPARE(b.Button1->text(), QStringLiteral("&Close"));
    b.hide();
    // An empty act means WhileOpen rejects at once. Pick then reports no pick, and a window that
    // was hidden before stays hidden.
    WhileOpen(&b, [] {});
    QVERIFY(!b.Pick(nullptr));
    QVERIFY(!b.isVisible());  // not browsing before: stays closed
}

void FrmAddressTest::firstFolderIsMadeAndTheLastListedIsSelectedAgain() {
    ZEL_NEED_STORE();
    Session s({"Caption=zel"}, true);
    TFrmAddress& b = s.Book();
    // An empty book: a first folder, selected, so that a new entry has a place.
    b.ShowBrowsing();
    // With no folders stored, showing the book creates folder 1 under parent 0, named with the
    // window's title.
    QCOMPARE(s.Scalar("select concat(d_id,':',p_id,':',name) from ad_dir"), Sjis(u"1:0:ｱﾄﾞﾚｽ帳"));
    QCOMPARE(b.SelectedFolderId(), 1LL);
    b.hide();
    b.ShowBrowsing();  // not made twice
    QCOMPARE(s.Scalar("select count(*) from ad_dir"), std::string("1"));

    s.AddFolder(2, 0, "friends");
    s.AddEntry(2, "a", "a@x");
    // The folder and entry were written straight to the store, so the tree is loaded again to show
    // them.
    b.LoadFolderTree();
    s.SelectFolder(2);
    b.hide();
    // Hiding the book records the selected folder in the main window's settings as AdFolder.
    QCOMPARE(s.Main().Settings.Get("AdFolder"), std::string("2"));
    b.ShowBrowsing();
    QCOMPARE(b.SelectedFolderId(), 2LL);
    b.hide();

    // The next run opens it too.
    s.Close();
    // Start is called directly, so the constructor's default columns are not added. The store
    // keeps its rows across Close, which is why entry "a" is listed.
    s.Start({"Caption=zel", "AdFolder=2"});
    s.Book().ShowBrowsing();
    QCOMPARE(s.Book().SelectedFolderId(), 2LL);
    QCOMPARE(s.Listed(), Lines{"a"});
}

void FrmAddressTest::folderTreeCommands() {
    ZEL_NEED_STORE();
    Session s({"Caption=zel"}, true);
    s.AddFolder(1, 0, "a");
    s.AddFolder(2, 1, "b");
    s.AddFolder(3, 2, "c");
    s.AddFolder(4, 0, "d");
    // Folder 5's parent 99 does not exist, and the expected shape leaves 5 out. Folder 6 is
    // inserted before its parent 7 yet still ends up under it.
    s.AddFolder(5, 99, "orphan");
    s.AddFolder(6, 7, "child listed first");
    s.AddFolder(7, 0, "parent listed later");
    s.AddEntry(3, "held", "held@example.jp");
    TFrmAddress& b = s.Book();
    b.ShowBrowsing();
    QCOMPARE(s.Shape(), QStringLiteral("1(2(3)),4,7(6)"));
    // A snapshot of every parent link, compared after each refused or undone move.
    const std::string stored = s.Parents();

    // A drop on the folder's own sub-folder, or on itself, changes nothing.
    for (long long target : {3, 2, 1}) {
        s.SelectFolder(1);
        b.TreeView1DragDrop(s.Item(target));
        QCOMPARE(s.Shape(), QStringLiteral("1(2(3)),4,7(6)"));
        QCOMPARE(s.Parents(), stored);
    }
    // Refused drops show no message.
    QVERIFY(s.log.shown.empty());
    // A drop elsewhere moves the folder under the target, in the store and the tree.
    s.SelectFolder(4);
    b.TreeView1DragDrop(s.Item(2));
    QCOMPARE(s.Shape(), QStringLiteral("1(2(3,4)),7(6)"));
    QCOMPARE(s.Scalar("select p_id from ad_dir where d_id=4"), std::string("2"));
    // The moved folder stays selected after the drop.
    QCOMPARE(b.SelectedFolderId(), 4);
    // Moving folder 4 back to the top level sets its parent to 0 again, which restores the
    // snapshot exactly.
    b.popToroot->trigger();
    QCOMPARE(s.Shape(), QStringLiteral("1(2(3)),4,7(6)"));
    QCOMPARE(s.Parents(), stored);

    // A folder that holds an entry is kept.
    s.SelectFolder(3);
    // With no answer queued, the confirmation lets the delete go on. The error then follows
    // because folder 3 still holds "held", so exactly two messages are shown.
    b.popDeldir->trigger();
    QCOMPARE(s.log.shown.size(), size_t(2));
    QCOMPARE(s.log.shown[0].text, "c" + std::string(zel::text::kDeleteQuestionTail));
    QCOMPARE(s.log.shown[0].caption, std::string(zel::text::kConfirmCaption));
    QCOMPARE(s.log.shown[1].text, std::string(zel::text::kAddressDirNotEmpty));
    QCOMPARE(s.log.shown[1].caption, std::string(zel::text::kErrorCaption));
    QCOMPARE(s.Shape(), QStringLiteral("1(2(3)),4,7(6)"));
    QCOMPARE(s.Parents(), stored);
    // Cancel keeps it too.
    s.log.shown.clear();
    s.log.queue = {zel::ui::MsgResult::Cancel};
    s.SelectFolder(2);
    b.popDeldir->trigger();
    QCOMPARE(s.Parents(), stored);
    // Deleting folder 2 hands its sub-folder to folder 1.
    b.popDeldir->trigger();
    QCOMPARE(s.Shape(), QStringLiteral("1(3),4,7(6)"));
    QCOMPARE(s.Parents(), std::string("1:0,3:1,4:0,5:99,6:7,7:0"));
    // Once the selected folder is gone, no folder is selected and the list is empty.
    QCOMPARE(b.SelectedFolderId(), 0);
    QCOMPARE(b.ClientDataSet2->RowCount(), 0);
}

void FrmAddressTest::newFolderIsNamedInPlace() {
    ZEL_NEED_STORE();
    Session s({"Caption=zel"}, true);
    s.AddFolder(4, 0, "d");
    TFrmAddress& b = s.Book();
    b.ShowBrowsing();
    // The window is made active so that the in-place editor receives the typed keys.
    QApplication::setActiveWindow(&b);
    s.SelectFolder(4);
    // The new folder goes under the selected folder 4. With 4 as the only folder, it gets id 5 and
    // the name "New5".
    b.popNewdir->trigger();
    QCOMPARE(s.Scalar("select concat(p_id,' ',name) from ad_dir where d_id=5"),
             std::string("4 New5"));
    QCOMPARE(s.Shape(), QStringLiteral("4(5)"));
    QCOMPARE(b.SelectedFolderId(), 5);
    // The in-place rename editor exists as a QLineEdit child of the tree as soon as the folder is
    // made.
    auto* editor = b.TreeView1->findChild<QLineEdit*>();
    QVERIFY(editor != nullptr);
    const QString name = Q(Sjis(u"友人'\\;表"));
    // Selecting all first makes the typed name replace "New5" instead of being added to it.
    editor->selectAll();
    Type(editor, name);
    QTest::keyClick(editor, Qt::Key_Return);
    // QTRY_COMPARE retries for a while, so the store may be written after the Return key itself is
    // handled.
    QTRY_COMPARE(s.Scalar("select name from ad_dir where d_id=5"), S(name));
    QCOMPARE(s.Item(5)->text(0), name);
}

void FrmAddressTest::cutEntriesArePastedIntoAnotherFolder() {
    ZEL_NEED_STORE();
    Session s({"Caption=zel"}, true);
    s.AddFolder(1, 0, "from");
    s.AddFolder(2, 0, "to");
    // Each entry's kana equals its name, so the list order a, b, c, d follows kana.
    for (const char* n : {"a", "b", "c", "d"}) s.AddEntry(1, n, std::string(n) + "@x", n);
    s.AddEntry(2, "e", "e@x", "e");
    TFrmAddress& b = s.Book();
    b.ShowBrowsing();
    s.SelectFolder(1);
    QCOMPARE(s.Listed(), Lines({"a", "b", "c", "d"}));
    s.SelectRows({0, 1, 2});
    b.popCut->trigger();
    // The cut rows leave the list at once, but their folder id in the store does not change until
    // they are pasted.
    QCOMPARE(s.Listed(), Lines({"d"}));  // gone from the list, not from the store
    QCOMPARE(s.Scalar("select count(*) from address where d_id=1"), std::string("4"));
    QVERIFY(b.popPaste->isEnabled());
    QVERIFY(b.popPaste2->isEnabled());
    s.SelectFolder(2);
    // Pasting writes the cut entries' new folder to the store and lists them in the target folder.
    b.popPaste2->trigger();
    QCOMPARE(s.Scalar("select group_concat(name order by name) from address where d_id=2"),
             std::string("a,b,c,e"));
    QCOMPARE(s.Listed(), Lines({"a", "b", "c", "e"}));
    QVERIFY(!b.popPaste->isEnabled());
    QVERIFY(!b.popPaste2->isEnabled());
    // After a paste the clipboard is empty, and both paste actions are disabled again.
    QVERIFY(b.AddressClipboard.empty());
    // Cut and never pasted: back the next time the folder is listed.
    s.SelectRows({3});
    b.popCut->trigger();
    s.SelectFolder(1);
    s.SelectFolder(2);
    QCOMPARE(s.Listed(), Lines({"a", "b", "c", "e"}));
}

void FrmAddressTest::awkwardTextGoesThroughDialogAndList() {
    ZEL_NEED_STORE();
    // All eleven fields are listed in field order, because the checks below read column i as field
    // i of kAddressFieldNames.
    Session s({"Caption=zel",
               "ColAddress=name|kana|company|belong|zip|address|tel|fax|email|"
               "homepage|memo",
               "ColAddressSize=9|9|9|9|9|9|9|9|9|9|9"},
              true);
    s.AddFolder(1, 0, "f");
    TFrmAddress& b = s.Book();
    TFrmInputAd& d = *::FrmInputAd;
    b.ShowBrowsing();
    s.SelectFolder(1);
    WhileOpen(&d, [&] {
        QCOMPARE(d.windowTitle(), QStringLiteral("新規"));
        // The edits are typed in the same order as the fields, so edit i receives Awkward(i).
        const auto edits = d.Edits();
        for (std::size_t i = 0; i < edits.size(); ++i) {
            QVERIFY(edits[i]->text().isEmpty());
            Type(edits[i], Q(Awkward(i)));
        }
        QTest::mouseClick(d.ButOk, Qt::LeftButton);
    });
    b.popNew->trigger();
    // The book holds a single entry, so the queries need no where clause.
    const std::string id = s.Scalar("select u_id from address");
    for (std::size_t i = 0; i < zel::kAddressFieldCount; ++i) {
        const std::string field(zel::kAddressFieldNames[i]);
        QCOMPARE(s.Scalar("select " + field + " from address"), Awkward(i));
        QCOMPARE(b.ClientDataSet2->data(b.ClientDataSet2->index(0, static_cast<int>(i))).toString(),
                 Q(Awkward(i)));
    }
    // Edited: the dialog shows every field back as stored; the row keeps its id and folder.
    s.SelectRows({0});
    WhileOpen(&d, [&] {
        QCOMPARE(d.windowTitle(), QStringLiteral("編集"));
        const auto edits = d.Edits();
        for (std::size_t i = 0; i < edits.size(); ++i) QCOMPARE(S(edits[i]->text()), Awkward(i));
        d.EdtMemo->setText(Q(Sjis(u"ﾒﾓ'表")));
        QTest::mouseClick(d.ButOk, Qt::LeftButton);
    });
    b.popEdit->trigger();
    // The edit changes fields in place: u_id and folder 1 stay as they were.
    QCOMPARE(s.Scalar("select concat(u_id,' ',d_id) from address"), id + " 1");
    QCOMPARE(s.Scalar("select memo from address"), Sjis(u"ﾒﾓ'表"));
    QCOMPARE(s.Scalar("select name from address"), Awkward(0));
    // A note with a character Shift_JIS lacks is named first: Cancel goes back to the dialog,
    // OK stores "?" in its place.
    s.log.shown.clear();
    // The answers are used in order. Cancel answers the first OK click, so the dialog stays open.
    // Ok answers the second click, and the memo is stored with "?" for the character.
    s.log.queue = {zel::ui::MsgResult::Cancel, zel::ui::MsgResult::Ok};
    s.SelectRows({0});
    bool stayed = false;
    WhileOpen(&d, [&] {
        d.EdtMemo->setText(QStringLiteral("ﾒﾓ🎉"));
        QTest::mouseClick(d.ButOk, Qt::LeftButton);
        // Read between the two clicks, while the first answer has just kept the dialog open.
        stayed = d.isVisible();
        QTest::mouseClick(d.ButOk, Qt::LeftButton);
    });
    b.popEdit->trigger();
    QVERIFY(stayed);
    QCOMPARE(s.log.shown.size(), size_t(2));
    // The first message names the character that Shift_JIS cannot hold.
    QCOMPARE(s.log.shown[0].unstorable, QStringLiteral("🎉"));
    QCOMPARE(s.Scalar("select memo from address"), Sjis(u"ﾒﾓ?"));
    // Cancel stores nothing.
    s.SelectRows({0});
    WhileOpen(&d, [&] {
        d.EdtName->setText(QStringLiteral("changed"));
        QTest::mouseClick(d.ButCancel, Qt::LeftButton);
    });
    b.popEdit->trigger();
    // The name is still Awkward(0), so Cancel wrote nothing.
    QCOMPARE(s.Scalar("select name from address"), Awkward(0));
}

void FrmAddressTest::entryDialogLimitsAndEmptyName() {
    ZEL_NEED_STORE();
    Session s({"Caption=zel"}, true);
    s.AddFolder(1, 0, "f");
    TFrmAddress& b = s.Book();
    TFrmInputAd& d = *::FrmInputAd;
    b.ShowBrowsing();
    s.SelectFolder(1);
    WhileOpen(&d, [&] {
        struct Case {
            QLineEdit* edit;
            QString typed;
            QString kept;
        } cases[] = {
            {d.EdtZip, QStringLiteral("123-45678"), QStringLiteral("123-4567")},
            {d.EdtZip, QStringLiteral("１２３４５"), QStringLiteral("１２３４")},  // two bytes each
            {d.EdtTel, QStringLiteral("03-1234-5678-9012"), QStringLiteral("03-1234-5678-90")},
            {d.EdtFax, QStringLiteral("0312345678901234"), QStringLiteral("031234567890123")},
            {d.EdtCompany, QString(40, QLatin1Char('x')), QString(40, QLatin1Char('x'))},
        };
        for (const Case& c : cases) {
            // The zip field is tested twice, so each case starts from an empty edit.
            c.edit->clear();
            Type(c.edit, c.typed);
            QCOMPARE(c.edit->text(), c.kept);
        }
        // OK without a name: "名前", and the dialog stays open with what was typed.
        d.EdtName->clear();
        Type(d.EdtKana, QStringLiteral("かな"));
        QTest::mouseClick(d.ButOk, Qt::LeftButton);
        QVERIFY(d.isVisible());
        QCOMPARE(s.log.shown.size(), size_t(1));
        QCOMPARE(s.log.shown[0].text, std::string(zel::text::kAddressNameMissing));
        QCOMPARE(s.log.shown[0].caption, std::string(zel::text::kErrorCaption));
        QCOMPARE(d.EdtKana->text(), QStringLiteral("かな"));
        QCOMPARE(d.EdtZip->text(), QStringLiteral("１２３４"));
        Type(d.EdtName, QStringLiteral("name"));
        QTest::mouseClick(d.ButOk, Qt::LeftButton);
    });
    b.popNew->trigger();
    // Each field holds the last value typed into it, so zip is "１２３４" and company is forty x.
    QCOMPARE(s.Scalar("select concat(name,'/',kana,'/',zip,'/',tel,'/',company) from address"),
             Sjis(u"name/かな/１２３４/03-1234-5678-90/") + std::string(40, 'x'));
}

void FrmAddressTest::deleteAsksFirst() {
    ZEL_NEED_STORE();
    Session s({"Caption=zel"}, true);
    s.AddFolder(1, 0, "f");
    for (const char* n : {"a", "b", "c"}) s.AddEntry(1, n, "m", n);
    TFrmAddress& b = s.Book();
    b.ShowBrowsing();
    s.SelectFolder(1);
    // Rows 0 and 2 stay selected after the Cancel, so the second trigger deletes "a" and "c" and
    // leaves "b".
    s.SelectRows({0, 2});
    s.log.queue = {zel::ui::MsgResult::Cancel};
    b.popDel->trigger();
    QVERIFY(!s.log.shown.empty());
    QCOMPARE(s.log.shown.back().text, std::string(zel::text::kAddressDeleteQuestion));
    QCOMPARE(s.log.shown.back().caption, std::string(zel::text::kConfirmCaption));
    QCOMPARE(s.Listed(), Lines({"a", "b", "c"}));
    QCOMPARE(s.Scalar("select count(*) from address"), std::string("3"));
    b.popDel->trigger();
    QCOMPARE(s.Listed(), Lines({"b"}));
    QCOMPARE(s.Scalar("select group_concat(name) from address"), std::string("b"));
}

void FrmAddressTest::keysActOnlyInTheirPane() {
    ZEL_NEED_STORE();
    Session s({"Caption=zel"}, true);
    s.AddFolder(1, 0, "f");
    s.AddEntry(1, "a", "m", "a");
    TFrmAddress& b = s.Book();
    b.ShowBrowsing();
    QApplication::setActiveWindow(&b);
    // Key events reach the focused widget only once the window is truly active.
    QVERIFY(QTest::qWaitForWindowActive(&b));
    s.SelectFolder(1);
    s.SelectRows({0});
    // Del in the filter field edits the field; in the list it deletes entries, in the tree
    // folders (both answered Cancel here).
    b.EdtFilter->setFocus();
    b.EdtFilter->setText(QStringLiteral("ab"));
    // With the cursor at 0, Delete removes the "a" of "ab" and leaves "b".
    b.EdtFilter->setCursorPosition(0);
    QTest::keyClick(b.EdtFilter, Qt::Key_Delete);
    QCOMPARE(b.EdtFilter->text(), QStringLiteral("b"));
    QVERIFY(s.log.shown.empty());
    b.EdtFilter->clear();
    s.SelectRows({0});
    // One Cancel for each of the two Delete presses below, so nothing is deleted.
    s.log.queue = {zel::ui::MsgResult::Cancel, zel::ui::MsgResult::Cancel};
    b.DBGrid1->setFocus();
    QTest::keyClick(b.DBGrid1, Qt::Key_Delete);
    QCOMPARE(s.log.shown.size(), size_t(1));
    QCOMPARE(s.log.shown[0].text, std::string(zel::text::kAddressDeleteQuestion));
    b.TreeView1->setFocus();
    QTest::keyClick(b.TreeView1, Qt::Key_Delete);
    QCOMPARE(s.log.shown.size(), size_t(2));
    QCOMPARE(s.log.shown[1].text, "f" + std::string(zel::text::kDeleteQuestionTail));
    QCOMPARE(s.Scalar("select count(*) from address"), std::string("1"));
    // Folder 1 and its entry both remain.
    QCOMPARE(s.Parents(), std::string("1:0"));
}

void FrmAddressTest::pickHandsOverTheSelectedEntries() {
    ZEL_NEED_STORE();
    Session s({"Caption=zel"}, true);
    s.AddFolder(1, 0, "f");
    s.AddEntry(1, "N", "A", "1");
    s.AddEntry(1, "", "B", "2");
    s.AddEntry(1, "M", "", "3");
    TFrmAddress& b = s.Book();
    // Nothing selected: the window stays open and nothing is picked.
    WhileOpen(&b, [&] {
        s.SelectFolder(1);
        b.DBGrid1->clearSelection();
        QTest::mouseClick(b.Button1, Qt::LeftButton);
        QVERIFY(b.isVisible());
        QVERIFY(b.PickedAddresses.empty());
        s.SelectRows({0, 1, 2});
        QTest::mouseClick(b.Button1, Qt::LeftButton);
    });
    QVERIFY(b.Pick(&s.Main()));
    // A named entry is given as "name <email>" and a nameless one as its bare email. An empty
    // email still gets its brackets: "M <>". Entries are joined by ", ".
    QCOMPARE(b.PickedAddresses, std::string("N <A>, B, M <>"));
    // A double click picks too; the folder is selected again on opening.
    WhileOpen(&b, [&] {
        // Opening the window again selects the folder that was last listed.
        QCOMPARE(b.SelectedFolderId(), 1);
        s.SelectRows({1});
        // A double click picks only the selected row, so the result is "B".
        b.DBGrid1DblClick();
    });
    QVERIFY(b.Pick(&s.Main()));
    QCOMPARE(b.PickedAddresses, std::string("B"));
}

void FrmAddressTest::filterNarrowsTheList() {
    ZEL_NEED_STORE();
    Session s({"Caption=zel"}, true);
    s.AddFolder(1, 0, "f");
    s.AddFolder(2, 0, "g");
    s.AddEntry(1, Sjis(u"山田"), "yamada@example.jp", Sjis(u"やまだ"));
    s.AddEntry(1, Sjis(u"田中"), "Tanaka@example.jp", Sjis(u"たなか"));
    s.AddEntry(2, Sjis(u"ヤマモト"), "m@example.jp", Sjis(u"ﾔﾏﾓﾄ"));
    TFrmAddress& b = s.Book();
    b.ShowBrowsing();
    s.SelectFolder(1);
    // Half-width "ﾔﾏ" matches 山田 through its hiragana kana やまだ. Kana matching therefore disregards
    // hiragana versus katakana and character width.
    b.EdtFilter->setText(QStringLiteral("ﾔﾏ"));
    QCOMPARE(s.Listed(), Lines({Sjis(u"山田")}));
    s.SelectFolder(2);  // the filter stays applied
    QCOMPARE(s.Listed(), Lines({Sjis(u"ヤマモト")}));
    s.SelectFolder(1);
    b.EdtFilter->setText(QStringLiteral("ＴＡＮＡＫＡ"));
    QCOMPARE(s.Listed(), Lines({Sjis(u"田中")}));
    b.EdtFilter->clear();
    // With the filter cleared, the whole folder is listed in kana order: たなか before やまだ.
    QCOMPARE(s.Listed(), Lines({Sjis(u"田中"), Sjis(u"山田")}));
}

void FrmAddressTest::columnEditorAndFontsReachTheBook() {
    Session s({"Caption=zel", "ColAddress=name|email", "ColAddressSize=59|141"});
    TFrmAddress& b = s.Book();
    TFrmColEdit& c = *::FrmColEdit;
    WhileOpen(&c, [&] {
        // The offer holds all eleven address fields, in order: 名前 first, ﾒﾓ last.
        QCOMPARE(c.CmbCol->count(), 11);
        QCOMPARE(c.CmbCol->itemText(0), QStringLiteral("名前"));
        QCOMPARE(c.CmbCol->itemText(10), QStringLiteral("ﾒﾓ"));
        QCOMPARE(c.ListBox1->item(0)->text(), QStringLiteral("名前"));
        c.CmbCol->setCurrentIndex(4);  // 〒
        QTest::mouseClick(c.ButAdd, Qt::LeftButton);
        QTest::mouseClick(c.ButOk, Qt::LeftButton);
    });
    b.popEditAdCol->trigger();
    QCOMPARE(s.Main().Settings.Get("ColAddress"), std::string("name|email|zip"));
    // The saved widths are 60|140 for the existing columns, not the 59|141 the ini gave, and 50
    // for the added 〒.
    QCOMPARE(s.Main().Settings.Get("ColAddressSize"), std::string("60|140|50"));
    QCOMPARE(b.ClientDataSet2->columnCount(), 3);
    QCOMPARE(b.ClientDataSet2->headerData(2, Qt::Horizontal).toString(), QStringLiteral("〒"));
    QCOMPARE(b.DBGrid1->horizontalHeader()->sectionSize(2), 50);

    // The main window's tree and list fonts dress the book's tree and list as well.
    TFrmFont& f = *::FrmFont;
    QFont chosen(QStringLiteral("Chosen"));
    chosen.setPointSize(15);
    // Replacing ChooseFont means no real font dialog opens. It returns the chosen font and colour
    // and reports the choice as made.
    f.ChooseFont = [chosen](QWidget*, QFont& font, std::int32_t& colour) {
        font = chosen;
        colour = 0x0000FF;
        return true;
    };
    // Each entry pairs a main-window action with the book pane it should restyle and the pane it
    // must leave alone.
    for (auto [action, pane, other] :
         {std::tuple<QAction*, QWidget*, QWidget*>{s.Main().popGridFont, b.DBGrid1, b.TreeView1},
          {s.Main().popTreeFont, b.TreeView1, b.DBGrid1}}) {
        // Taken before the change, so any effect on the other pane shows up as a difference.
        const QFont before = other->font();
        WhileOpen(&f, [&] {
            QTest::mouseClick(f.ButFont, Qt::LeftButton);
            QTest::mouseClick(f.ButOk, Qt::LeftButton);
        });
        action->trigger();
        QCOMPARE(pane->font().family(), QStringLiteral("Chosen"));
        QCOMPARE(pane->font().pointSize(), 15);
        QCOMPARE(other->font(), before);
    }
}

// ZelApplication is built by hand, and font substitutions are installed before any window exists.
// QTest::qExec then runs the cases.
int main(int argc, char** argv) {
    zel::ui::ZelApplication app(argc, argv);
    zel::ui::InstallFontSubstitutions();
    FrmAddressTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "frmaddress_test.moc"
