/*
 * Builds a fixed one-line prompt: a text field and a small OK button, either of which (button
 * click or Enter in the field) accepts. Caption and text pass through Q and S, so callers work in
 * Shift_JIS on both sides.
 */
#include "ui/main/frminput.h"

#include <QLineEdit>
#include <QPushButton>

#include "core/qtext.h"
#include "ui/shared/fonts.h"

using zel::Q;
using zel::S;

TFrmInput::TFrmInput(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("FrmInput"));
    setFont(zel::ui::PGothicFont(9));
    setFixedSize(165, 21);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(0, 0, 137, 21);

    Button1 = new QPushButton(QStringLiteral("&OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // The field spans x 0 to 137 and the button x 139 to 164, leaving a 2-pixel gap inside the
    // 165-pixel width.
    Button1->setGeometry(139, 0, 25, 21);
    Button1->setDefault(true);

    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    connect(Edit1, &QLineEdit::returnPressed, this, &QDialog::accept);
}

void TFrmInput::SetCaption(const std::string& caption) { setWindowTitle(Q(caption)); }

void TFrmInput::SetText(const std::string& text) { Edit1->setText(Q(text)); }

std::string TFrmInput::Text() const { return S(Edit1->text()); }

int TFrmInput::ShowModal() {
    if (QWidget* owner = parentWidget()) {
        const QRect area = owner->window()->frameGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    Edit1->setFocus();
    return exec();
}
