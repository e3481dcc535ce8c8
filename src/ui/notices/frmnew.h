#pragma once
// FrmNew: the new-mail window. Retrieval lists every message it stored here, grouped per
// retrieval by an empty separator entry; a click shows the message in the main window.
//
// For retrieval:
//   FrmNew->show();                          // every receive command shows it
//   if (FrmNew->Count() > 0) FrmNew->AddNewMail(-1, "");   // separator before a new group
//   FrmNew->AddNewMail(id, subject);         // each new message
//   FrmNew->SetStatusText(progress);         // progress texts and the result summary
//   FrmNew->ReceiveRunning = [..] { return receiving; };   // "ﾘｽﾄｸﾘｱ" waits for idle

#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/settings/zel_ini.h"

class QAction;
class QLabel;
class QListWidget;
class QStatusBar;
class QToolButton;
class TFrmZel;

class TFrmNew : public QMainWindow {
    Q_OBJECT
  public:
    // A tool window owned by the main window, 172 x 232 unless NewWidth, NewHeight, NewLeft
    // and NewTop hold its last geometry (a value that is not a whole number throws ZelError).
    explicit TFrmNew(TFrmZel& frmZel);

    // ---- For retrieval ----
    // Appends an entry: text (Shift_JIS) in the list, id in NewMailIds. id -1 with an empty
    // text is a separator.
    void AddNewMail(std::int64_t id, const std::string& text);
    int Count() const;
    void SetStatusText(const std::string& text);  // Shift_JIS
    std::string StatusText() const;
    // Shows the "中止" button of the status bar while a retrieval runs.
    void SetReceiving(bool on);
    // True while a retrieval runs; "ﾘｽﾄｸﾘｱ(&C)" does nothing then. Unset means idle.
    std::function<bool()> ReceiveRunning;

    // Position and size as SaveSettings keeps them (NewLeft, NewTop, NewWidth, NewHeight).
    // Without them the window is placed at its first showing, beside the main window.
    zel::WindowRect Geometry() const;
    // Where a window of size goes beside owner (frame rectangles): right of it, else left of
    // it, else at the screen's right edge; top-aligned with owner; always inside screen.
    static QPoint BesidePosition(const QRect& owner, const QSize& size, const QRect& screen);

    // ---- State and controls ----
    std::vector<std::string> NewMailIds;  // decimal id of each entry, "-1" for a separator
    QListWidget* ListBox1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* StatusPanel = nullptr;
    QToolButton* BtnCancel = nullptr;  // "中止": cancels the running retrieval
    QAction* N1 = nullptr;             // "ﾘｽﾄｸﾘｱ(&C)"
    QAction* mnDelmail = nullptr;      // "選択ﾒｰﾙを削除"
    QAction* N3 = nullptr;             // "閉じる"

    // ---- Events ----
    void ListBox1Click();
    void ListBox1DblClick();
    void N1Click();
    void mnDelmailClick();
    void N3Click();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // The id of the focused entry; -1 when none is focused or it is a separator.
    std::int64_t FocusedId() const;

    TFrmZel& frmZel_;
    bool placed_ = false;  // a position was kept or has been chosen
};
