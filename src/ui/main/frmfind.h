#pragma once
// FrmFind: the quick search dialog ("検索"). A drop-down list of columns, the text to look
// for and the button "含むとき(&O)"; OK leaves the condition "the column contains the text"
// for the main window to list. The dialog keeps its column and text between uses.
//
// TFindDialog: the main window's find dialog for the body pane (FindDialog1), shown without
// blocking; each press of its find button runs TFrmZel::FindInBodyPane.

#include <QDialog>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class TFrmFind : public QDialog {
    Q_OBJECT
  public:
    explicit TFrmFind(QWidget* owner = nullptr);

    // Centres the dialog on its owner, gives the text field the focus and runs it modally:
    // QDialog::Accepted after the button (or Enter), QDialog::Rejected after Escape or the
    // frame's close box.
    int ShowModal();
    // The condition the button built (Shift_JIS); "" before the first accepted search.
    const std::string& Condition() const { return condition_; }
    // Whether the store's full-text index may narrow the search (set before each showing;
    // the result is the same either way, see QuickSearchCondition).
    void SetUseFulltext(bool on) { useFulltext_ = on; }

    // ---- Controls ----
    QComboBox* CmbColum = nullptr;     // "1.差出人" ... "5.ヘッダ"
    QLineEdit* EdtFindText = nullptr;  // the text to look for
    QPushButton* Button3 = nullptr;    // "含むとき(&O)"

    // ---- Events ----
    // With a column chosen: the condition "column contains the typed text" (the text as data
    // only, see core/browse/search.h), and the dialog closes with OK.
    void Button3Click();

  protected:
    // Enter in the text field or the list acts as the button, Escape cancels; Up and Down in
    // the text field choose the previous or next column.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::string condition_;
    bool useFulltext_ = false;
};

class TFindDialog : public QDialog {
    Q_OBJECT
  public:
    explicit TFindDialog(QWidget* owner = nullptr);

    QString FindText() const;
    bool MatchCase() const;

    // ---- Controls ----
    QLineEdit* EdtText = nullptr;        // "検索する文字列(&N):"
    QCheckBox* ChkMatchCase = nullptr;   // "大文字と小文字を区別する(&C)"
    QPushButton* BtnFindNext = nullptr;  // "次を検索(&F)", enabled while there is a text
    QPushButton* BtnCancel = nullptr;    // "キャンセル"

  signals:
    // The find button was pressed (FindDialog1Find).
    void Find();
};
