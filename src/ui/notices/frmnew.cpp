/*
 * Runs a tool window beside the main window that lists newly received mail, one line per message,
 * with the message ids held in NewMailIds in the same order as the rows. AddNewMail appends to
 * both lists. Clicking a row shows that message in the main window, double-clicking opens it in
 * the message editor, and the menu clears the list or deletes the selected messages in the
 * database. Size and position come from the settings when they were kept; otherwise showEvent
 * places the window beside the main window on its first show.
 */
#include "ui/notices/frmnew.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QToolButton>
#include <algorithm>

#include "core/qtext.h"
#include "core/settings/settings_keys.h"
#include "ui/editor/frmmeg1.h"
#include "ui/main/frmzel.h"
#include "ui/shared/errors.h"
#include "ui/shared/fonts.h"

namespace keys = zel::keys;
using zel::Q;
using zel::S;
using zel::ui::Guarded;

// A Qt::Tool child of the main window, so it is deleted along with it.
TFrmNew::TFrmNew(TFrmZel& frmZel) : QMainWindow(&frmZel, Qt::Tool), frmZel_(frmZel) {
    setObjectName(QStringLiteral("FrmNew"));
    setWindowTitle(QStringLiteral("新着ﾒｰﾙ"));
    setFont(zel::ui::PGothicFont(9));
    resize(172, 232);

    ListBox1 = new QListWidget;
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    setCentralWidget(ListBox1);

    StatusBar1 = new QStatusBar;
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(true);
    StatusPanel = new QLabel;
    StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
    // The summary of several accounts is longer than the narrow window is wide: it goes on
    // further lines instead of being cut.
    StatusPanel->setWordWrap(true);
    // With word wrap on, a minimum width of one lets the status label narrow with the window
    // rather than hold it wide.
    StatusPanel->setMinimumWidth(1);
    StatusBar1->addWidget(StatusPanel, 1);
    BtnCancel = new QToolButton;
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setText(QStringLiteral("中止"));
    BtnCancel->setAutoRaise(true);
    // Stays hidden until SetReceiving(true); clicking it goes to the main window's receive-cancel
    // command.
    BtnCancel->hide();
    StatusBar1->addPermanentWidget(BtnCancel);
    setStatusBar(StatusBar1);
    connect(BtnCancel, &QToolButton::clicked, this,
            Guarded([this] { frmZel_.mnReceiveCancelClick(); }));

    const auto action = [this](const QString& name, const QString& caption,
                               const QKeySequence& shortcut) {
        auto* a = new QAction(caption, this);
        a->setObjectName(name);
        a->setShortcut(shortcut);
        addAction(a);  // the shortcut acts anywhere in this window
        return a;
    };
    N1 = action(QStringLiteral("N1"), QStringLiteral("ﾘｽﾄｸﾘｱ(&C)"),
                QKeySequence(Qt::ALT | Qt::Key_C));
    mnDelmail = action(QStringLiteral("mnDelmail"), QStringLiteral("選択ﾒｰﾙを削除"),
                       QKeySequence(Qt::Key_Delete));
    N3 = action(QStringLiteral("N3"), QStringLiteral("閉じる"), QKeySequence(Qt::Key_Escape));
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    QMenu* menu = bar->addMenu(QStringLiteral("ﾒﾆｭｰ(&M)"));
    menu->setObjectName(QStringLiteral("MainMenu1Menu"));
    menu->addActions({N1, mnDelmail});
    menu->addSeparator();
    menu->addAction(N3);

    connect(N1, &QAction::triggered, this, Guarded([this] { N1Click(); }));
    connect(mnDelmail, &QAction::triggered, this, Guarded([this] { mnDelmailClick(); }));
    connect(N3, &QAction::triggered, this, Guarded([this] { N3Click(); }));
    connect(ListBox1, &QListWidget::itemClicked, this, Guarded([this] { ListBox1Click(); }));
    connect(ListBox1, &QListWidget::itemDoubleClicked, this,
            Guarded([this] { ListBox1DblClick(); }));

    const zel::Settings& s = frmZel_.Settings;
    // Size and position are restored only when NewWidth holds a value, and NewWidth must then
    // convert to a number; the other three fall back to the current size and position.
    if (!s.Get(keys::NewWidth).empty()) {
        resize(*s.GetInt(keys::NewWidth), s.GetInt(keys::NewHeight).value_or(height()));
        move(s.GetInt(keys::NewLeft).value_or(x()), s.GetInt(keys::NewTop).value_or(y()));
        // Marking the window as placed stops showEvent from moving it beside the main window.
        placed_ = true;
    }
}

// Puts a window of this size to the right of the owner with a four-pixel gap, else to its left,
// else against the screen's right edge, and moves it up if it runs past the bottom. Example on a
// 1024 x 768 screen with a 172 x 232 window: an owner spanning x 0..799 gives x = 804, which fits.
// An owner spanning 0..899 gives 904, whose right edge of 1075 passes 1023; its left side gives
// -176, so x = 1024 - 172 = 852. The final max keeps the corner on screen when the window is
// larger than the screen.
QPoint TFrmNew::BesidePosition(const QRect& owner, const QSize& size, const QRect& screen) {
    constexpr int kGap = 4;
    int x = owner.right() + 1 + kGap;
    if (x + size.width() - 1 > screen.right()) {
        x = owner.left() - kGap - size.width();
        if (x < screen.left()) x = screen.right() + 1 - size.width();
    }
    int y = owner.top();
    if (y + size.height() - 1 > screen.bottom()) y = screen.bottom() + 1 - size.height();
    return {std::max(x, screen.left()), std::max(y, screen.top())};
}

void TFrmNew::showEvent(QShowEvent* event) {
    if (!placed_) {
        // Without a kept position: beside the main window, not over its menu and tree.
        placed_ = true;
        const QScreen* screen = frmZel_.screen();
        // Without a screen, a 1024 x 768 area is assumed.
        const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        move(BesidePosition(frmZel_.frameGeometry(), frameGeometry().size(), area));
    }
    QMainWindow::showEvent(event);
}

void TFrmNew::AddNewMail(std::int64_t id, const std::string& text) {
    // The id is stored as text at the new row's index, which keeps NewMailIds parallel to
    // ListBox1.
    NewMailIds.push_back(std::to_string(id));
    ListBox1->addItem(Q(text));
    ListBox1->scrollToBottom();  // the newest entry in view
}

int TFrmNew::Count() const { return ListBox1->count(); }

void TFrmNew::SetStatusText(const std::string& text) {
    StatusPanel->setText(Q(text));
    // The tooltip carries the full text as well.
    StatusPanel->setToolTip(StatusPanel->text());
}

std::string TFrmNew::StatusText() const { return S(StatusPanel->text()); }

void TFrmNew::SetReceiving(bool on) {
    BtnCancel->setEnabled(on);
    BtnCancel->setVisible(on);
}

zel::WindowRect TFrmNew::Geometry() const { return {x(), y(), width(), height()}; }

std::int64_t TFrmNew::FocusedId() const {
    const int row = ListBox1->currentRow();
    // -1 means there is no current row or the row lies beyond NewMailIds; a stored id of -1 gives
    // the same answer, and the handlers below ignore it.
    if (row < 0 || row >= static_cast<int>(NewMailIds.size())) return -1;
    return std::stoll(NewMailIds[static_cast<std::size_t>(row)]);
}

void TFrmNew::ListBox1Click() {
    const std::int64_t id = FocusedId();
    if (id == -1) return;
    frmZel_.ShowMailById(id);
    // The row's own text goes to the main window's status bar.
    frmZel_.SetStatusText(S(ListBox1->currentItem()->text()));
}

void TFrmNew::ListBox1DblClick() {
    const std::int64_t id = FocusedId();
    // The editor is shown only after it has loaded the stored message.
    if (id == -1 || ::FrmMeg1 == nullptr || !::FrmMeg1->OpenStoredMessage(id)) return;
    ::FrmMeg1->show();
    ::FrmMeg1->raise();
}

void TFrmNew::N1Click() {
    // Clearing is refused while a receive reports it is running; an unset ReceiveRunning counts as
    // not running.
    if (ReceiveRunning && ReceiveRunning()) return;
    ListBox1->clear();
    NewMailIds.clear();
}

void TFrmNew::mnDelmailClick() {
    std::vector<int> rows;
    for (const QModelIndex& index : ListBox1->selectionModel()->selectedIndexes())
        rows.push_back(index.row());
    if (rows.empty()) return;
    // selectedIndexes comes in no fixed order; sorting puts the ids in row order and lets the rows
    // be removed from the last one.
    std::sort(rows.begin(), rows.end());
    std::string ids;
    for (int row : rows) {
        if (!ids.empty()) ids += ",";
        ids += NewMailIds[static_cast<std::size_t>(row)];
    }
    // Separators go too; their id -1 matches no row.
    frmZel_.DM1.ExecSql("update mail set d_id=4 where m_id in (" + ids + ")");
    frmZel_.DM1.ReleaseSql();
    // Removing from the highest row down keeps the lower indices valid: removing row 0 first would
    // shift row 2 to 1. takeItem hands the item over, so it is deleted here.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        delete ListBox1->takeItem(*it);
        NewMailIds.erase(NewMailIds.begin() + *it);
    }
}

// Only hides the window, so the list and its ids remain for the next show.
void TFrmNew::N3Click() { hide(); }
