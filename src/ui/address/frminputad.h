#pragma once
// FrmInputAd: the entry dialog of the address book. One single-line edit per field of an
// address entry, in the order of the Tab key, and the buttons "&OK" and "&Cancel". OK with
// an empty name says "名前" and keeps the dialog open with everything typed.

#include <QDialog>
#include <QValidator>
#include <array>
#include <cstddef>

#include "core/address/address_book.h"

class QLineEdit;
class QPushButton;

namespace zel::ui {
// Keeps an entry within a number of Shift_JIS bytes (a double-byte character counts two):
// text that would not fit loses the characters just before the cursor, whole characters only.
class SjisLengthValidator : public QValidator {
  public:
    SjisLengthValidator(std::size_t maxBytes, QObject* parent)
        : QValidator(parent), maxBytes_(maxBytes) {}
    State validate(QString& input, int& pos) const override;

  private:
    std::size_t maxBytes_;
};
}  // namespace zel::ui

class TFrmInputAd : public QDialog {
    Q_OBJECT
  public:
    explicit TFrmInputAd(QWidget* parent = nullptr);
    ~TFrmInputAd() override;

    // Fills every edit from entry (an empty entry empties them all).
    void Fill(const zel::AddressEntry& entry);
    // The eleven fields as typed (Shift_JIS); u_id and d_id are 0.
    zel::AddressEntry Entry() const;
    // Sets the caption, centres the dialog on its parent, gives EdtName the focus and runs it
    // modal.
    int ShowModal(const QString& caption);

    void ButOkClick();

    // ---- Controls, in AddressField order ----
    QLineEdit* EdtName = nullptr;
    QLineEdit* EdtKana = nullptr;
    QLineEdit* EdtCompany = nullptr;
    QLineEdit* EdtBlong = nullptr;
    QLineEdit* EdtZip = nullptr;  // 8 bytes at most
    QLineEdit* EdtAddress = nullptr;
    QLineEdit* EdtTel = nullptr;  // 15 bytes at most
    QLineEdit* EdtFax = nullptr;  // 15 bytes at most
    QLineEdit* EdtEmail = nullptr;
    QLineEdit* EdtHomepage = nullptr;
    QLineEdit* EdtMemo = nullptr;
    QPushButton* ButOk = nullptr;
    QPushButton* ButCancel = nullptr;

    std::array<QLineEdit*, zel::kAddressFieldCount> Edits() const;
};

// The program's one entry dialog (startup.cpp creates it); null before and after.
extern TFrmInputAd* FrmInputAd;
