/*
 * Builds the message editor window: a tab strip of open drafts, To/Cc/Bcc/From/Subject fields, a
 * plain-text body, find and replace dialogs, and a menu bar whose actions run through Guarded. The
 * constructor creates the widgets and menus, restores the saved look when a left position was
 * saved, then builds the dynamic menus, connects commands and updates their states;
 * ConnectCommands needs every widget and action to exist first. Tabs holds per-draft state, and
 * CurrentTab indexes it in step with TabControl1; syncingTabs_ silences the strip's change handler
 * while code moves tabs itself. Typing in the header or body marks the current draft modified, and
 * caret moves refresh the line:column item in the menu bar.
 */
#include "ui/editor/frmmeg1.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include "core/qtext.h"
#include "core/settings/settings_keys.h"
#include "core/texts.h"
#include "ui/main/frmzel.h"
#include "ui/settings/frmfont.h"
#include "ui/shared/dialogparts.h"
#include "ui/shared/errors.h"
#include "ui/shared/fonts.h"
#include "ui/shared/helpwindow.h"
#include "ui/shared/msgbox.h"
#include "ui/shared/panefont.h"
#include "ui/shared/zelcolor.h"

namespace keys = zel::keys;
using zel::Q;
using zel::S;
using zel::ui::Guarded;

// Set elsewhere; the destructor clears it while it still points at this window.
TFrmMeg1* FrmMeg1 = nullptr;

// ---- Tab strip

TMegTabBar::TMegTabBar(QWidget* parent) : QTabBar(parent) {
    setObjectName(QStringLiteral("TabControl1"));
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setExpanding(false);
}

// A right press on a tab calls OnRightPress with that tab's index and is consumed, so QTabBar
// never handles it; a right press on empty strip is consumed too. Any other press records its
// point and clears the drag flag before the normal handling runs.
void TMegTabBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        const int index = tabAt(event->position().toPoint());
        if (index >= 0 && OnRightPress) OnRightPress(index);
        event->accept();
        return;
    }
    pressPos_ = event->position().toPoint();
    dragging_ = false;
    QTabBar::mousePressEvent(event);
}

void TMegTabBar::mouseMoveEvent(QMouseEvent* event) {
    // A drag starts once the left or middle button moves at least startDragDistance from the press
    // point, measured as a Manhattan length. Example: from (10,5) to (14,7) the length is 6.
    if ((event->buttons() & (Qt::LeftButton | Qt::MiddleButton)) &&
        (event->position().toPoint() - pressPos_).manhattanLength() >=
            QApplication::startDragDistance())
        dragging_ = true;
    QTabBar::mouseMoveEvent(event);
}

void TMegTabBar::mouseReleaseEvent(QMouseEvent* event) {
    // The flag is read and cleared before the base handler runs, so a drag never carries into the
    // next press. OnDrop runs only after a drag, with the tab under the release point.
    const bool dropped = dragging_;
    dragging_ = false;
    QTabBar::mouseReleaseEvent(event);
    if (!dropped) return;
    const int index = tabAt(event->position().toPoint());
    if (index >= 0 && OnDrop) OnDrop(index);
}

// ---- Find and replace dialogs

namespace {

// A label whose mnemonic (the letter after "&", shown underlined) moves to field.
QLabel* BuddyLabel(const QString& caption, QWidget* field) {
    auto* label = new QLabel(caption);
    label->setBuddy(field);
    return label;
}

}  // namespace

// FindButton is the default, so Enter in the text presses it. Cancel hides the dialog, which keeps
// its widgets and text for the next time it is shown.
TMegFindDialog::TMegFindDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FindDialog1"));
    setWindowTitle(QStringLiteral("検索"));
    FindText = new QLineEdit;
    FindText->setObjectName(QStringLiteral("FindText"));
    MatchCase = new QCheckBox(QStringLiteral("大文字と小文字を区別する(&C)"));
    FindButton = new QPushButton(QStringLiteral("次を検索(&F)"));
    FindButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(BuddyLabel(QStringLiteral("検索する文字列(&N):"), FindText), 0, 0);
    grid->addWidget(FindText, 0, 1);
    grid->addWidget(FindButton, 0, 2);
    grid->addWidget(MatchCase, 1, 0, 1, 2);
    grid->addWidget(CancelButton, 1, 2);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::hide);
}

// Same pattern as the find dialog, with a replace row added. FindButton is the default, and Cancel
// hides the dialog.
TMegReplaceDialog::TMegReplaceDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ReplaceDialog1"));
    setWindowTitle(QStringLiteral("置換"));
    FindText = new QLineEdit;
    FindText->setObjectName(QStringLiteral("FindText"));
    ReplaceText = new QLineEdit;
    ReplaceText->setObjectName(QStringLiteral("ReplaceText"));
    MatchCase = new QCheckBox(QStringLiteral("大文字と小文字を区別する(&C)"));
    FindButton = new QPushButton(QStringLiteral("次を検索(&F)"));
    FindButton->setDefault(true);
    ReplaceButton = new QPushButton(QStringLiteral("置換して次に(&R)"));
    ReplaceAllButton = new QPushButton(QStringLiteral("すべて置換(&A)"));
    CancelButton = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(BuddyLabel(QStringLiteral("検索する文字列(&N):"), FindText), 0, 0);
    grid->addWidget(FindText, 0, 1);
    grid->addWidget(FindButton, 0, 2);
    grid->addWidget(BuddyLabel(QStringLiteral("置換後の文字列(&P):"), ReplaceText), 1, 0);
    grid->addWidget(ReplaceText, 1, 1);
    grid->addWidget(ReplaceButton, 1, 2);
    grid->addWidget(MatchCase, 2, 0, 1, 2);
    grid->addWidget(ReplaceAllButton, 2, 2);
    grid->addWidget(CancelButton, 3, 2);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::hide);
}

// ---- The window

using zel::ui::NewAction;

// A window of its own (not a tool window of the main window, whose shortcuts would act in it
// too), owned by the main window.
TFrmMeg1::TFrmMeg1(TFrmZel& frmZel) : QMainWindow(&frmZel, Qt::Window), frmZel_(frmZel) {
    setObjectName(QStringLiteral("FrmMeg1"));
    setWindowTitle(QStringLiteral("zelmeg"));
    setFont(zel::ui::PGothicFont(9));
    resize(640, 480);
    // Drops on the window come to dropEvent. Drops on the body arrive through the viewport filter
    // installed on Memo1.
    setAcceptDrops(true);

    TabControl1 = new TMegTabBar;
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    popClose = PopupMenu1->addAction(QStringLiteral("閉じる"));
    popClose->setObjectName(QStringLiteral("popClose"));

    // The buttons take no focus and are never default, so clicking them leaves the caret in its
    // field and Enter does not press them.
    const auto button = [](const QString& name, const QString& caption) {
        auto* b = new QPushButton(caption);
        b->setObjectName(name);
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    // Header fields refuse drops, so dropped files are not inserted into them as text.
    const auto edit = [](const QString& name) {
        auto* e = new QLineEdit;
        e->setObjectName(name);
        e->setAcceptDrops(false);
        return e;
    };
    Button1 = button(QStringLiteral("Button1"), QStringLiteral("宛先(&T)"));
    Button2 = button(QStringLiteral("Button2"), QStringLiteral("CC(&C)"));
    Button3 = button(QStringLiteral("Button3"), QStringLiteral("BCC(&B)"));
    EdtTo = edit(QStringLiteral("EdtTo"));
    EdtCc = edit(QStringLiteral("EdtCc"));
    EdtBcc = edit(QStringLiteral("EdtBcc"));
    EdtSubject = edit(QStringLiteral("EdtSubject"));
    EdtFrom = new QComboBox;
    EdtFrom->setObjectName(QStringLiteral("EdtFrom"));
    EdtFrom->setEditable(true);
    // NoInsert keeps a typed address out of the sender list. The combo's own line edit refuses
    // drops as well.
    EdtFrom->setInsertPolicy(QComboBox::NoInsert);
    EdtFrom->setAcceptDrops(false);
    EdtFrom->lineEdit()->setAcceptDrops(false);

    Memo1 = new QPlainTextEdit;
    Memo1->setObjectName(QStringLiteral("Memo1"));
    // Tab types a tab character in the body instead of moving the focus.
    Memo1->setTabChangesFocus(false);
    Memo1->viewport()->installEventFilter(this);

    auto* fields = new QGridLayout;
    fields->setContentsMargins(2, 2, 4, 2);
    fields->setHorizontalSpacing(4);
    fields->setVerticalSpacing(1);
    fields->addWidget(Button1, 0, 0);
    fields->addWidget(EdtTo, 0, 1);
    fields->addWidget(Button2, 1, 0);
    fields->addWidget(EdtCc, 1, 1);
    fields->addWidget(Button3, 2, 0);
    fields->addWidget(EdtBcc, 2, 1);
    fields->addWidget(new QLabel(QStringLiteral("差出人")), 3, 0, Qt::AlignRight);
    fields->addWidget(EdtFrom, 3, 1);
    fields->addWidget(new QLabel(QStringLiteral("件名")), 4, 0, Qt::AlignRight);
    fields->addWidget(EdtSubject, 4, 1);
    fields->setColumnStretch(1, 1);

    auto* client = new QWidget;
    auto* column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(TabControl1);
    column->addLayout(fields);
    column->addWidget(Memo1, 1);
    setCentralWidget(client);

    FindDialog1 = new TMegFindDialog(this);
    ReplaceDialog1 = new TMegReplaceDialog(this);
    // Maps the four buttons to ReplaceAnswer. Any other result, such as closing the box, counts as
    // Cancel.
    AskReplace = [this] {
        QMessageBox box(
            QMessageBox::Question, Q(zel::text::kConfirmCaption), Q(zel::text::kReplaceQuestion),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::YesToAll, this);
        switch (box.exec()) {
            case QMessageBox::Yes:
                return ReplaceAnswer::Yes;
            case QMessageBox::No:
                return ReplaceAnswer::No;
            case QMessageBox::YesToAll:
                return ReplaceAnswer::All;
            default:
                return ReplaceAnswer::Cancel;
        }
    };
    // Returns an empty string when the user cancels. It filters on *.txt.
    ChooseOpenFile = [this] {
        const QString chosen = QFileDialog::getOpenFileName(
            this, QString(), zel::ui::FileDialogStart(), QStringLiteral("*.txt (*.txt)"));
        zel::ui::RememberFileDialogPath(chosen);
        return chosen;
    };
    // The dialog adds ".txt" when no suffix is typed. It returns an empty string on cancel or when
    // nothing is selected.
    ChooseSaveFile = [this](const QString& start) {
        QFileDialog dialog(this, QString(), zel::ui::FileDialogStart(start),
                           QStringLiteral("*.txt (*.txt)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("txt"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        zel::ui::RememberFileDialogPath(dialog.selectedFiles().front());
        return dialog.selectedFiles().front();
    };
    // Reads the live keyboard state rather than the state of any event.
    CtrlHeld = [] {
        return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
    };

    CreateMenus();
    // Gives Wrap1 and the scroll bars a defined state even when no settings were saved.
    SetWrap(false);

    // The look saved by the last session.
    const zel::Settings& s = frmZel_.Settings;
    // The saved look is applied only when MegLeft is not empty. Each missing number keeps the
    // current size or position, and only the exact value "1" turns wrapping on.
    if (!s.Get(keys::MegLeft).empty()) {
        resize(s.GetInt(keys::MegWidth).value_or(width()),
               s.GetInt(keys::MegHeight).value_or(height()));
        move(s.GetInt(keys::MegLeft).value_or(x()), s.GetInt(keys::MegTop).value_or(y()));
        SetWrap(s.Get(keys::MegWrap) == "1");
        if (const auto font = s.GetFont(keys::MegFont)) zel::ui::ApplyFontSpec(Memo1, *font);
        ApplyFieldColours();
    }
    // These run after the restore, and ConnectCommands runs before UpdateCommandStates.
    BuildBoilerplateMenu();
    LoadSenders();
    ConnectCommands();
    UpdateCommandStates();
    BuildAttachmentMenu(-1);
}

TFrmMeg1::~TFrmMeg1() {
    if (::FrmMeg1 == this) ::FrmMeg1 = nullptr;
}

void TFrmMeg1::CreateMenus() {
    // Wraps a key combination as the shortcut of an action.
    const auto key = [](QKeyCombination k) { return QKeySequence(k); };
    New1 = NewAction(this, QStringLiteral("New1"), QStringLiteral("新規(&N)"),
                     key(Qt::CTRL | Qt::Key_N));
    Open1 = NewAction(this, QStringLiteral("Open1"), QStringLiteral("開く(&O)"), key(Qt::Key_F3));
    mnSend = NewAction(this, QStringLiteral("mnSend"), QStringLiteral("送信"), key(Qt::Key_F10));
    mnSendHikyak = NewAction(this, QStringLiteral("mnSendHikyak"), QStringLiteral("送信(hikyak)"),
                             key(Qt::SHIFT | Qt::Key_F10));
    Save1 = NewAction(this, QStringLiteral("Save1"), QStringLiteral("保存(&S)"), key(Qt::Key_F2));
    SaveFile1 = NewAction(this, QStringLiteral("SaveFile1"), QStringLiteral("ﾌｧｲﾙに保存(&A)"),
                          key(Qt::CTRL | Qt::Key_S));
    // Ctrl+R belongs to CtrlR alone, which runs whichever of reply and replace the shown tab
    // offers; the two items only show the key.
    mnReply = NewAction(this, QStringLiteral("mnReply"), QStringLiteral("返信(&R)\tCtrl+R"));
    mnReplyAll = NewAction(this, QStringLiteral("mnReplyAll"), QStringLiteral("全員に返信(&Z)"));
    mnForward = NewAction(this, QStringLiteral("mnForward"), QStringLiteral("転送(&T)"));
    Close1 = NewAction(this, QStringLiteral("Close1"), QStringLiteral("閉じる(&C)"),
                       key(Qt::ALT | Qt::Key_F3));
    CloseWindow1 = NewAction(this, QStringLiteral("CloseWindow1"),
                             QStringLiteral("ｳｨﾝﾄﾞｳを閉じる(&X)"), key(Qt::Key_Escape));
    PasteNew1 = NewAction(this, QStringLiteral("PasteNew1"), QStringLiteral("新規ﾍﾟｰｽﾄ"),
                          key(Qt::CTRL | Qt::Key_P));
    SelectAll1 = NewAction(this, QStringLiteral("SelectAll1"), QStringLiteral("全て選択(&A)"),
                           key(Qt::CTRL | Qt::Key_A));
    Find1 = NewAction(this, QStringLiteral("Find1"), QStringLiteral("検索(&F)"),
                      key(Qt::ALT | Qt::Key_S));
    FindNext1 = NewAction(this, QStringLiteral("FindNext1"), QStringLiteral("次を検索(&N)"),
                          key(Qt::CTRL | Qt::Key_L));
    Replace1 = NewAction(this, QStringLiteral("Replace1"), QStringLiteral("置換(&R)\tCtrl+R"));
    // CtrlR has no text and is added to the window itself rather than to a menu, so its shortcut
    // works while it shows nowhere.
    CtrlR = NewAction(this, QStringLiteral("CtrlR"), QString(), key(Qt::CTRL | Qt::Key_R));
    addAction(CtrlR);
    Sign1 = NewAction(this, QStringLiteral("Sign1"), QStringLiteral("署名(&N)"),
                      key(Qt::ALT | Qt::Key_N));
    TeikeiSetting1 =
        NewAction(this, QStringLiteral("TeikeiSetting1"), QStringLiteral("定型文の設定..."));
    SignSetting1 = NewAction(this, QStringLiteral("SignSetting1"), QStringLiteral("署名の設定..."));
    NextFile1 =
        NewAction(this, QStringLiteral("NextFile1"), QStringLiteral("次のﾌｧｲﾙ"), key(Qt::Key_F6));
    PrevFile1 = NewAction(this, QStringLiteral("PrevFile1"), QStringLiteral("前のﾌｧｲﾙ"),
                          key(Qt::SHIFT | Qt::Key_F6));
    Maximize1 =
        NewAction(this, QStringLiteral("Maximize1"), QStringLiteral("最大化"), key(Qt::Key_F5));
    Wrap1 = NewAction(this, QStringLiteral("Wrap1"), QStringLiteral("折返し"),
                      key(Qt::CTRL | Qt::Key_W));
    // Its checked state is the wrap state that SetWrap sets and WrapOn reads.
    Wrap1->setCheckable(true);
    Font1 = NewAction(this, QStringLiteral("Font1"), QStringLiteral("文字と色"));
    MailWindow1 = NewAction(this, QStringLiteral("MailWindow1"), QStringLiteral("ﾒｰﾙｳｨﾝﾄﾞｳ"),
                            key(Qt::ALT | Qt::Key_Q));
    SqlTest1 = NewAction(this, QStringLiteral("SqlTest1"), QStringLiteral("<#SQL#> 変数のﾃｽﾄ"));

    // Nothing to send before a tab opens (UpdateCommandStates).
    mnSend->setEnabled(false);
    mnSendHikyak->setEnabled(false);

    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    mnFile = bar->addMenu(QStringLiteral("ﾌｧｲﾙ(&F)"));
    mnFile->setObjectName(QStringLiteral("mnFile"));
    mnFile->addActions({New1, Open1});
    mnFile->addSeparator();
    mnFile->addActions({mnSend, mnSendHikyak, Save1, SaveFile1});
    mnFile->addSeparator();
    mnFile->addActions({mnReply, mnReplyAll, mnForward});
    mnFile->addSeparator();
    mnFile->addActions({Close1, CloseWindow1});
    mnEdit = bar->addMenu(QStringLiteral("編集(&E)"));
    mnEdit->setObjectName(QStringLiteral("mnEdit"));
    mnEdit->addActions({PasteNew1, SelectAll1});
    mnEdit->addSeparator();
    mnEdit->addActions({Find1, FindNext1, Replace1});
    mnInsert = bar->addMenu(QStringLiteral("挿入(&I)"));
    mnInsert->setObjectName(QStringLiteral("mnInsert"));
    mnTeikei = mnInsert->addMenu(QStringLiteral("定型文(&T)"));
    mnTeikei->setObjectName(QStringLiteral("mnTeikei"));
    mnInsert->addAction(Sign1);
    mnInsert->addSeparator();
    mnInsert->addActions({TeikeiSetting1, SignSetting1});
    mnView = bar->addMenu(QStringLiteral("表示(&V)"));
    mnView->setObjectName(QStringLiteral("mnView"));
    mnView->addActions({NextFile1, PrevFile1, Maximize1, Wrap1, Font1});
    mnView->addSeparator();
    mnView->addActions({MailWindow1, SqlTest1});
    mnAttachment = bar->addMenu(QStringLiteral("添付(&T)"));
    mnAttachment->setObjectName(QStringLiteral("mnAttachment"));
    // These two bar actions work as status displays: line:column of the caret, and "@" once the
    // draft is modified.
    menuCol = bar->addAction(QStringLiteral("0:0"));
    menuCol->setObjectName(QStringLiteral("menuCol"));
    menuModify = bar->addAction(QString());
    menuModify->setObjectName(QStringLiteral("menuModify"));
}

void TFrmMeg1::ConnectCommands() {
    // Every handler connected through this helper is wrapped in Guarded.
    const auto on = [this](QAction* a, auto handler) {
        connect(a, &QAction::triggered, this, Guarded(std::move(handler)));
    };
    on(New1, [this] { New1Click(); });
    on(Open1, [this] { OpenFileClick(); });
    on(Save1, [this] { SaveClick(); });
    on(SaveFile1, [this] { SaveFileClick(); });
    on(mnReply, [this] { ReplyClick(false, false); });
    on(mnReplyAll, [this] { ReplyClick(true, false); });
    on(mnForward, [this] { ReplyClick(false, true); });
    on(Close1, [this] { CloseClick(); });
    on(popClose, [this] { CloseClick(); });
    on(CloseWindow1, [this] { CloseWindowClick(); });
    on(PasteNew1, [this] { PasteNewClick(); });
    on(SelectAll1, [this] { Memo1->selectAll(); });
    on(Find1, [this] { FindClick(); });
    on(FindNext1, [this] { FindNextClick(); });
    on(Replace1, [this] { ReplaceClick(); });
    on(CtrlR, [this] { CtrlRClick(); });
    on(Sign1, [this] { InsertSignature(); });
    on(TeikeiSetting1, [this] { TeikeiSettingClick(); });
    on(SignSetting1, [this] { SignSettingClick(); });
    on(NextFile1, [this] { NextFileClick(); });
    on(PrevFile1, [this] { PrevFileClick(); });
    on(Maximize1, [this] { MaximizeClick(); });
    on(Wrap1, [this] { SetWrap(Wrap1->isChecked()); });
    on(Font1, [this] { FontClick(); });
    on(MailWindow1, [this] { MailWindowClick(); });
    on(SqlTest1, [this] { SqlTestClick(); });
    on(mnSend, [this] { SendViaSmtp(); });
    on(mnSendHikyak, [this] { mnSendhikyakClick(); });
    connect(Button1, &QPushButton::clicked, this, Guarded([this] { AddressButtonClick(EdtTo); }));
    connect(Button2, &QPushButton::clicked, this, Guarded([this] { AddressButtonClick(EdtCc); }));
    connect(Button3, &QPushButton::clicked, this, Guarded([this] { AddressButtonClick(EdtBcc); }));
    // activated fires only on a user's choice, and the chosen index is stored as is.
    connect(EdtFrom, &QComboBox::activated, this, [this](int index) { SenderIndex = index; });
    // Typing in a header field changes the draft as typing in the body does.
    for (QLineEdit* field : {EdtTo, EdtCc, EdtBcc, EdtSubject})
        connect(field, &QLineEdit::textEdited, this, [this] { MarkModified(); });

    connect(
        Memo1->document(), &QTextDocument::contentsChange, this,
        [this](int position, int removed, int added) { BodyChanged(position, removed, added); });
    connect(Memo1, &QPlainTextEdit::cursorPositionChanged, this, [this] { ShowCaretPosition(); });

    // Returns when the change comes from code under syncingTabs_, when the strip has no tabs (-1),
    // or when the tab is already current, so SwitchTab does not run twice.
    connect(TabControl1, &QTabBar::currentChanged, this, Guarded([this](int index) {
                if (syncingTabs_ || index < 0 || index == CurrentTab) return;
                SwitchTab(index, true);
            }));
    // The strip's callbacks are plain functions, so they run their work through RunCommand.
    TabControl1->OnDrop = [this](int index) { zel::ui::RunCommand([&] { TabMoved(index); }); };
    TabControl1->OnRightPress = [this](int index) {
        zel::ui::RunCommand([&] {
            if (index != CurrentTab) SwitchTab(index, true);
        });
        // The menu opens after the switch, so popClose acts on the tab that was pressed.
        PopupMenu1->popup(QCursor::pos());
    };

    // The Ctrl state is read when the item fires and passed to AttachmentItemClick.
    connect(mnAttachment, &QMenu::triggered, this, Guarded([this](QAction* item) {
                AttachmentItemClick(
                    item, QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier));
            }));

    connect(FindDialog1->FindButton, &QPushButton::clicked, this,
            Guarded([this] { FindDialogFind(); }));
    connect(ReplaceDialog1->FindButton, &QPushButton::clicked, this,
            Guarded([this] { ReplaceDialogFind(); }));
    connect(ReplaceDialog1->ReplaceButton, &QPushButton::clicked, this,
            Guarded([this] { ReplaceDialogReplace(); }));
    connect(ReplaceDialog1->ReplaceAllButton, &QPushButton::clicked, this,
            Guarded([this] { ReplaceDialogReplaceAll(); }));
}

void TFrmMeg1::BodyChanged(int /*position*/, int removed, int added) {
    // SuppressChange lets code set the body without marking the draft. A change of zero
    // characters, such as a format-only change, is ignored.
    if (SuppressChange || (removed == 0 && added == 0)) return;
    MarkModified();
}

void TFrmMeg1::MarkModified() {
    // With no open tab there is nothing to mark.
    if (CurrentTab < 0) return;
    Tabs[CurrentTab].modified = true;
    menuModify->setText(QStringLiteral("@"));
}

void TFrmMeg1::ShowCaretPosition() {
    const QTextCursor cursor = Memo1->textCursor();
    const QTextBlock block = cursor.block();
    // The column counts the bytes of the line before the caret, as the text is kept.
    const std::size_t column = S(block.text().left(cursor.positionInBlock())).size();
    // Lines count from 1, as do columns. Example: two double-byte characters before the caret on
    // the third line make 4 bytes, shown as "3:5".
    menuCol->setText(QStringLiteral("%1:%2").arg(block.blockNumber() + 1).arg(column + 1));
}

// Header fields take the body's Base and Text colours for the Active and Inactive groups. EdtFrom
// and its line edit are both set because each has its own palette.
void TFrmMeg1::ApplyFieldColours() {
    const QPalette body = Memo1->palette();
    for (QWidget* field : std::initializer_list<QWidget*>{EdtTo, EdtCc, EdtBcc, EdtFrom,
                                                          EdtFrom->lineEdit(), EdtSubject}) {
        QPalette palette = field->palette();
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            palette.setColor(group, QPalette::Base, body.color(group, QPalette::Base));
            palette.setColor(group, QPalette::Text, body.color(group, QPalette::Text));
        }
        field->setPalette(palette);
    }
}

void TFrmMeg1::SetWrap(bool on) {
    Wrap1->setChecked(on);
    Memo1->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    // The vertical bar is always shown. The horizontal bar is shown only without wrapping, since
    // wrapped lines never run past the width.
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
}

bool TFrmMeg1::WrapOn() const { return Wrap1->isChecked(); }

// Gathers the unstorable characters of the sender, the header fields and the body. Returns false
// when the user declines to go on with them lost.
bool TFrmMeg1::FieldsStorable() const {
    QString lost;
    for (const QString& text : {EdtFrom->currentText(), EdtTo->text(), EdtCc->text(),
                                EdtBcc->text(), EdtSubject->text(), Memo1->toPlainText()})
        lost += zel::CheckedS(text).lost;
    // Each character once, though several fields hold it.
    return zel::ui::AcceptUnstorable(zel::CheckedS(lost).lost);
}

zel::WindowRect TFrmMeg1::Geometry() const { return {x(), y(), width(), height()}; }

void TFrmMeg1::NextFileClick() {
    if (Tabs.Count() == 0) return;
    // Wraps around. Example: with 3 tabs, Next from 2 goes to 0, and Prev from 0 goes to (0+3-1)%3
    // = 2.
    SwitchTab((CurrentTab + 1) % Tabs.Count(), true);
}

void TFrmMeg1::PrevFileClick() {
    if (Tabs.Count() == 0) return;
    SwitchTab((CurrentTab + Tabs.Count() - 1) % Tabs.Count(), true);
}

void TFrmMeg1::MaximizeClick() {
    // F5 toggles between maximized and normal.
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

void TFrmMeg1::MailWindowClick() {
    frmZel_.show();
    frmZel_.raise();
    frmZel_.activateWindow();
}

void TFrmMeg1::CloseWindowClick() { hide(); }

void TFrmMeg1::FontClick() {
    if (zel::ui::EditPaneFont(frmZel_, {Memo1}, keys::MegFont)) ApplyFieldColours();
}

// Moves the current tab to the drop position in Tabs and in the strip, with syncingTabs_ set so
// currentChanged does not start a SwitchTab. Nothing happens without a current tab, for an index
// out of range, or for the same place. Example: with tabs A B C D, current 0 dropped on 2 gives B
// C A D and CurrentTab 2.
void TFrmMeg1::TabMoved(int to) {
    if (CurrentTab < 0 || to < 0 || to >= Tabs.Count() || to == CurrentTab) return;
    const int from = CurrentTab;
    Tabs.Move(from, to);
    syncingTabs_ = true;
    TabControl1->moveTab(from, to);
    TabControl1->setCurrentIndex(to);
    syncingTabs_ = false;
    CurrentTab = to;
}

// Files dropped on the body or anywhere else on the window.
bool TFrmMeg1::eventFilter(QObject* watched, QEvent* event) {
    // URL drags over the body viewport are accepted and consumed, so the text edit never inserts
    // them; URL drops go to the window's dropEvent. All other events take the normal path.
    if (watched == Memo1->viewport()) {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (drag->mimeData()->hasUrls()) {
                drag->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            if (drop->mimeData()->hasUrls()) {
                dropEvent(drop);
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TFrmMeg1::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags that carry URLs are accepted.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

// Keeps only local files, so the list can be empty when only remote URLs are dropped. The list is
// passed to AcceptDroppedFiles through RunCommand.
void TFrmMeg1::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    event->acceptProposedAction();
    zel::ui::RunCommand([&] { AcceptDroppedFiles(paths); });
}
