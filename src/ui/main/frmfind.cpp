/*
 * Builds two find dialogs. TFrmFind lays a column list, a text field and a button in one fixed
 * row; the button, or Enter caught by its key filter, runs Button3Click, which turns the column
 * and text into a condition and closes with OK, for the caller to read after ShowModal.
 * TFindDialog stacks a text field, a case checkbox and two buttons in a fixed-size, modeless
 * layout; each press of its find button emits Find, and the receiver reads FindText and MatchCase.
 */
#include "ui/main/frmfind.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/browse/search.h"
#include "core/qtext.h"
#include "ui/shared/errors.h"
#include "ui/shared/fonts.h"
#include "ui/shared/msgbox.h"

using zel::S;
using zel::ui::Guarded;

namespace {

// Client area of the quick search: the list, the field and the button side by side.
constexpr int kFindWidth = 329;
constexpr int kFindHeight = 24;
constexpr int kListWidth = 81;
constexpr int kButtonWidth = 81;
constexpr int kGap = 2;

}  // namespace

// Only a title bar and close box; the fixed-size hint keeps the frame from offering a resize.
TFrmFind::TFrmFind(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("FrmFind"));
    setWindowTitle(QStringLiteral("検索"));
    setFont(zel::ui::PGothicFont(9));
    setFixedSize(kFindWidth, kFindHeight);

    CmbColum = new QComboBox(this);
    CmbColum->setObjectName(QStringLiteral("CmbColum"));
    CmbColum->addItems({QStringLiteral("1.差出人"), QStringLiteral("2.件名"),
                        QStringLiteral("3.本文"), QStringLiteral("4.宛先"),
                        QStringLiteral("5.ヘッダ")});
    CmbColum->setCurrentIndex(0);
    CmbColum->setGeometry(0, 0, kListWidth, kFindHeight);

    EdtFindText = new QLineEdit(this);
    EdtFindText->setObjectName(QStringLiteral("EdtFindText"));
    // The field fills what the list and button leave with a gap on each side: 329 - 81 - 81 - 2 *
    // 2 = 163 pixels wide, starting at x = 83.
    EdtFindText->setGeometry(kListWidth + kGap, 0,
                             kFindWidth - kListWidth - kButtonWidth - 2 * kGap, kFindHeight);

    Button3 = new QPushButton(QStringLiteral("含むとき(&O)"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button3->setGeometry(kFindWidth - kButtonWidth, 0, kButtonWidth, kFindHeight);
    // Enter is handled by the key filter below, never by a default button.
    Button3->setAutoDefault(false);

    connect(Button3, &QPushButton::clicked, this, Guarded([this] { Button3Click(); }));
    // Both controls are filtered so that Enter and Escape act the same whichever has the focus.
    EdtFindText->installEventFilter(this);
    CmbColum->installEventFilter(this);
}

int TFrmFind::ShowModal() {
    // Centres on the owner's top-level frame; without an owner Qt places the dialog itself.
    if (QWidget* owner = parentWidget()) {
        const QRect area = owner->window()->frameGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    EdtFindText->setFocus();
    return exec();
}

void TFrmFind::Button3Click() {
    const std::string_view column = zel::QuickSearchColumn(CmbColum->currentIndex());
    // An index with no column gives an empty name; the dialog then stays open and condition_ keeps
    // its old value.
    if (column.empty()) return;
    // A character without a Shift_JIS form would be searched for as "?".
    const std::optional<std::string> text = zel::ui::SearchableText(EdtFindText->text());
    // Without searchable text the click does nothing and the dialog stays open.
    if (!text) return;
    // Stored before accept, so Condition() already holds it when exec returns Accepted.
    condition_ = zel::QuickSearchCondition(column, *text, useFulltext_);
    accept();
}

bool TFrmFind::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || (watched != EdtFindText && watched != CmbColum))
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Enter bypasses the button's clicked signal, so the handler is run here as a command.
        zel::ui::RunCommand([this] { Button3Click(); });
        return true;
    }
    if (key == Qt::Key_Escape) {
        reject();
        return true;
    }
    // Only in the text field; in the list Up and Down fall through to the list's own handling.
    if (watched == EdtFindText && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        const int index = CmbColum->currentIndex();
        if (key == Qt::Key_Up && index > 0) CmbColum->setCurrentIndex(index - 1);
        if (key == Qt::Key_Down && index < CmbColum->count() - 1)
            CmbColum->setCurrentIndex(index + 1);
        // The key is consumed even at the first or last column, so the field's cursor never moves
        // on Up or Down.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

TFindDialog::TFindDialog(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("FindDialog1"));
    setWindowTitle(QStringLiteral("検索"));
    setModal(false);

    // Made without a parent; the layout set on this dialog below takes them over.
    EdtText = new QLineEdit;
    EdtText->setObjectName(QStringLiteral("EdtText"));
    auto* label = new QLabel(QStringLiteral("検索する文字列(&N):"));
    label->setBuddy(EdtText);
    ChkMatchCase = new QCheckBox(QStringLiteral("大文字と小文字を区別する(&C)"));
    ChkMatchCase->setObjectName(QStringLiteral("ChkMatchCase"));
    BtnFindNext = new QPushButton(QStringLiteral("次を検索(&F)"));
    BtnFindNext->setObjectName(QStringLiteral("BtnFindNext"));
    BtnFindNext->setDefault(true);
    // Starts disabled for the empty field; the textChanged connection below then enables it while
    // any text is present, including text set from code.
    BtnFindNext->setEnabled(false);
    BtnCancel = new QPushButton(QStringLiteral("キャンセル"));
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));

    auto* left = new QVBoxLayout;
    auto* textRow = new QHBoxLayout;
    textRow->addWidget(label);
    textRow->addWidget(EdtText, 1);
    left->addLayout(textRow);
    left->addWidget(ChkMatchCase);
    left->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(BtnFindNext);
    right->addWidget(BtnCancel);
    right->addStretch();
    auto* all = new QHBoxLayout(this);
    all->addLayout(left, 1);
    all->addLayout(right);
    // The dialog's size is fixed to what the layout asks for, so it cannot be resized.
    all->setSizeConstraint(QLayout::SetFixedSize);

    connect(EdtText, &QLineEdit::textChanged, this,
            [this](const QString& text) { BtnFindNext->setEnabled(!text.isEmpty()); });
    connect(BtnFindNext, &QPushButton::clicked, this, &TFindDialog::Find);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TFindDialog::FindText() const { return EdtText->text(); }

bool TFindDialog::MatchCase() const { return ChkMatchCase->isChecked(); }
