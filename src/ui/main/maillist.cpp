// TFrmZel: the mail list, the body pane and the listing commands.

#include "ui/main/maillist.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTableView>
#include <algorithm>

#include "core/browse/browse_sql.h"
#include "core/browse/mail_columns.h"
#include "core/browse/mail_list.h"
#include "core/browse/mail_list_loader.h"
#include "core/browse/mail_list_model.h"
#include "core/qtext.h"
#include "core/settings/settings_keys.h"
#include "core/store/mail_list_table.h"
#include "core/texts.h"
#include "ui/main/frmzel.h"
#include "ui/shared/errors.h"
#include "ui/shared/msgbox.h"
#include "ui/shared/zelcolor.h"

using zel::Q;
using zel::ui::Guarded;

namespace zel::ui {

void MailListDelegate::ApplyStateLook(QStyleOptionViewItem& option, const QByteArray& stateName) {
    namespace t = zel::text;
    if (stateName == t::kStateUnread) {
        option.font.setBold(true);
    } else if (stateName == t::kStateStar || stateName == t::kStateDoubleCircle) {
        const QColor blue = ToQColor(0xFF0000, option.palette);
        option.palette.setColor(QPalette::Text, blue);
        option.palette.setColor(QPalette::HighlightedText, blue);
    }
}

int MailGridStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                               const QWidget* widget) const {
    // The item views take this margin plus one pixel on either side of a cell's text.
    if (metric == PM_FocusFrameHMargin) return 0;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

void MailListDelegate::initStyleOption(QStyleOptionViewItem* option,
                                       const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    ApplyStateLook(*option, index.data(zel::MailListModel::StateNameRole).toByteArray());
}

}  // namespace zel::ui

namespace {

// Hands key events of one type to a handler of the form before the widget sees them.
class KeyHook : public QObject {
  public:
    KeyHook(QObject* owner, QEvent::Type type, std::function<void(QKeyEvent*)> handler)
        : QObject(owner), type_(type), handler_(std::move(handler)) {}

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == type_) {
            auto* key = static_cast<QKeyEvent*>(event);
            zel::ui::RunCommand([&] { handler_(key); });
        }
        return false;
    }

  private:
    QEvent::Type type_;
    std::function<void(QKeyEvent*)> handler_;
};

// Shown text of a body: the pane breaks lines at LF.
QString BodyText(const std::string& body) {
    QString text = Q(body);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

}  // namespace

void TFrmZel::ConnectMailList() {
    DBGrid1->setItemDelegate(new zel::ui::MailListDelegate(DBGrid1));
    auto* gridStyle = new zel::ui::MailGridStyle;
    gridStyle->setParent(DBGrid1);
    DBGrid1->setStyle(gridStyle);
    connect(DBGrid1, &QTableView::clicked, this, Guarded([this] { DBGrid1CellClick(); }));
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            Guarded([this](int column) { DBGrid1TitleClick(column); }));
    DBGrid1->installEventFilter(
        new KeyHook(this, QEvent::KeyRelease, [this](QKeyEvent*) { DBGrid1KeyUp(); }));
    DBMemo1->installEventFilter(
        new KeyHook(this, QEvent::KeyPress, [this](QKeyEvent*) { DBMemo1KeyDown(); }));
    mnRefresh->setEnabled(true);
    connect(mnRefresh, &QAction::triggered, this, Guarded([this] { mnRefreshClick(); }));
}

void TFrmZel::SetupMailColumns() {
    const zel::MailColumns built = zel::BuildMailColumns(Settings.Get(zel::keys::ColMail),
                                                         Settings.Get(zel::keys::ColMailSize));
    ClientDataSet1->SetColumns(built.columns);
    for (size_t i = 0; i < built.columns.size(); ++i)
        DBGrid1->setColumnWidth(static_cast<int>(i), built.columns[i].width);
    if (built.stateColumn) StateColumn = *built.stateColumn;
    // The list fetches the fields its columns show: a column of a field the rows lack lists
    // them again (nothing happens without a connection or a listing).
    if (!Connected() || ClientDataSet1->Fields().empty()) return;
    std::vector<std::string> shown;
    for (const zel::MailColumn& c : built.columns) shown.push_back(c.field);
    const std::string wanted = zel::browse_sql::ListFields(shown);
    for (std::string_view rest = wanted; !rest.empty();) {
        const std::size_t comma = rest.find(',');
        std::string_view field = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (const std::size_t dot = field.find('.'); dot != std::string_view::npos)
            field = field.substr(dot + 1);
        if (!ClientDataSet1->HasField(field)) {
            RefreshMailList(ListingSearch);
            return;
        }
    }
}

void TFrmZel::PrepareListTable() {
    ListTableReady = false;
    try {
        ListTableReady = zel::EnsureMailListTable(DM1);
    } catch (const std::exception&) {
        // The store could not be reached: the list reads mail until the next connection.
    }
}

void TFrmZel::StopListLoading() {
    if (ListLoader) ListLoader->Cancel(Connected() ? &DM1 : nullptr);
}

bool TFrmZel::ListLoading() const { return ListLoader && ListLoader->Running(); }

void TFrmZel::RefreshMailList(bool searchMode) {
    zel::ListRequest request;
    request.searchMode = searchMode;
    request.folderId = searchMode ? 0 : SelectedFolderId();
    request.searchCondition = SearchCondition;
    const std::string allFilter = Settings.Get(zel::keys::AllFilter);
    request.allFilter = allFilter;
    request.sort = {SortField, SortDirection};
    request.listTable = ListTableReady;
    request.firstPart = kFirstListRows;
    const zel::ListOutcome out = zel::RefreshMailList(DM1, *ClientDataSet1, request);
    // New rows replaced the list: the rest of the one shown before is not wanted any more
    // (what its read still hands over is dropped by the model). A list that stays, because
    // nothing was listed or the condition was refused, goes on filling in.
    if (out.listed && !out.failed) StopListLoading();
    if (out.connectionFailed) {
        zel::ui::MessageBox(zel::text::ConnectionErrorMessage(out.failure),
                            zel::text::kErrorCaption);
        return;
    }
    if (!out.listed) return;
    popAllFilter->setChecked(out.allFilterFlag != 0);
    if (out.failed) {
        zel::ui::MessageBox(zel::text::FilterErrorMessage(out.condition), zel::text::kErrorCaption);
    } else {
        ShownCondition = out.shown;
        ListingSearch = searchMode;
        DBGrid1->clearSelection();
        DBMemo1->clear();
        ShowAttachmentButtons(0);  // the message they belonged to is no longer shown
    }
    const long long folderId = request.folderId;
    auto showCount = [this, searchMode, folderId] {
        if (!searchMode)
            SetStatusText(zel::text::FolderStatus(folderId, ClientDataSet1->RowCount()));
        else
            SetStatusText(zel::text::SearchStatus(ClientDataSet1->RowCount()));
    };
    if (out.failed) {
        if (!searchMode) showCount();
        return;
    }
    if (out.rest.empty()) {
        showCount();
        return;
    }
    // The first screen is shown; the rest follows, and the count once it is all there.
    SetStatusText(searchMode ? std::string() : "d:" + std::to_string(folderId));
    if (!ListLoader) ListLoader = std::make_shared<zel::MailListLoader>();
    std::vector<std::int64_t> shownIds = ClientDataSet1->FetchedIds();
    std::sort(shownIds.begin(), shownIds.end());
    zel::MailListModel* model = ClientDataSet1;
    const std::uint64_t generation = model->Generation();
    ListLoader->Start(
        DM1.Params(), out.rest, out.restFields, std::move(shownIds), model,
        [model, generation](zel::ListChunk rows) { model->AppendRows(generation, std::move(rows)); },
        [this, model, generation, showCount](const zel::MailListLoader::End& end) {
            if (model->Generation() != generation) return;
            showCount();
            if (end.failed)
                zel::ui::MessageBox(zel::text::ConnectionErrorMessage(end.failure),
                                    zel::text::kErrorCaption);
        });
}

void TFrmZel::MailStored(std::int64_t mailId, long long folderId) {
    if (!Connected()) return;
    bool shown = !ListingSearch && folderId != 0 && SelectedFolderId() == folderId;
    for (int row = 0; !shown && row < ClientDataSet1->RowCount(); ++row)
        shown = ClientDataSet1->MailId(row) == mailId;
    if (shown) RefreshMailList(ListingSearch);
}

void TFrmZel::ShowMailById(std::int64_t mailId) {
    DBMemo1->setPlainText(BodyText(zel::ShowMailById(DM1, mailId)));
    ShowAttachmentButtons(mailId);
}

void TFrmZel::DBGrid1CellClick() {
    const int row = DBGrid1->currentIndex().row();
    if (row < 0 || row >= ClientDataSet1->RowCount()) return;
    SetStatusText(zel::text::RowStatus(SelectedFolderId(), ClientDataSet1->MailIdText(row),
                                       ClientDataSet1->Subject(row)));
    DBMemo1->setPlainText(BodyText(zel::FetchBody(DM1, ClientDataSet1->MailId(row))));
    ShowAttachmentButtons(ClientDataSet1->MailId(row));
}

void TFrmZel::DBGrid1KeyUp() { DBGrid1CellClick(); }

void TFrmZel::DBGrid1TitleClick(int column) {
    if (column < 0 || column >= ClientDataSet1->columnCount()) return;
    // A column bound to no field (no database connected yet) gives nothing to sort by; taking
    // its empty name would break every later list query.
    if (ClientDataSet1->Columns()[static_cast<size_t>(column)].field.empty()) return;
    zel::SortOrder sort{SortField, SortDirection};
    sort.Toggle(ClientDataSet1->Columns()[static_cast<size_t>(column)].field);
    SortField = sort.field;
    SortDirection = static_cast<std::int8_t>(sort.direction);
    RefreshMailList(false);
}

void TFrmZel::DBMemo1KeyDown() {
    zel::MarkRowRead(DM1, *ClientDataSet1, DBGrid1->currentIndex().row());
}

void TFrmZel::mnRefreshClick() { RefreshMailList(false); }
