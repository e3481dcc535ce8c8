#pragma once
// FrmSource: the original of a message, read-only, in a fixed-pitch font. Text can be
// selected and copied (Ctrl+A, Ctrl+C); Esc closes the window. The main window keeps one and
// fills it anew for each message.

#include <QDialog>
#include <string>

class QPlainTextEdit;

class TFrmSource : public QDialog {
    Q_OBJECT
  public:
    explicit TFrmSource(QWidget* parent = nullptr);

    // Shows text (Shift_JIS, as SourceViewText gives it) under caption (Shift_JIS) without
    // blocking, scrolled to the top.
    void Open(const std::string& caption, const std::string& text);

    QPlainTextEdit* Memo1 = nullptr;
};
