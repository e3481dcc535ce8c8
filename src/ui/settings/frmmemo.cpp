/*
 * Hosts the condition editor window and the main window's commands that open it and act on its OK.
 * The constructor builds the text area, the rules hint, the OK/Cancel panel and the column menu,
 * then restores size, position and font from Settings. A command must set frmZel.MemoMode before
 * calling Open, because Open reads it to show or hide the hint. OK calls ApplyMemo, which reads
 * the text and dispatches on that same MemoMode: into Settings and the file, into the search
 * condition, into a folder's filter, or into an SQL test.
 */
#include "ui/settings/frmmemo.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QTextCursor>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/browse/folder_commands.h"
#include "core/browse/memo.h"
#include "core/qtext.h"
#include "core/settings/settings_keys.h"
#include "core/texts.h"
#include "ui/main/frmzel.h"
#include "ui/main/startup.h"
#include "ui/settings/frmfont.h"
#include "ui/shared/errors.h"
#include "ui/shared/fonts.h"
#include "ui/shared/msgbox.h"
#include "ui/shared/panefont.h"
#include "ui/shared/zelcolor.h"

namespace keys = zel::keys;
using zel::Q;
using zel::S;
using zel::ui::Guarded;

namespace {

// The panel is 27 pixels high and the buttons 23, so FormResize sets their top to (27 - 23) / 2 =
// 2, centring them vertically.
constexpr int kPanelHeight = 27;
constexpr int kButtonWidth = 60;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 3;

}  // namespace

// No parent window: while a tool window with a parent is active, the parent's shortcuts act
// too (the main window's menu letters among them) and would clash with the column keys.
TFrmMemo::TFrmMemo(TFrmZel& frmZel)
    : QMainWindow(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint), frmZel_(frmZel) {
    setObjectName(QStringLiteral("FrmMemo"));
    setFont(zel::ui::PGothicFont(9));
    move(231, 204);
    resize(373, 260);

    Memo1 = new QPlainTextEdit;
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // "Terminal" at 13 pixels; where no such face is installed a fixed-pitch one stands in.
    QFont fixed = Memo1->font();
    fixed.setStyleHint(QFont::TypeWriter);
    Memo1->setFont(fixed);
    zel::ui::ApplyFontSpec(Memo1,
                           {128, zel::ui::kClWindowText, -13, "Terminal", 0, zel::ui::kClWindow});

    Panel1 = new QWidget;
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(kPanelHeight);
    // The buttons sit in Panel1 without a layout; FormResize places them by absolute position.
    Button1 = new QPushButton(QStringLiteral("&OK"), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("&Cancel"), Panel1);
    Button2->setObjectName(QStringLiteral("Button2"));
    for (QPushButton* b : {Button1, Button2}) {
        // With auto-default off, a focused button does not become the default for Enter.
        b->setAutoDefault(false);
        b->resize(kButtonWidth, kButtonHeight);
    }

    // The rules' form, shown above the text while it holds the sorting rules.
    SyntaxHint = new QLabel(QStringLiteral("1行に1つ:  条件 >> ﾌｫﾙﾀﾞID  または  条件 >> pop"));
    SyntaxHint->setObjectName(QStringLiteral("SyntaxHint"));
    SyntaxHint->setContentsMargins(3, 2, 3, 2);
    SyntaxHint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    SyntaxHint->hide();

    auto* client = new QWidget;
    auto* column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(SyntaxHint);
    // The stretch factor gives the text area every pixel left over by the hint and the
    // fixed-height panel.
    column->addWidget(Memo1, 1);
    column->addWidget(Panel1);
    setCentralWidget(client);

    // Each action belongs to the window and is added to it, so its shortcut works while the menu
    // is closed.
    const auto action = [this](const QString& name, const QString& caption,
                               const QKeySequence& shortcut = {}) {
        auto* a = new QAction(caption, this);
        a->setObjectName(name);
        a->setShortcut(shortcut);
        addAction(a);  // the shortcut acts anywhere in this window
        return a;
    };
    const auto alt = [](Qt::Key k) { return QKeySequence(Qt::ALT | k); };
    const auto shiftAlt = [](Qt::Key k) { return QKeySequence(Qt::SHIFT | Qt::ALT | k); };
    ID1 = action(QStringLiteral("ID1"), QStringLiteral("ﾒｰﾙID"), alt(Qt::Key_M));
    ID2 = action(QStringLiteral("ID2"), QStringLiteral("ﾃﾞｨﾚｸﾄﾘID"), shiftAlt(Qt::Key_D));
    N2 = action(QStringLiteral("N2"), QStringLiteral("差出人"), alt(Qt::Key_F));
    N3 = action(QStringLiteral("N3"), QStringLiteral("宛先"), alt(Qt::Key_R));
    Cc1 = action(QStringLiteral("Cc1"), QStringLiteral("Cc"), shiftAlt(Qt::Key_C));
    Bcc1 = action(QStringLiteral("Bcc1"), QStringLiteral("Bcc"), shiftAlt(Qt::Key_B));
    N4 = action(QStringLiteral("N4"), QStringLiteral("送信日"), alt(Qt::Key_D));
    N9 = action(QStringLiteral("N9"), QStringLiteral("件名"), alt(Qt::Key_S));
    N6 = action(QStringLiteral("N6"), QStringLiteral("本文"), alt(Qt::Key_B));
    N7 = action(QStringLiteral("N7"), QStringLiteral("ｻｲｽﾞ"), shiftAlt(Qt::Key_S));
    N8 = action(QStringLiteral("N8"), QStringLiteral("受信日"), shiftAlt(Qt::Key_R));
    mnLike = action(QStringLiteral("mnLike"), QStringLiteral("like '%%'"), alt(Qt::Key_L));
    popColor = action(QStringLiteral("popColor"), QStringLiteral("文字と色"));
    connect(popColor, &QAction::triggered, this, Guarded([this] { zel::ui::EditMemoFont(*this); }));

    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    QMenu* columns = bar->addMenu(QStringLiteral("ｶﾗﾑ挿入"));
    columns->setObjectName(QStringLiteral("MainMenu1Columns"));
    columns->addActions({ID1, ID2, N2, N3, Cc1, Bcc1, N4, N9, N6, N7, N8});
    columns->addSeparator();
    columns->addAction(mnLike);
    QMenu* view = bar->addMenu(QStringLiteral("表示"));
    view->setObjectName(QStringLiteral("MainMenu1View"));
    view->addAction(popColor);

    // Each column item inserts its field name and a space. For example, N9 (Alt+S) puts "subject "
    // at the caret.
    for (auto [a, field] : {std::pair<QAction*, const char*>{ID1, "m_id"},
                            {ID2, "d_id"},
                            {N2, "mailfrom"},
                            {N3, "recipients"},
                            {Cc1, "cc"},
                            {Bcc1, "bcc"},
                            {N4, "date"},
                            {N9, "subject"},
                            {N6, "body"},
                            {N7, "size"},
                            {N8, "regdate"}}) {
        // The text is built once per action and captured by value, so every handler keeps its own
        // string after the loop ends.
        const QString text = QString::fromLatin1(field) + QLatin1Char(' ');
        connect(a, &QAction::triggered, this, Guarded([this, text] { InsertColumn(text); }));
    }
    connect(mnLike, &QAction::triggered, this, Guarded([this] { mnLikeClick(); }));
    connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, Guarded([this] { Button2Click(); }));

    const zel::Settings& s = frmZel_.Settings;
    // Stored geometry is used only when MemoWidth has a value, and the stored font is applied only
    // in that case too. A missing height, left or top keeps the current value, so MemoWidth=500
    // alone gives 500 x 260 at 231,204.
    if (!s.Get(keys::MemoWidth).empty()) {
        resize(*s.GetInt(keys::MemoWidth), s.GetInt(keys::MemoHeight).value_or(height()));
        move(s.GetInt(keys::MemoLeft).value_or(x()), s.GetInt(keys::MemoTop).value_or(y()));
        if (const auto font = s.GetFont(keys::FrmMemoFont)) zel::ui::ApplyFontSpec(Memo1, *font);
    }
    // Places the buttons for the width just set, without waiting for the first resize event.
    FormResize();
}

void TFrmMemo::Open(const std::string& caption, const std::string& text) {
    setWindowTitle(Q(caption));
    // The hint is shown only for the sorting rules; MemoMode must already hold the new mode here.
    SyntaxHint->setVisible(frmZel_.MemoMode == zel::MemoMode::SortingRules);
    // setPlainText replaces the whole text and clears the undo history, so an edit left from an
    // earlier mode is gone.
    Memo1->setPlainText(Q(text));
    show();
    // Raising and activating brings forward a window that was already open behind others and gives
    // it the keyboard.
    raise();
    activateWindow();
}

std::string TFrmMemo::Text() const { return S(Memo1->toPlainText()); }

zel::WindowRect TFrmMemo::Geometry() const { return {x(), y(), width(), height()}; }

void TFrmMemo::Button1Click() {
    // The SQL test keeps the window open, so its result box appears over the text and the user can
    // edit and run it again.
    if (frmZel_.MemoMode != zel::MemoMode::SqlTest) hide();
    frmZel_.ApplyMemo();
}

void TFrmMemo::Button2Click() { hide(); }

void TFrmMemo::InsertColumn(const QString& text) {
    Memo1->setFocus();
    // Focus comes first so that the caret and selection of the text area receive the insert; a
    // selection is replaced.
    Memo1->insertPlainText(text);
}

void TFrmMemo::mnLikeClick() {
    // "like '%%' " ends with %, quote and space. Moving back 3 characters from the end puts the
    // caret between the two % signs, ready for the search word.
    InsertColumn(QStringLiteral("like '%%' "));
    QTextCursor caret = Memo1->textCursor();
    caret.movePosition(QTextCursor::PreviousCharacter, QTextCursor::MoveAnchor, 3);
    Memo1->setTextCursor(caret);
}

void TFrmMemo::FormResize() {
    // With width 373: Cancel's x is 373 - 3 - 60 = 310 and OK's x is 310 - 3 - 60 = 247, both at
    // top 2.
    const int right = width();
    const int top = (kPanelHeight - kButtonHeight) / 2;
    Button2->move(right - kButtonGap - kButtonWidth, top);
    Button1->move(Button2->x() - kButtonGap - kButtonWidth, top);
}

void TFrmMemo::resizeEvent(QResizeEvent* event) {
    // The base handler runs first, then the buttons follow the new width.
    QMainWindow::resizeEvent(event);
    FormResize();
}

// ---- Main window operations that open the editor or act on its OK ----

void TFrmZel::mnFuriwakeClick() {
    // The command does nothing while the editor window does not exist.
    if (::FrmMemo == nullptr) return;
    // The mode is set before Open, which reads it for the hint and which ApplyMemo reads again on
    // OK.
    MemoMode = zel::MemoMode::SortingRules;
    ::FrmMemo->Open(zel::text::kMemoSortingCaption, zel::FamilyMemoText(Settings, keys::Div));
}

void TFrmZel::EditSignatures() {
    if (::FrmMemo == nullptr) return;
    MemoMode = zel::MemoMode::Signatures;
    ::FrmMemo->Open(zel::text::kMemoSignatureCaption, zel::FamilyMemoText(Settings, keys::Sign));
}

void TFrmZel::N5Click() {
    if (::FrmMemo == nullptr) return;
    MemoMode = zel::MemoMode::DetailedSearch;
    ::FrmMemo->Open(zel::text::kMemoSearchCaption, SearchCondition);
}

void TFrmZel::RemoveSettingLines(std::string_view word) { zel::RemoveSettingLines(Settings, word); }

void TFrmZel::ApplyMemo() {
    if (::FrmMemo == nullptr) return;
    // The text is read once, before the switch; every case works on this copy.
    const std::string text = ::FrmMemo->Text();
    switch (MemoMode) {
        case zel::MemoMode::SortingRules:
        case zel::MemoMode::Signatures:
            // Sorting rules and signatures go into Settings and are written to the settings file
            // at once.
            zel::ApplyMemoToSettings(Settings, MemoMode, text);
            WriteSettingsFile();
            break;
        case zel::MemoMode::DetailedSearch:
            // The detailed search keeps the text as the condition, then rebuilds the mail list.
            SearchCondition = text;
            RefreshMailList(true);
            break;
        case zel::MemoMode::FolderFilter:
            // The folder filter is written through DM1 for the folder in FilterFolderId before the
            // list is rebuilt.
            zel::WriteFolderFilter(DM1, FilterFolderId, text);
            RefreshMailList(false);
            break;
        case zel::MemoMode::SqlTest:
            // The SQL test runs the text on DM1 and shows the result; the editor stays open (see
            // Button1Click).
            zel::ui::MessageBox(zel::SqlTestMessage(zel::RunSqlTest(DM1, text)),
                                zel::text::kSqlTestCaption, zel::ui::MsgButtons::Ok,
                                zel::ui::MsgIcon::None);
            break;
        // For the read-only header view and for no mode, OK only hides the window.
        case zel::MemoMode::HeaderView:
        case zel::MemoMode::None:
            break;
    }
}
