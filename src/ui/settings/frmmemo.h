#pragma once
// FrmMemo: the condition editor. One plain text window shared by the commands that edit a
// text: the sorting rules, a detailed search, a folder's filter, the signature lines, the
// SQL test of a template expression, and the read-only header view. The main window's
// MemoMode says which; OK hands the text to TFrmZel::ApplyMemo.
//
// A command opens it with
//   FrmZel->MemoMode = zel::MemoMode::...;
//   FrmMemo->Open(caption, text);          // replaces caption and text, shows the window

#include <QMainWindow>
#include <string>

#include "core/settings/zel_ini.h"

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class TFrmZel;

class TFrmMemo : public QMainWindow {
    Q_OBJECT
  public:
    // A sizeable tool window above the program's windows, at 231,204 and 373 x 260 unless
    // MemoWidth is set: then MemoWidth, MemoHeight, MemoLeft, MemoTop and FrmMemoFont give
    // size, position and the text's font (a value that cannot be converted throws ZelError).
    // It has no parent window (see the constructor); its creator deletes it.
    explicit TFrmMemo(TFrmZel& frmZel);

    // Sets the caption and the whole text (both Shift_JIS) and shows the window without
    // blocking. An unfinished edit of another mode is lost.
    void Open(const std::string& caption, const std::string& text);
    std::string Text() const;  // Shift_JIS

    // Position and size as SaveSettings keeps them (MemoLeft, MemoTop, MemoWidth, MemoHeight).
    zel::WindowRect Geometry() const;

    // ---- Controls ----
    QPlainTextEdit* Memo1 = nullptr;
    QLabel* SyntaxHint = nullptr;  // the rules' form; shown for the sorting rules only
    QWidget* Panel1 = nullptr;
    QPushButton* Button1 = nullptr;  // "&OK"
    QPushButton* Button2 = nullptr;  // "&Cancel"
    // Menu "ｶﾗﾑ挿入": each item inserts its field name and a space at the caret.
    QAction* ID1 = nullptr;
    QAction* ID2 = nullptr;
    QAction* N2 = nullptr;
    QAction* N3 = nullptr;
    QAction* Cc1 = nullptr;
    QAction* Bcc1 = nullptr;
    QAction* N4 = nullptr;
    QAction* N9 = nullptr;
    QAction* N6 = nullptr;
    QAction* N7 = nullptr;
    QAction* N8 = nullptr;
    QAction* mnLike = nullptr;
    // Menu "表示"
    QAction* popColor = nullptr;  // "文字と色"

    // ---- Events ----
    // OK: hides the window (except in the SQL test, which stays open for the next try),
    // then ApplyMemo.
    void Button1Click();
    // Cancel: hides the window; nothing else.
    void Button2Click();
    // Replaces the selection (or inserts at the caret) with text and gives the text area the
    // focus.
    void InsertColumn(const QString& text);
    void mnLikeClick();
    // Places the buttons at the bottom right: Cancel 3 pixels from the right edge, OK 3
    // pixels to its left.
    void FormResize();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    TFrmZel& frmZel_;
};
