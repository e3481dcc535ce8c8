// The column editor "表示ｶﾗﾑ" and the mail list's "表示ｶﾗﾑ編集": the dialog's controls and
// buttons, OK writing ColMail / ColMailSize and building the list's columns again at once,
// Cancel changing nothing, columns the offer does not know, an emptied list, and the list
// before the first connection. No store is needed: the columns live in the window.

#include "ui/settings/frmcoledit.h"

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "../support/message_log.h"
#include "../support/program_session.h"
#include "../support/test_text.h"
#include "core/browse/mail_list_model.h"
#include "core/qtext.h"
#include "core/settings/settings.h"
#include "core/texts.h"
#include "ui/main/startup.h"

namespace {

using Lines = std::vector<std::string>;
using zeltest::Sjis;

class Session : public zeltest::ProgramSession {
  public:
    explicit Session(const Lines& iniLines) { Start(iniLines); }
    // The list's columns as "title:field:width" items.
    QStringList Grid() {
        QStringList out;
        QAbstractItemModel* m = Main().DBGrid1->model();
        for (int i = 0; i < m->columnCount(); ++i)
            out << m->headerData(i, Qt::Horizontal).toString() + QLatin1Char(':') +
                       QString::fromLatin1(
                           m->headerData(i, Qt::Horizontal, zel::MailListModel::FieldRole)
                               .toByteArray()) +
                       QLatin1Char(':') + QString::number(Main().DBGrid1->columnWidth(i));
        return out;
    }
    std::string Get(std::string_view key) { return Main().Settings.Get(key); }
};

// A list of texts written here in UTF-8.
template <class... T>
QStringList L(T... items) {
    return {QString::fromUtf8(items)...};
}

QStringList Items(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

// Runs act while the modal dialog is open; the dialog is closed with Cancel afterwards if
// act left it open (a failed check must not leave the test waiting).
void WhileOpen(QDialog* dialog, std::function<void()> act) {
    QTimer::singleShot(0, dialog, [dialog, act = std::move(act)] {
        QVERIFY(dialog->isVisible());
        act();
        if (dialog->isVisible()) dialog->reject();
    });
}

// The list's columns as zel.ini gives them, built as the connection builds them.
const Lines kIni = {"Caption=zel", "ColMail=subject|mailfrom|date|size|name",
                    "ColMailSize=300|186|112|55|30"};

void Choose(TFrmColEdit& d, const QString& title) {
    d.CmbCol->setCurrentIndex(d.CmbCol->findText(title));
    QTest::mouseClick(d.ButAdd, Qt::LeftButton);
}

void Select(TFrmColEdit& d, int row) { d.ListBox1->setCurrentRow(row); }

}  // namespace

class FrmColEditTest : public QObject {
    Q_OBJECT
  private slots:
    void dialogIsCreatedWithItsControls();
    void buttonsEditTheList();
    void okWritesTheSettingsAndRebuildsTheList();
    void cancelChangesNothing();
    void unknownColumnsKeepTheirNameAndWidth();
    void emptiedListHasNoColumnsAndNoSettings();
    void listBeforeTheFirstConnectionIsBoundOnOk();
};

void FrmColEditTest::dialogIsCreatedWithItsControls() {
    Session s(kIni);
    QVERIFY(::FrmColEdit != nullptr);
    TFrmColEdit& d = *::FrmColEdit;
    QCOMPARE(d.parent(), static_cast<QObject*>(&s.Main()));
    QCOMPARE(d.windowTitle(), QStringLiteral("表示ｶﾗﾑ"));
    QVERIFY(!d.isVisible());
    QCOMPARE(d.ButAdd->text(), QStringLiteral("追加"));
    QCOMPARE(d.ButUp->text(), QStringLiteral("上へ(&U)"));
    QCOMPARE(d.ButDown->text(), QStringLiteral("下へ(&B)"));
    QCOMPARE(d.ButDel->text(), QStringLiteral("削除(&D)"));
    QCOMPARE(d.ButOk->text(), QStringLiteral("&OK"));
    QCOMPARE(d.ButCancel->text(), QStringLiteral("&Cancel"));
    QCOMPARE(s.Main().popEditMailCol->text(), QStringLiteral("表示ｶﾗﾑ編集"));
    QVERIFY(s.Main().popEditMailCol->isEnabled());

    s.Main().SetupMailColumns();
    WhileOpen(&d, [&] {
        QStringList offer;
        for (int i = 0; i < d.CmbCol->count(); ++i) offer << d.CmbCol->itemText(i);
        QCOMPARE(offer, L("状態", "差出人", "宛先", "Cc", "Bcc", "日付", "件名", "重要度", "ｻｲｽﾞ",
                          "受信日"));
        QCOMPARE(d.CmbCol->currentIndex(), -1);
        QVERIFY(d.CmbCol->maxVisibleItems() >= d.CmbCol->count());
        QCOMPARE(Items(d.ListBox1), L("件名", "差出人", "日付", "ｻｲｽﾞ", "状態"));
        QVERIFY(d.ListBox1->selectedItems().isEmpty());
    });
    s.Main().popEditMailCol->trigger();
}

void FrmColEditTest::buttonsEditTheList() {
    Session s(kIni);
    TFrmColEdit& d = *::FrmColEdit;
    d.Fill(zel::MailColumnChoices(),
           {{"subject", 300, Sjis(u"件名")}, {"name", 30, Sjis(u"状態")}});
    // Nothing chosen or selected: the buttons do nothing.
    for (QPushButton* b : {d.ButAdd, d.ButUp, d.ButDown, d.ButDel})
        QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(Items(d.ListBox1), L("件名", "状態"));

    Choose(d, QStringLiteral("差出人"));
    Choose(d, QStringLiteral("差出人"));  // a title already present is added again
    QCOMPARE(Items(d.ListBox1), L("件名", "状態", "差出人", "差出人"));

    Select(d, 0);
    QTest::mouseClick(d.ButUp, Qt::LeftButton);  // the first row stays
    QCOMPARE(d.ListBox1->currentRow(), 0);
    QTest::mouseClick(d.ButDown, Qt::LeftButton);
    QCOMPARE(Items(d.ListBox1), L("状態", "件名", "差出人", "差出人"));
    QCOMPARE(d.ListBox1->selectedItems().value(0), d.ListBox1->item(1));
    Select(d, 3);
    QTest::mouseClick(d.ButDown, Qt::LeftButton);  // the last row stays
    QCOMPARE(d.ListBox1->currentRow(), 3);
    QTest::mouseClick(d.ButUp, Qt::LeftButton);
    QCOMPARE(d.ListBox1->currentRow(), 2);
    QTest::mouseClick(d.ButDel, Qt::LeftButton);
    QCOMPARE(Items(d.ListBox1), L("状態", "件名", "差出人"));
    QVERIFY(d.ListBox1->selectedItems().isEmpty());
    QCOMPARE(d.Lists().fields, std::string("name|subject|mailfrom"));
    QCOMPARE(d.Lists().widths, std::string("30|354|132"));
}

void FrmColEditTest::okWritesTheSettingsAndRebuildsTheList() {
    Session s(kIni);
    TFrmZel& w = s.Main();
    w.SetupMailColumns();
    w.DBGrid1->setColumnWidth(1, 99);  // dragged by the user
    TFrmColEdit& d = *::FrmColEdit;
    WhileOpen(&d, [&] {
        Select(d, 4);  // 状態 to the front
        for (int i = 0; i < 4; ++i) QTest::mouseClick(d.ButUp, Qt::LeftButton);
        Select(d, 4);  // ｻｲｽﾞ out
        QTest::mouseClick(d.ButDel, Qt::LeftButton);
        Choose(d, QStringLiteral("受信日"));
        QTest::mouseClick(d.ButOk, Qt::LeftButton);
    });
    w.StateColumn = 3;
    w.popEditMailCol->trigger();
    QCOMPARE(s.Get("ColMail"), std::string("name|subject|mailfrom|date|regdate"));
    QCOMPARE(s.Get("ColMailSize"), std::string("30|354|132|112|112"));
    QCOMPARE(s.Grid(), L("状態:name:30", "件名:subject:354", "差出人:mailfrom:132", "日付:date:112",
                         "受信日:regdate:112"));
    QCOMPARE(w.StateColumn, 0);
}

void FrmColEditTest::cancelChangesNothing() {
    Session s(kIni);
    TFrmZel& w = s.Main();
    w.SetupMailColumns();
    const Lines before = w.Settings.Lines();
    const QStringList grid = s.Grid();
    TFrmColEdit& d = *::FrmColEdit;
    WhileOpen(&d, [&] {
        Select(d, 0);
        QTest::mouseClick(d.ButDel, Qt::LeftButton);
        Choose(d, QStringLiteral("Bcc"));
        QTest::mouseClick(d.ButCancel, Qt::LeftButton);
    });
    w.popEditMailCol->trigger();
    QCOMPARE(w.Settings.Lines(), before);
    QCOMPARE(s.Grid(), grid);
    // The next opening starts again from the list, not from the cancelled edit.
    WhileOpen(&d,
              [&] { QCOMPARE(Items(d.ListBox1), L("件名", "差出人", "日付", "ｻｲｽﾞ", "状態")); });
    w.popEditMailCol->trigger();
}

void FrmColEditTest::unknownColumnsKeepTheirNameAndWidth() {
    // Field names written into zel.ini by hand: shown under their own name, kept with their
    // width; a nameless column is kept as it is.
    Session s({"Caption=zel", "ColMail=m_id|subject||Date", "ColMailSize=77|200|40|90"});
    TFrmZel& w = s.Main();
    w.SetupMailColumns();
    TFrmColEdit& d = *::FrmColEdit;
    WhileOpen(&d, [&] {
        QCOMPARE(Items(d.ListBox1), L("m_id", "件名", "", "Date"));
        Select(d, 0);
        QTest::mouseClick(d.ButDown, Qt::LeftButton);
        QTest::mouseClick(d.ButOk, Qt::LeftButton);
    });
    w.popEditMailCol->trigger();
    QCOMPARE(s.Get("ColMail"), std::string("subject|m_id||Date"));
    QCOMPARE(s.Get("ColMailSize"), std::string("354|77|40|90"));
    QCOMPARE(s.Grid(), L("件名:subject:354", "m_id:m_id:77", "::40", "Date:Date:90"));
}

void FrmColEditTest::emptiedListHasNoColumnsAndNoSettings() {
    Session s(kIni);
    TFrmZel& w = s.Main();
    w.SetupMailColumns();
    TFrmColEdit& d = *::FrmColEdit;
    WhileOpen(&d, [&] {
        while (d.ListBox1->count() > 0) {
            Select(d, 0);
            QTest::mouseClick(d.ButDel, Qt::LeftButton);
        }
        QTest::mouseClick(d.ButOk, Qt::LeftButton);
    });
    w.popEditMailCol->trigger();
    QVERIFY(s.log.WithCaption(zel::text::kErrorCaption).empty());
    QCOMPARE(w.Settings.IndexOf("ColMail"), std::nullopt);
    QCOMPARE(w.Settings.IndexOf("ColMailSize"), std::nullopt);
    QCOMPARE(s.Grid(), QStringList{});

    // Then 件名 and 差出人.
    WhileOpen(&d, [&] {
        QCOMPARE(d.ListBox1->count(), 0);
        Choose(d, QStringLiteral("件名"));
        Choose(d, QStringLiteral("差出人"));
        QTest::mouseClick(d.ButOk, Qt::LeftButton);
    });
    w.popEditMailCol->trigger();
    QCOMPARE(s.Get("ColMail"), std::string("subject|mailfrom"));
    QCOMPARE(s.Get("ColMailSize"), std::string("354|132"));
    QCOMPARE(s.Grid(), L("件名:subject:354", "差出人:mailfrom:132"));
}

void FrmColEditTest::listBeforeTheFirstConnectionIsBoundOnOk() {
    // Not connected: the list shows its columns bound to no field. OK binds them to the
    // fields their titles stand for.
    Session s(kIni);
    TFrmZel& w = s.Main();
    TFrmColEdit& d = *::FrmColEdit;
    WhileOpen(&d, [&] {
        QCOMPARE(Items(d.ListBox1), L("件名", "差出人", "日付", "ｻｲｽﾞ", "状態"));
        QTest::mouseClick(d.ButOk, Qt::LeftButton);
    });
    w.popEditMailCol->trigger();
    QCOMPARE(s.Get("ColMail"), std::string("subject|mailfrom|date|size|name"));
    QCOMPARE(s.Get("ColMailSize"), std::string("354|132|112|38|30"));
    QCOMPARE(s.Grid(), L("件名:subject:354", "差出人:mailfrom:132", "日付:date:112", "ｻｲｽﾞ:size:38",
                         "状態:name:30"));
}

QTEST_MAIN(FrmColEditTest)
#include "frmcoledit_test.moc"
