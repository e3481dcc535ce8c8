// The main window's menus, toolbar and the connection of its handlers.

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include "core/qtext.h"
#include "core/texts.h"
#include "ui/main/frmzel.h"
#include "ui/main/toolimages.h"
#include "ui/shared/dialogparts.h"
#include "ui/shared/errors.h"
#include "ui/shared/fonts.h"
#include "ui/shared/helpwindow.h"

using zel::ui::Guarded;

namespace {

// Shadows zel::ui::NewAction in this file, so every item made by CreateActions starts disabled.
// Only mnClose is enabled at creation; the other items are enabled by ConnectHandlers and the
// Connect functions it calls.
QAction* NewAction(QObject* owner, const QString& name, const QString& caption,
                   const QKeySequence& shortcut = {}) {
    // The qualified name is needed here, because an unqualified NewAction with these arguments
    // would resolve to this local function and call itself.
    QAction* action = zel::ui::NewAction(owner, name, caption, shortcut);
    // Commands that are not available are shown greyed; each command enables its item.
    action->setEnabled(false);
    return action;
}

// The menu and the action that shows it in its parent get different object names. For example,
// "mnRecieve" names the QMenu and "mnRecieveItem" names its menuAction, so either one can be found
// by name.
QMenu* NewSubmenu(QWidget* owner, const QString& name, const QString& caption) {
    auto* menu = new QMenu(caption, owner);
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name + QStringLiteral("Item"));
    menu->setEnabled(false);  // filled and enabled by the command that builds it
    return menu;
}

// Context-menu items act by their shortcut only while their pane has the keyboard focus.
void AddPaneActions(QWidget* pane, QMenu* menu, const QList<QAction*>& actions) {
    // A nullptr entry stands for a separator. Callers put nullptr where a line goes, as before
    // popEditMailCol. The separator is added to the menu only, never to the pane.
    for (QAction* action : actions) {
        if (action == nullptr) {
            menu->addSeparator();
            continue;
        }
        // Several shortcuts are shared between panes: Ctrl+V by popPaste2 and popPaste, Delete by
        // popDeldir and popDelmail, and Ctrl+A by mnSelectall and popMailSelAll. This context lets
        // only the focused pane's item respond, so a key never finds two active actions for the
        // same sequence.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        menu->addAction(action);
        // The item must also be added to a widget for its shortcut to work at all; being in the
        // popup menu alone only makes it clickable there.
        pane->addAction(action);
    }
}

}  // namespace

// Must run before CreateMenus, CreateToolBar and ConnectHandlers, all of which use these pointers,
// which are null until set here.
void TFrmZel::CreateActions() {
    // Turns a combination such as Qt::CTRL | Qt::Key_N into the QKeySequence that the shortcut
    // parameter takes.
    const auto key = [](QKeyCombination k) { return QKeySequence(k); };
    // MainMenu1
    mnNewmail = NewAction(this, QStringLiteral("mnNewmail"), QStringLiteral("新規ﾒｰﾙ(&N)"),
                          key(Qt::CTRL | Qt::Key_N));
    mnRecieveAll = NewAction(this, QStringLiteral("mnRecieveAll"), QStringLiteral("全て受信(&R)"),
                             key(Qt::Key_F5));
    mnRecieve = NewSubmenu(this, QStringLiteral("mnRecieve"), QStringLiteral("受信"));
    mnEnptyTrush =
        NewAction(this, QStringLiteral("mnEnptyTrush"), QStringLiteral("ごみ箱を空にする(&G)"));
    mnRefresh =
        NewAction(this, QStringLiteral("mnRefresh"), QStringLiteral("更新(&R)"), key(Qt::Key_F4));
    mnAutoRecieve = NewAction(this, QStringLiteral("mnAutoRecieve"), QStringLiteral("自動受信"));
    // A toggle item: each trigger flips its checked state before mnAutoRecieveClick runs.
    mnAutoRecieve->setCheckable(true);
    mnReceiveCancel = NewAction(this, QStringLiteral("mnReceiveCancel"), QStringLiteral("中止"));
    mnReceiveCancel->setVisible(false);
    mnClose = NewAction(this, QStringLiteral("mnClose"), QStringLiteral("終了(&Q)"));
    // Closing has to work with no database and no connection, so this item is enabled as soon as
    // it is made.
    mnClose->setEnabled(true);
    mnViewEditWnd = NewAction(this, QStringLiteral("mnViewEditWnd"),
                              QStringLiteral("編集ｳｨﾝﾄﾞｳ(&H)"), key(Qt::ALT | Qt::Key_Q));
    mnNewWindow = NewAction(this, QStringLiteral("mnNewWindow"), QStringLiteral("新着ｳｨﾝﾄﾞｳ(&N)"));
    mnAddress = NewAction(this, QStringLiteral("mnAddress"), QStringLiteral("ｱﾄﾞﾚｽ帳(&B)"),
                          key(Qt::CTRL | Qt::Key_B));
    mnFindBody = NewAction(this, QStringLiteral("mnFindBody"), QStringLiteral("本文 検索(&H)"),
                           key(Qt::ALT | Qt::Key_S));
    mnBodyFindNext = NewAction(this, QStringLiteral("mnBodyFindNext"),
                               QStringLiteral("本文 次を検索(&L)"), key(Qt::CTRL | Qt::Key_L));
    mnFind = NewAction(this, QStringLiteral("mnFind"), QStringLiteral("ﾒｰﾙ ｸｲｯｸ検索(&S)"),
                       key(Qt::Key_F3));
    N5 = NewAction(this, QStringLiteral("N5"), QStringLiteral("ﾒｰﾙ 詳細検索(&Q)"),
                   key(Qt::CTRL | Qt::Key_F3));
    mnHelp = NewAction(this, QStringLiteral("mnHelp"), QStringLiteral("ﾍﾙﾌﾟ(&H)"), key(Qt::Key_F1));
    A1 = NewAction(this, QStringLiteral("A1"), QStringLiteral("ﾊﾞｰｼﾞｮﾝ(&A)"));
    mnFuriwake =
        NewAction(this, QStringLiteral("mnFuriwake"), QStringLiteral("振り分け・ﾎﾟｯﾌﾟｱｯﾌﾟ..(&F)"));
    mnSetting =
        NewAction(this, QStringLiteral("mnSetting"), QStringLiteral("SMTP・ﾒｰﾗｰ設定...(&M)"));
    mnPOP3 = NewAction(this, QStringLiteral("mnPOP3"), QStringLiteral("POP3設定...(&P)"));
    mnDatabase = NewAction(this, QStringLiteral("mnDatabase"), QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ設定(&D)"));

    // PopupMenu1: folder tree
    popNewdir = NewAction(this, QStringLiteral("popNewdir"), QStringLiteral("新規ﾃﾞｨﾚｸﾄﾘ(&N)"));
    popDeldir = NewAction(this, QStringLiteral("popDeldir"), QStringLiteral("ﾃﾞｨﾚｸﾄﾘ削除(&D)"),
                          key(Qt::Key_Delete));
    popRendir = NewAction(this, QStringLiteral("popRendir"), QStringLiteral("名前変更(&R)"),
                          key(Qt::Key_F2));
    popToroot = NewAction(this, QStringLiteral("popToroot"), QStringLiteral("ﾙｰﾄに移動"));
    mnSetFilter = NewAction(this, QStringLiteral("mnSetFilter"), QStringLiteral("ﾌｨﾙﾀ条件(&F)"));
    popAllFilter =
        NewAction(this, QStringLiteral("popAllFilter"), QStringLiteral("全てのﾌｨﾙﾀ適用"));
    popAllFilter->setCheckable(true);
    popPaste2 = NewAction(this, QStringLiteral("popPaste2"), QStringLiteral("ﾍﾟｰｽﾄ(&P)"),
                          key(Qt::CTRL | Qt::Key_V));
    popTreeFont = NewAction(this, QStringLiteral("popTreeFont"), QStringLiteral("文字と色"));

    // PopupMenu2: mail list
    popReply = NewAction(this, QStringLiteral("popReply"), QStringLiteral("返信(&R)"),
                         key(Qt::CTRL | Qt::Key_R));
    popReplyall = NewAction(this, QStringLiteral("popReplyall"), QStringLiteral("全員に返信(&Z)"),
                            key(Qt::CTRL | Qt::Key_Z));
    popMailForward = NewAction(this, QStringLiteral("popMailForward"), QStringLiteral("転送(&F)"),
                               key(Qt::CTRL | Qt::Key_F));
    popMailHead = NewAction(this, QStringLiteral("popMailHead"), QStringLiteral("ﾍｯﾀﾞ(&H)"),
                            key(Qt::CTRL | Qt::Key_H));
    popSource = NewAction(this, QStringLiteral("popSource"), zel::Q(zel::text::kPopSourceCaption));
    popSaveEml =
        NewAction(this, QStringLiteral("popSaveEml"), zel::Q(zel::text::kPopSaveEmlCaption));
    // Starts empty and disabled; its items are the states that ChangeState receives.
    popState = NewSubmenu(this, QStringLiteral("popState"), QStringLiteral("状態変更(&S)"));
    popCopySubject = NewAction(this, QStringLiteral("popCopySubject"), QStringLiteral("件名をｺﾋﾟｰ"),
                               key(Qt::CTRL | Qt::Key_C));
    popDelmail = NewAction(this, QStringLiteral("popDelmail"), QStringLiteral("削除(&D)"),
                           key(Qt::Key_Delete));
    popCut = NewAction(this, QStringLiteral("popCut"), QStringLiteral("ｶｯﾄ(&X)"),
                       key(Qt::CTRL | Qt::Key_X));
    popPaste = NewAction(this, QStringLiteral("popPaste"), QStringLiteral("ﾍﾟｰｽﾄ(&P)"),
                         key(Qt::CTRL | Qt::Key_V));
    mnSelectall = NewAction(this, QStringLiteral("mnSelectall"), QStringLiteral("全て選択(&A)"),
                            key(Qt::CTRL | Qt::Key_A));
    mnQuickSave = NewAction(this, QStringLiteral("mnQuickSave"), QStringLiteral("ﾒｰﾙを保存"),
                            key(Qt::CTRL | Qt::Key_S));
    popOpenWeb = NewAction(this, QStringLiteral("popOpenWeb"), QStringLiteral("Webﾌﾞﾗｳｻﾞ"));
    popEditMailCol =
        NewAction(this, QStringLiteral("popEditMailCol"), QStringLiteral("表示ｶﾗﾑ編集"));
    popGridFont = NewAction(this, QStringLiteral("popGridFont"), QStringLiteral("文字と色"));

    // PopupMenu3: body pane
    C1 = NewAction(this, QStringLiteral("C1"), QStringLiteral("ｺﾋﾟｰ(&C)"));
    popMailSelAll = NewAction(this, QStringLiteral("popMailSelAll"), QStringLiteral("全て選択(&A)"),
                              key(Qt::CTRL | Qt::Key_A));
    popWrap = NewAction(this, QStringLiteral("popWrap"), QStringLiteral("折返す(&W)"),
                        key(Qt::CTRL | Qt::Key_W));
    popWrap->setCheckable(true);
    popMemoFont = NewAction(this, QStringLiteral("popMemoFont"), QStringLiteral("文字と色(&F)"));
}

// Needs CreateActions to have run and TreeView1, DBGrid1 and DBMemo1 to exist, because
// AddPaneActions and the context-menu connections below use those pointers.
void TFrmZel::CreateMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    QMenu* file = bar->addMenu(QStringLiteral("ﾌｧｲﾙ(&F)"));
    file->setObjectName(QStringLiteral("MainMenu1File"));
    file->addActions({mnNewmail, mnRecieveAll});
    // Submenus such as mnRecieve are left out of the window-wide loop below, which skips any
    // action that has a menu; mnRecieve has no shortcut.
    file->addMenu(mnRecieve);
    file->addAction(mnReceiveCancel);
    file->addActions({mnEnptyTrush, mnRefresh, mnAutoRecieve});
    file->addSeparator();
    file->addAction(mnClose);

    QMenu* view = bar->addMenu(QStringLiteral("表示(&V)"));
    view->setObjectName(QStringLiteral("MainMenu1View"));
    view->addActions({mnViewEditWnd, mnNewWindow, mnAddress});
    view->addSeparator();
    view->addActions({mnFindBody, mnBodyFindNext, mnFind, N5});
    view->addSeparator();
    view->addActions({mnHelp, A1});

    QMenu* options = bar->addMenu(QStringLiteral("設定(&O)"));
    options->setObjectName(QStringLiteral("MainMenu1Options"));
    options->addActions({mnFuriwake, mnSetting, mnPOP3, mnDatabase});

    // Main menu shortcuts act in the whole window.
    for (QMenu* menu : {file, view, options})
        for (QAction* action : menu->actions())
            if (!action->isSeparator() && action->menu() == nullptr) addAction(action);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    AddPaneActions(TreeView1, PopupMenu1,
                   {popNewdir, popDeldir, popRendir, popToroot, mnSetFilter, popAllFilter,
                    popPaste2, popTreeFont});

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    // The list's items are added in two calls around addMenu, so that popState sits between
    // popSaveEml and popCopySubject. The submenu's own action is not added to the pane.
    AddPaneActions(DBGrid1, PopupMenu2,
                   {popReply, popReplyall, popMailForward, popMailHead, popSource, popSaveEml});
    PopupMenu2->addMenu(popState);
    AddPaneActions(DBGrid1, PopupMenu2,
                   {popCopySubject, popDelmail, popCut, popPaste, mnSelectall, mnQuickSave,
                    popOpenWeb, nullptr, popEditMailCol, popGridFont});

    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    // C1 has no shortcut, so in the body pane Ctrl+C is left to the text widget.
    AddPaneActions(DBMemo1, PopupMenu3, {C1, popMailSelAll, popWrap, nullptr, popMemoFont});

    for (auto [pane, menu] : {std::pair<QWidget*, QMenu*>{TreeView1, PopupMenu1},
                              {DBGrid1, PopupMenu2},
                              {DBMemo1, PopupMenu3}}) {
        // With this policy the pane only emits customContextMenuRequested, carrying a position in
        // its own coordinates, and shows no default menu of its own.
        pane->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(pane, &QWidget::customContextMenuRequested, this,
                Guarded([this, pane = pane, menu = menu](const QPoint& pos) {
                    ShowPopup(pane, menu, pos);
                }));
    }
}

// ImageList1 has to be filled before the buttons are made. The lambda reads images 0 to 6 with
// at(), so ToolbarImages must give at least seven icons.
void TFrmZel::CreateToolBar() {
    ImageList1 = zel::ui::ToolbarImages();

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setFixedHeight(24);
    ToolBar1->setIconSize(QSize(zel::ui::kToolImageSize, zel::ui::kToolImageSize));
    // Right-clicking the toolbar shows nothing, instead of QMainWindow's menu for showing or
    // hiding toolbars.
    ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::TopToolBarArea, ToolBar1);

    // Each button starts disabled. ConnectHandlers later ties ToolButton1–4 and ToolButton8 to a
    // menu item; ToolButton5 and ToolButton6 are not in that pairing.
    const auto button = [this](const QString& name, const QString& hint, int image) {
        auto* b = new QToolButton(ToolBar1);
        b->setObjectName(name);
        b->setToolTip(hint);
        b->setIcon(ImageList1.at(image));
        b->setAutoRaise(true);
        b->setEnabled(false);
        ToolBar1->addWidget(b);
        return b;
    };
    ToolButton1 = button(QStringLiteral("ToolButton1"), QStringLiteral("新規"), 0);
    ToolButton2 = button(QStringLiteral("ToolButton2"), QStringLiteral("返信"), 1);
    ToolButton3 = button(QStringLiteral("ToolButton3"), QStringLiteral("編集"), 2);
    ToolButton4 = button(QStringLiteral("ToolButton4"), QStringLiteral("受信"), 3);
    ToolButton5 = button(QStringLiteral("ToolButton5"), QStringLiteral("ｱﾌﾟﾘ"), 4);
    ToolBar1->addSeparator();
    // ToolButton6 and ToolButton8 get an empty tooltip.
    ToolButton6 = button(QStringLiteral("ToolButton6"), QString(), 5);
    ToolButton8 = button(QStringLiteral("ToolButton8"), QString(), 6);
    ToolBar1->addSeparator();

    // ToolBar2 is a widget inside ToolBar1, not a bar of the window. It is the strip
    // ShowAttachmentButtons fills with one button per attachment. The fixed width bounds the strip
    // however many buttons it gets, and text-only style shows each button's text and no icon.
    ToolBar2 = new QToolBar(ToolBar1);
    ToolBar2->setObjectName(QStringLiteral("ToolBar2"));
    ToolBar2->setFixedWidth(150);
    ToolBar2->setMovable(false);
    ToolBar2->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QFont captionFont = zel::ui::PGothicFont(9);
    // setPixelSize replaces the point size PGothicFont set, so the captions are sized in pixels
    // regardless of screen resolution.
    captionFont.setPixelSize(11);
    ToolBar2->setFont(captionFont);
    ToolBar1->addWidget(ToolBar2);
}

// Needs CreateActions, CreateToolBar and Timer1 to exist first. The toolbar pairing runs last,
// after every Connect function has set the items' initial enabled state, so each button copies the
// final state.
void TFrmZel::ConnectHandlers() {
    connect(mnClose, &QAction::triggered, this, Guarded([this] { mnCloseClick(); }));
    // The accounts need no database.
    mnPOP3->setEnabled(true);
    // POP3 accounts are settings only, so this item works before any store connection.
    connect(mnPOP3, &QAction::triggered, this, Guarded([this] { mnPOP3Click(); }));
    // Receiving: without a store connection an account is passed over.
    mnRecieveAll->setEnabled(true);
    mnAutoRecieve->setEnabled(true);
    connect(mnRecieveAll, &QAction::triggered, this, Guarded([this] { mnRecieveAllClick(); }));
    connect(mnAutoRecieve, &QAction::triggered, this, Guarded([this] { mnAutoRecieveClick(); }));
    // Shown and enabled while a receive runs.
    connect(mnReceiveCancel, &QAction::triggered, this,
            Guarded([this] { mnReceiveCancelClick(); }));
    // Each tick of Timer1 runs Timer1Timer, which the header ties to automatic receiving and
    // ReceiveCooldown.
    connect(Timer1, &QTimer::timeout, this, Guarded([this] { Timer1Timer(); }));
    // The condition editor: the sorting rules and the detailed search.
    mnFuriwake->setEnabled(true);
    N5->setEnabled(true);
    connect(mnFuriwake, &QAction::triggered, this, Guarded([this] { mnFuriwakeClick(); }));
    connect(N5, &QAction::triggered, this, Guarded([this] { N5Click(); }));
    // The user's sections of README.md beside the program.
    mnHelp->setEnabled(true);
    connect(mnHelp, &QAction::triggered, this, Guarded([this] {
                // ProgramFolder is a byte string in the file system's encoding, so decodeName
                // turns it into a QString path rather than reading it as UTF-8.
                zel::ui::ShowHelp(this,
                                  QFile::decodeName(QByteArray::fromStdString(ProgramFolder)));
            }));
    ConnectSettingsDialogs();  // the database and the SMTP and mailer settings
    ConnectViewDialogs();
    ConnectSearchCommands();
    ConnectMailCommands();

    // Toolbar buttons that run a menu command follow its item: enabled with it, and a click
    // triggers it.
    for (auto [b, action] : {std::pair<QToolButton*, QAction*>{ToolButton1, mnNewmail},
                             {ToolButton2, popReply},
                             {ToolButton3, mnViewEditWnd},
                             {ToolButton4, mnRecieveAll},
                             {ToolButton8, popDelmail}}) {
        // The button copies the item's current state first; enabledChanged only reports later
        // changes, so without this step a button could differ from an item enabled before the
        // connection.
        b->setEnabled(action->isEnabled());
        connect(action, &QAction::enabledChanged, b, &QWidget::setEnabled);
        // A click runs the item's own triggered handlers, so the button and the menu command share
        // one code path.
        connect(b, &QToolButton::clicked, action, &QAction::trigger);
    }
}
