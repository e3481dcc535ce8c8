/*
 * Runs the column editor dialog over a zel::ColumnListEdit held in columns_. Fill creates it from
 * the offer and the current columns. Each button passes the combo choice and the selected row to
 * one of its operations. ShowColumns then redraws ListBox1 from its titles and selects the row
 * that operation returned. Before Fill, every handler does nothing and Lists() is empty.
 */
#include "ui/settings/frmcoledit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/qtext.h"
#include "ui/shared/errors.h"
#include "ui/shared/fonts.h"

using zel::Q;
using zel::ui::Guarded;

TFrmColEdit* FrmColEdit = nullptr;

TFrmColEdit::TFrmColEdit(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmColEdit"));
    setWindowTitle(QStringLiteral("表示ｶﾗﾑ"));
    setFont(zel::ui::PGothicFont(9));
    setModal(true);

    CmbCol = new QComboBox;
    CmbCol->setObjectName(QStringLiteral("CmbCol"));
    CmbCol->setEditable(false);
    CmbCol->setMaxVisibleItems(12);  // the whole offer when dropped down
    ListBox1 = new QListWidget;
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);

    const auto button = [this](const QString& name, const QString& caption) {
        auto* b = new QPushButton(caption);
        b->setObjectName(name);
        // Without auto-default, a focused button does not become the dialog's default, so Enter
        // does not trigger it.
        b->setAutoDefault(false);
        return b;
    };
    ButAdd = button(QStringLiteral("ButAdd"), QStringLiteral("追加"));
    ButUp = button(QStringLiteral("ButUp"), QStringLiteral("上へ(&U)"));
    ButDown = button(QStringLiteral("ButDown"), QStringLiteral("下へ(&B)"));
    ButDel = button(QStringLiteral("ButDel"), QStringLiteral("削除(&D)"));
    ButOk = button(QStringLiteral("ButOk"), QStringLiteral("&OK"));
    ButCancel = button(QStringLiteral("ButCancel"), QStringLiteral("&Cancel"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(CmbCol, 0, 0);
    grid->addWidget(ButAdd, 0, 1);
    // The list spans rows 1 to 5 beside the buttons; the stretch on row 4 pushes OK and Cancel to
    // the bottom.
    grid->addWidget(ListBox1, 1, 0, 5, 1);
    grid->addWidget(ButUp, 1, 1);
    grid->addWidget(ButDown, 2, 1);
    grid->addWidget(ButDel, 3, 1);
    grid->setRowStretch(4, 1);
    auto* okCancel = new QVBoxLayout;
    okCancel->addWidget(ButOk);
    okCancel->addWidget(ButCancel);
    grid->addLayout(okCancel, 5, 1, Qt::AlignBottom);
    resize(260, 260);

    connect(ButAdd, &QPushButton::clicked, this, Guarded([this] { ButAddClick(); }));
    connect(ButUp, &QPushButton::clicked, this, Guarded([this] { ButUpClick(); }));
    connect(ButDown, &QPushButton::clicked, this, Guarded([this] { ButDownClick(); }));
    connect(ButDel, &QPushButton::clicked, this, Guarded([this] { ButDelClick(); }));
    connect(ButOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TFrmColEdit::~TFrmColEdit() {
    // The global is cleared only when it points to this dialog, so destroying another instance
    // leaves FrmColEdit pointing at the live one.
    if (::FrmColEdit == this) ::FrmColEdit = nullptr;
}

void TFrmColEdit::Fill(const std::vector<zel::ColumnChoice>& choices,
                       const std::vector<zel::MailColumn>& current) {
    // emplace replaces the edit state of any earlier Fill.
    columns_.emplace(choices, current);
    CmbCol->clear();
    for (const std::string& title : columns_->ChoiceTitles()) CmbCol->addItem(Q(title));
    // Index -1 leaves the combo without a choice, so ButAdd does nothing until the user picks one.
    CmbCol->setCurrentIndex(-1);
    ShowColumns(-1);
}

int TFrmColEdit::ShowModal() {
    // The dialog is centred on the parent's geometry; without a parent it stays where it was.
    if (QWidget* owner = parentWidget())
        move(owner->geometry().center() - QPoint(width() / 2, height() / 2));
    return exec();
}

zel::ColumnLists TFrmColEdit::Lists() const {
    return columns_ ? columns_->Lists() : zel::ColumnLists{};
}

void TFrmColEdit::ShowColumns(int selected) {
    ListBox1->clear();
    if (columns_)
        for (const std::string& title : columns_->Titles()) ListBox1->addItem(Q(title));
    ListBox1->setCurrentRow(selected);
    // For -1 the selection is cleared as well, so SelectedRow reports none.
    if (selected < 0) ListBox1->clearSelection();
}

int TFrmColEdit::SelectedRow() const {
    const QList<QListWidgetItem*> items = ListBox1->selectedItems();
    // This reads the selection rather than the current row, so a current but unselected row counts
    // as none (-1).
    return items.isEmpty() ? -1 : ListBox1->row(items.front());
}

void TFrmColEdit::ButAddClick() {
    if (!columns_ || CmbCol->currentIndex() < 0) return;
    ShowColumns(columns_->Add(CmbCol->currentIndex(), SelectedRow()));
}

void TFrmColEdit::ButUpClick() {
    if (columns_) ShowColumns(columns_->MoveUp(SelectedRow()));
}

void TFrmColEdit::ButDownClick() {
    if (columns_) ShowColumns(columns_->MoveDown(SelectedRow()));
}

void TFrmColEdit::ButDelClick() {
    if (columns_) ShowColumns(columns_->Remove(SelectedRow()));
}
