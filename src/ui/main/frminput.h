#pragma once
// FrmInput: the one-line prompt. The caller sets the caption and the field's text, shows the
// dialog modally and reads the field's text whatever the result.

#include <QDialog>
#include <string>

class QLineEdit;
class QPushButton;

class TFrmInput : public QDialog {
    Q_OBJECT
  public:
    explicit TFrmInput(QWidget* owner = nullptr);

    QLineEdit* Edit1;
    QPushButton* Button1;

    void SetCaption(const std::string& caption);  // Shift_JIS
    void SetText(const std::string& text);        // Shift_JIS
    std::string Text() const;                     // Shift_JIS

    // Centres the dialog on its owner and runs it modally. QDialog::Accepted after the
    // button or Enter, QDialog::Rejected when closed by its frame or Escape.
    int ShowModal();
};
