#pragma once
// hikyak's one window: the log of what it sent. The whole send runs while the window is
// being built; after a successful send Timer1 deletes the request file and the program ends.

#include <QPlainTextEdit>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

// Shows an error box (caption, text) with an OK button; tests put their own answer here.
using MessageBoxHandler = std::function<void(const QString& caption, const QString& text)>;
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// Shift_JIS bytes for display; bytes that are not Shift_JIS show as U+FFFD.
QString SjisToDisplay(const std::string& sjis);

class TForm1 : public QWidget {
    Q_OBJECT

  public:
    // args: the command-line arguments after the program name, as bytes.
    explicit TForm1(const std::vector<std::string>& args, QWidget* parent = nullptr);

    // True when start-up stopped the program (a port that is not a number): the window is
    // not to be shown.
    bool Stopped() const { return stopped_; }

    QPlainTextEdit* Memo1;
    QTimer* Timer1;

  signals:
    // The program is to end (after the successful send's timer).
    void Ended();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void SendMail();
    void Timer1Timer();
    void AddLog(const std::string& sjis);

    std::vector<std::string> lines_;
    std::string path_;
    bool stopped_ = false;
};

extern TForm1* Form1;
