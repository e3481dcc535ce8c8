#include "ui/main/frmzel.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>

#include "core/browse/mail_columns.h"
#include "core/browse/mail_list_model.h"
#include "core/qtext.h"
#include "core/settings/password.h"
#include "core/settings/settings_keys.h"
#include "core/settings/split_bar.h"
#include "core/settings/zel_ini.h"
#include "core/store/sqltext.h"
#include "core/texts.h"
#include "ui/editor/frmmeg1.h"
#include "ui/main/foldertree.h"
#include "ui/shared/fonts.h"
#include "ui/shared/msgbox.h"
#include "ui/shared/panefont.h"

namespace keys = zel::keys;
using zel::Q;
using zel::S;

namespace {

// The list's columns up to date and size (the last of them) within width: the columns before
// them give up width, the widest first, none below kNarrowest. Without either, nothing changes.
void FitMailColumns(zel::Settings& settings, int width) {
    constexpr int kNarrowest = 60;
    const std::vector<std::string> fields = zel::SplitBar(settings.Get(keys::ColMail), '|');
    std::vector<std::string> pieces = zel::SplitBar(settings.Get(keys::ColMailSize), '|');
    std::vector<int> widths;
    for (const std::string& piece : pieces) {
        try {
            widths.push_back(std::max(std::stoi(piece), 0));
        } catch (const std::exception&) {
            return;  // a list the user broke is left to the column editor
        }
    }
    const auto date = std::ranges::find(fields, "date");
    const auto size = std::ranges::find(fields, "size");
    if (date == fields.end() || size == fields.end()) return;
    const auto last = static_cast<std::size_t>(std::max(date, size) - fields.begin());
    if (last >= widths.size()) return;
    int used = 0;
    for (std::size_t i = 0; i <= last; ++i) used += widths[i];
    while (used > width) {
        std::size_t widest = last + 1;
        for (std::size_t i = 0; i <= last; ++i) {
            const bool shown = fields[i] == "date" || fields[i] == "size";
            if (!shown && widths[i] > kNarrowest && (widest > last || widths[i] > widths[widest]))
                widest = i;
        }
        if (widest > last) return;
        const int cut = std::min(used - width, widths[widest] - kNarrowest);
        widths[widest] -= cut;
        used -= cut;
    }
    for (std::size_t i = 0; i < widths.size(); ++i) pieces[i] = std::to_string(widths[i]);
    settings.Set(keys::ColMailSize, zel::JoinBar(pieces, '|'));
}

// The list's columns while no database is connected: bound to no field.
std::vector<zel::MailColumn> UnboundMailColumns() {
    using zel::ColumnCaption;
    return {{"", 162, ColumnCaption("subject")},
            {"", 87, ColumnCaption("mailfrom")},
            {"", 96, ColumnCaption("date")},
            {"", 53, ColumnCaption("size")},
            {"", 35, ColumnCaption("name")}};
}

}  // namespace

TFrmZel::TFrmZel(zel::TDM1& dm, const std::string& programFolder, QWidget* parent)
    : QMainWindow(parent), DM1(dm) {
    // The window as its layout draws it: panes, menus, toolbars and their handlers.
    CreateLayout();
    CreateActions();
    CreateMenus();
    CreateToolBar();
    ConnectHandlers();
    ConnectFolderTree();
    ConnectMailList();
    // zel.ini of the program folder, applied to the window.
    ProgramFolder = zel::NormaliseFolder(programFolder);
    IniPath = zel::IniPath(ProgramFolder);
    LoadSettings();
    setWindowTitle(Q(Settings.Get(keys::Caption)));
    // Called only when a password matters; the service's own text went to standard error.
    Credentials.SetSessionOnlyNotice([this] {
        zel::ui::MessageBox(zel::text::kSessionOnlyNotice, Settings.Get(keys::Caption),
                            zel::ui::MsgButtons::Ok, zel::ui::MsgIcon::Warning);
    });
    // The mail store, when zel.ini names one: connect, then columns, tree and first folder.
    ConnectAtStart();
}

TFrmZel::~TFrmZel() { StopReceive(false); }

void TFrmZel::CreateLayout() {
    setObjectName(QStringLiteral("FrmZel"));
    setFont(zel::ui::PGothicFont(9));  // 12 pixels
    move(241, 166);
    resize(524, 338);

    TreeView1 = new QTreeWidget;
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setColumnCount(1);
    TreeView1->setDragEnabled(true);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The selection stays visible while the tree does not have the focus.
    QPalette treePalette = TreeView1->palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        treePalette.setColor(QPalette::Inactive, role, treePalette.color(QPalette::Active, role));
    TreeView1->setPalette(treePalette);

    ClientDataSet1 = new zel::MailListModel(this);
    ClientDataSet1->setObjectName(QStringLiteral("ClientDataSet1"));
    DBGrid1 = new QTableView;
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(ClientDataSet1);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    DBGrid1->horizontalHeader()->setStretchLastSection(false);
    DBGrid1->verticalHeader()->setDefaultSectionSize(18);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->setWordWrap(false);

    DBMemo1 = new QPlainTextEdit;
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo1->setFont(zel::ui::PGothicFont(11));  // 15 pixels
    SetBodyWrap(false);

    Splitter2 = new QSplitter(Qt::Vertical);
    Splitter2->setObjectName(QStringLiteral("Splitter2"));
    Splitter2->setHandleWidth(4);
    Splitter2->setChildrenCollapsible(false);
    Splitter2->addWidget(DBGrid1);
    Splitter2->addWidget(DBMemo1);
    Splitter2->setStretchFactor(0, 0);
    Splitter2->setStretchFactor(1, 1);

    Splitter1 = new QSplitter(Qt::Horizontal);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(4);
    Splitter1->setChildrenCollapsible(false);
    Splitter1->addWidget(TreeView1);
    Splitter1->addWidget(Splitter2);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    setCentralWidget(Splitter1);
    Splitter1->setSizes({70, 450});
    Splitter2->setSizes({119, 150});

    StatusBar1 = new QStatusBar;
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusPanel = new QLabel;
    StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
    StatusBar1->addWidget(StatusPanel, 1);
    setStatusBar(StatusBar1);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);

    ClientDataSet1->SetColumns(UnboundMailColumns());
    for (int i = 0; i < ClientDataSet1->columnCount(); ++i)
        DBGrid1->setColumnWidth(i, ClientDataSet1->Columns()[static_cast<size_t>(i)].width);
}

// ---- Settings ----

void TFrmZel::FitFirstWindow() {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QSize size(area.width() * 7 / 10, area.height() * 7 / 10);
    resize(size);
    move(area.center() - QPoint(size.width() / 2, size.height() / 2));
    // The tree wide enough for a folder name of the first start with room to spare, the list
    // tall enough for a dozen rows; the body pane takes the rest.
    const int nameWidth =
        TreeView1->fontMetrics().horizontalAdvance(QStringLiteral("送信済みＷＷ")) +
        2 * TreeView1->indentation();
    const int treeWidth = std::max(size.width() / 6, nameWidth);
    const int listWidth = std::max(size.width() - treeWidth - Splitter1->handleWidth(), 1);
    Splitter1->setSizes({treeWidth, listWidth});
    const int listHeight = std::max(size.height() * 2 / 5, 200);
    Splitter2->setSizes({listHeight, std::max(size.height() - listHeight, 1)});
    // Room for the scroll bar and the frame; what is left shows the columns up to date and size.
    const int scrollBar = DBGrid1->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    FitMailColumns(Settings, listWidth - scrollBar - 2 * DBGrid1->frameWidth());
}

void TFrmZel::LoadSettings() {
    const bool fromFile = zel::LoadIni(Settings, ProgramFolder) == zel::IniSource::File;
    // A key that is absent keeps the layout's value; a value that is present but cannot be
    // converted stops here with the conversion error.
    const zel::MainWindowSettings m =
        fromFile ? zel::ReadMainWindowSettings(Settings) : zel::MainWindowSettings{};
    // No size stored (a first start, or settings written at an OK before the first close):
    // a window in proportion to the screen. A stored size and position win.
    if (!m.width && !m.height) FitFirstWindow();
    if (!fromFile) return;
    QRect frame = geometry();
    if (m.width) frame.setWidth(*m.width);
    if (m.height) frame.setHeight(*m.height);
    resize(frame.size());
    move(m.left.value_or(x()), m.top.value_or(y()));
    if (m.dbMemoFont) zel::ui::ApplyFontSpec(DBMemo1, *m.dbMemoFont);
    if (m.dbMailGridFont) zel::ui::ApplyFontSpec(DBGrid1, *m.dbMailGridFont);
    if (m.treeFont) zel::ui::ApplyFontSpec(TreeView1, *m.treeFont);
    SetBodyWrap(m.dbMemoWrap);
    QList<int> across = Splitter1->sizes();
    if (m.frmBodyW) across[0] = *m.frmBodyW;
    Splitter1->setSizes(across);
    QList<int> down = Splitter2->sizes();
    if (m.frmBodyH) down[0] = *m.frmBodyH;
    Splitter2->setSizes(down);
    if (m.autoRecieve)
        Timer1->start();
    else
        Timer1->stop();
    mnAutoRecieve->setChecked(Timer1->isActive());
}

void TFrmZel::SaveSettings() {
    zel::SavedLayout layout;
    layout.main = {x(), y(), width(), height()};
    layout.dbMemoFont = zel::ui::PaneFontSpec(DBMemo1);
    layout.dbMailGridFont = zel::ui::PaneFontSpec(DBGrid1);
    layout.treeFont = zel::ui::PaneFontSpec(TreeView1);
    layout.dbMemoWrap = popWrap->isChecked();
    std::vector<std::string> fields, widths;
    for (int i = 0; i < ClientDataSet1->columnCount(); ++i) {
        fields.push_back(
            ClientDataSet1->headerData(i, Qt::Horizontal, zel::MailListModel::FieldRole)
                .toByteArray()
                .toStdString());
        widths.push_back(std::to_string(DBGrid1->columnWidth(i)));
    }
    layout.colMail = zel::JoinBar(fields, '|');
    layout.colMailSize = zel::JoinBar(widths, '|');
    layout.frmBodyW = Splitter1->sizes().value(0);
    layout.frmBodyH = Splitter2->sizes().value(0);
    layout.autoRecieve = mnAutoRecieve->isChecked();
    // The editor, address book, condition editor and new-mail window add their parts here.
    for (const auto& part : LayoutParts) part(layout);
    zel::WriteLayout(Settings, layout);
    zel::SaveIni(Settings, ProgramFolder);
}

bool TFrmZel::WriteSettingsFile() {
    try {
        zel::SaveIni(Settings, ProgramFolder);
        return true;
    } catch (const std::exception& error) {
        zel::ui::MessageBox(std::string(zel::text::kSaveFailed) + "\n" + error.what(),
                            zel::text::kErrorCaption, zel::ui::MsgButtons::Ok,
                            zel::ui::MsgIcon::Warning);
        return false;
    }
}

void TFrmZel::SetBodyWrap(bool on) {
    DBMemo1->setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    DBMemo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DBMemo1->setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAlwaysOn);
    if (popWrap) popWrap->setChecked(on);
}

// ---- Database ----

bool TFrmZel::ConnectDatabase(const std::string& host, const std::string& database, bool openList,
                              const std::string& password, const std::string& user) {
    // Connecting anew closes the connection a running receive stores with.
    StopReceive();
    StopListLoading();
    try {
        std::function<void()> open;
        if (openList) open = [this] { OpenMailRows(); };
        DM1.ConnectDatabase({host, database, user, password}, open);
        PrepareListTable();
        return true;
    } catch (const zel::DbError& error) {
        // Refused without a password: a password the credential store could not give may be
        // why, and the user hears about the store then.
        if (error.IsLoginRefused() && password.empty()) Credentials.PasswordNeeded();
        // Any failure of the connection is one that could not be made here.
        const std::string shown = error.IsConnectionFailure()
                                      ? zel::text::ConnectionErrorMessage(error.what())
                                      : zel::text::StoreErrorMessage(error.Code(), error.what());
        zel::ui::MessageBox(shown, zel::text::kErrorCaption, zel::ui::MsgButtons::Ok,
                            zel::ui::MsgIcon::Error);
        return false;
    } catch (const std::exception& error) {
        zel::ui::MessageBox(error.what(), zel::text::kErrorCaption, zel::ui::MsgButtons::Ok,
                            zel::ui::MsgIcon::Error);
        return false;
    }
}

void TFrmZel::OpenMailRows() { ClientDataSet1->Load(DM1, DM1.SQLQuery1); }

void TFrmZel::ConnectAtStart() {
    const std::string database = Settings.Get(keys::DBName);
    if (database.empty()) return;
    const std::string password = zel::ReadDbPassword(Settings, Credentials);
    if (!ConnectDatabase(Settings.Get(keys::DBHost), database, true, password,
                         Settings.Get(keys::DBUser)))
        return;
    // Sends hikyak ended while the program was not running are sorted out.
    WatchHikyakSends();
    SetupMailColumns();
    BuildStateMenu();
    LoadFolderTree();
    BuildReceiveMenu();
    // The received mail's folder first; the tree's first folder when it is gone.
    QTreeWidgetItem* first = nullptr;
    for (QTreeWidgetItemIterator it(TreeView1); *it != nullptr && first == nullptr; ++it)
        if (zel::ui::FolderIdOf(*it) == kReceivedFolderId) first = *it;
    if (first == nullptr && TreeView1->topLevelItemCount() > 0) first = TreeView1->topLevelItem(0);
    if (first != nullptr) TreeView1->setCurrentItem(first);
}

// ---- Browsing panes ----

std::string TFrmZel::StatusText() const { return S(StatusPanel->text()); }

void TFrmZel::SetStatusText(const std::string& text) { StatusPanel->setText(Q(text)); }

void TFrmZel::ShowPopup(QWidget* pane, QMenu* menu, const QPoint& pos) {
    // A right click in the tree selects the node under the mouse first.
    if (pane == TreeView1) {
        if (QTreeWidgetItem* item = TreeView1->itemAt(pos)) TreeView1->setCurrentItem(item);
    }
    auto* view = qobject_cast<QAbstractScrollArea*>(pane);
    menu->popup((view ? view->viewport() : pane)->mapToGlobal(pos));
}

// ---- Closing ----

void TFrmZel::mnCloseClick() { close(); }

bool TFrmZel::CloseEditorTabs() { return ::FrmMeg1 == nullptr || ::FrmMeg1->CloseAllTabs(); }

void TFrmZel::closeEvent(QCloseEvent* event) {
    // The editor's questions come also while the store cannot be reached: a draft that cannot
    // be saved is kept open rather than lost.
    if (!CloseEditorTabs()) {
        event->ignore();
        return;
    }
    try {
        SaveSettings();
    } catch (const std::exception& error) {
        // zel.ini cannot be written (a read-only program folder, say): tell why and let the
        // user leave without saving rather than keep the window forever.
        const zel::ui::MsgResult answer = zel::ui::MessageBox(
            zel::text::SaveFailedQuestion(error.what()), zel::text::kErrorCaption,
            zel::ui::MsgButtons::YesNo, zel::ui::MsgIcon::Warning);
        if (answer != zel::ui::MsgResult::Yes) {
            event->ignore();
            return;
        }
    }
    // The receive ends before the program: what it stored stays, the server keeps the rest.
    StopReceive();
    event->accept();
    emit FormClosed();
}
