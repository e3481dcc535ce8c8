/*
 * Builds the modal dialog that edits one address-book entry: a form of line edits in AddressField
 * order, then OK and Cancel. Fill and Entry copy values between the edits and an AddressEntry by
 * index through Edits(), so that array must list the edits in the entry's field order. ShowModal
 * sets the caption, centres the dialog, focuses the name and runs the event loop. OK accepts only
 * after the name check and the unstorable-character check pass, while Cancel rejects at once.
 */
#include "ui/address/frminputad.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/qtext.h"
#include "core/texts.h"
#include "ui/shared/errors.h"
#include "ui/shared/fonts.h"
#include "ui/shared/msgbox.h"

using zel::AddressField;
using zel::Q;
using zel::S;
using zel::ui::Guarded;

TFrmInputAd* FrmInputAd = nullptr;

namespace zel::ui {

// Removes one character at a time from just before the cursor until S(input) fits in maxBytes_,
// then always returns Acceptable so the edit keeps the trimmed text. Example: with a limit of 8,
// the text "123-45678" (9 bytes) and the cursor at 9, the '8' is removed, leaving 8 bytes and the
// cursor at 8.
QValidator::State SjisLengthValidator::validate(QString& input, int& pos) const {
    while (S(input).size() > maxBytes_) {
        // A cursor at 0 has no characters before it, so the end of the text is trimmed instead.
        const int end = pos > 0 ? pos : static_cast<int>(input.size());
        // A surrogate pair is removed as one unit so that no half character is left behind.
        const int width =
            end >= 2 && input[end - 1].isLowSurrogate() && input[end - 2].isHighSurrogate() ? 2 : 1;
        input.remove(end - width, width);
        // The cursor moves back only when it sat at or after the removed characters.
        if (pos >= end) pos -= width;
    }
    return Acceptable;
}

}  // namespace zel::ui

TFrmInputAd::TFrmInputAd(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmInputAd"));
    setFont(zel::ui::PGothicFont(9));
    setModal(true);

    auto* form = new QFormLayout;
    // A maxBytes of 0 means no limit. The validator is parented to its edit, and rows appear in
    // call order.
    const auto edit = [&](const char* name, const QString& label, std::size_t maxBytes = 0) {
        auto* e = new QLineEdit;
        e->setObjectName(QString::fromLatin1(name));
        if (maxBytes > 0) e->setValidator(new zel::ui::SjisLengthValidator(maxBytes, e));
        form->addRow(label, e);
        return e;
    };
    EdtName = edit("EdtName", QStringLiteral("名前"));
    EdtKana = edit("EdtKana", QStringLiteral("ふりがな"));
    EdtCompany = edit("EdtCompany", QStringLiteral("会社"));
    EdtBlong = edit("EdtBlong", QStringLiteral("所属"));
    EdtZip = edit("EdtZip", QStringLiteral("〒"), 8);
    EdtAddress = edit("EdtAddress", QStringLiteral("住所"));
    EdtTel = edit("EdtTel", QStringLiteral("TEL"), 15);
    EdtFax = edit("EdtFax", QStringLiteral("FAX"), 15);
    EdtEmail = edit("EdtEmail", QStringLiteral("ﾒｰﾙｱﾄﾞﾚｽ"));
    EdtHomepage = edit("EdtHomepage", QStringLiteral("ﾎｰﾑﾍﾟｰｼﾞ"));
    EdtMemo = edit("EdtMemo", QStringLiteral("ﾒﾓ"));

    ButOk = new QPushButton(QStringLiteral("&OK"));
    ButOk->setObjectName(QStringLiteral("ButOk"));
    ButCancel = new QPushButton(QStringLiteral("&Cancel"));
    ButCancel->setObjectName(QStringLiteral("ButCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButOk);
    buttons->addWidget(ButCancel);
    auto* column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addLayout(buttons);
    // Fixed size, the tab order that of the fields.
    column->setSizeConstraint(QLayout::SetFixedSize);
    // Tab moves through the edits in Edits() order, then to OK, then to Cancel.
    const auto edits = Edits();
    for (std::size_t i = 0; i + 1 < edits.size(); ++i) setTabOrder(edits[i], edits[i + 1]);
    setTabOrder(edits.back(), ButOk);
    setTabOrder(ButOk, ButCancel);

    connect(ButOk, &QPushButton::clicked, this, Guarded([this] { ButOkClick(); }));
    connect(ButCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TFrmInputAd::~TFrmInputAd() {
    // The global is cleared only while it still points at this dialog.
    if (::FrmInputAd == this) ::FrmInputAd = nullptr;
}

std::array<QLineEdit*, zel::kAddressFieldCount> TFrmInputAd::Edits() const {
    return {EdtName, EdtKana, EdtCompany, EdtBlong,    EdtZip, EdtAddress,
            EdtTel,  EdtFax,  EdtEmail,   EdtHomepage, EdtMemo};
}

void TFrmInputAd::Fill(const zel::AddressEntry& entry) {
    const auto edits = Edits();
    // The i-th edit takes entry.fields[i], so a change in the order of Edits() changes which field
    // goes where.
    for (std::size_t i = 0; i < edits.size(); ++i) edits[i]->setText(Q(entry.fields[i]));
}

zel::AddressEntry TFrmInputAd::Entry() const {
    zel::AddressEntry entry;
    const auto edits = Edits();
    for (std::size_t i = 0; i < edits.size(); ++i) entry.fields[i] = S(edits[i]->text());
    return entry;
}

int TFrmInputAd::ShowModal(const QString& caption) {
    setWindowTitle(caption);
    adjustSize();
    // Without a parent the dialog keeps the position it already has.
    if (QWidget* owner = parentWidget())
        move(owner->geometry().center() - QPoint(width() / 2, height() / 2));
    EdtName->setFocus();
    return exec();
}

void TFrmInputAd::ButOkClick() {
    if (EdtName->text().isEmpty()) {
        zel::ui::MessageBox(zel::text::kAddressNameMissing, zel::text::kErrorCaption);
        return;
    }
    // Characters the store cannot hold, in any field, are named before the entry is kept.
    QString lost;
    // The name field is checked here as well, not only the other fields.
    for (const QLineEdit* edit : Edits()) lost += zel::CheckedS(edit->text()).lost;
    // Each character once, though several fields hold it.
    if (!zel::ui::AcceptUnstorable(zel::CheckedS(lost).lost)) return;
    accept();
}
