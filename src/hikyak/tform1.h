#pragma once
// hikyak's one window: the log of what it sends. The request is read and logged while the
// window is built; the send starts once the window is shown and runs beside it, so the window
// shows what happens while the server is talked to. After a successful send Timer1 deletes
// the request file and the program ends.

#include <QPlainTextEdit>
#include <QThread>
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
    ~TForm1() override;  // waits for a send still running

    // True when start-up stopped the program (a port that is not a number): the window is
    // not to be shown.
    bool Stopped() const { return stopped_; }

    // True from the start of the send until its result has been handled.
    bool Sending() const { return sending_; }

    // The failure box's text once a send failed ("失敗", the reason, the server's words); empty
    // otherwise.
    const QString& Failure() const { return failure_; }

    QPlainTextEdit* Memo1;
    QTimer* Timer1;

  signals:
    // The send has ended with nmail_send's result, after the log and any error box.
    void SendEnded(int result);
    // The program is to end (after the successful send's timer).
    void Ended();

  protected:
    void showEvent(QShowEvent* event) override;
    // While a send runs the window stays: the send ends within its own time limit.
    void closeEvent(QCloseEvent* event) override;

  private:
    void ReadAndLog();
    void StartSend();
    void SendDone(int result);
    void Timer1Timer();
    void AddLog(const std::string& sjis);

    std::vector<std::string> lines_;
    std::string path_;
    bool stopped_ = false;
    bool due_ = false;  // a request to send once the window is shown
    bool sending_ = false;
    int port_ = 0;
    QThread* sender_ = nullptr;
    QString failure_;
};

extern TForm1* Form1;
