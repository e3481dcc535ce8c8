#pragma once
// FrmColEdit: the dialog "表示ｶﾗﾑ", where the user picks the columns of a list and their
// order. The editing rules live in zel::ColumnListEdit (core/browse/column_edit.h); the
// dialog puts them on its controls. Nothing leaves the dialog before OK: the command that
// opened it reads Lists() when ShowModal gives QDialog::Accepted.

#include <QDialog>
#include <optional>
#include <vector>

#include "core/browse/column_edit.h"

class QComboBox;
class QListWidget;
class QPushButton;

class TFrmColEdit : public QDialog {
    Q_OBJECT
  public:
    explicit TFrmColEdit(QWidget* parent = nullptr);
    ~TFrmColEdit() override;

    // CmbCol gets the offer's titles (nothing chosen), ListBox1 the titles of current, left
    // to right (nothing selected).
    void Fill(const std::vector<zel::ColumnChoice>& choices,
              const std::vector<zel::MailColumn>& current);
    // Centres the dialog on its parent and runs it modally.
    int ShowModal();
    // The chosen columns as the settings hold them.
    zel::ColumnLists Lists() const;

    // ---- Event handlers ----
    void ButAddClick();   // 追加: the title chosen in CmbCol at the end of ListBox1
    void ButUpClick();    // 上へ(&U)
    void ButDownClick();  // 下へ(&B)
    void ButDelClick();   // 削除(&D)

    // ---- Controls (fixed names) ----
    QComboBox* CmbCol;
    QPushButton* ButAdd;
    QListWidget* ListBox1;
    QPushButton* ButUp;
    QPushButton* ButDown;
    QPushButton* ButDel;
    QPushButton* ButOk;
    QPushButton* ButCancel;

  private:
    // ListBox1 shows the list's titles again, with row selected (-1: none).
    void ShowColumns(int selected);
    // The selected row of ListBox1, -1 when none is.
    int SelectedRow() const;

    std::optional<zel::ColumnListEdit> columns_;
};

// The program's one column editor (startup.cpp creates it); null before and after.
extern TFrmColEdit* FrmColEdit;
