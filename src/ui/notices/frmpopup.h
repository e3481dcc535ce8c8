#pragma once
// FrmPopup: the pop-up window that lists the messages matched by pop-up sorting rules. It
// stays on top of the other windows and is closed by its title bar's close button; while it
// is open, the entries of consecutive retrievals accumulate.
//
// For retrieval:
//   FrmPopup->ResetPopupList();               // before each account's conversation
//   FrmPopup->Announce(id, outcome.popupSubjects);   // after ApplySortingRules

#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

class QListWidget;
class TFrmZel;

class TFrmPopup : public QDialog {
    Q_OBJECT
  public:
    // Owned by the main window; client area 547 x 87, centred on the screen when shown.
    explicit TFrmPopup(TFrmZel& frmZel);

    // Empties the list and PopupIds unless the window is visible.
    void ResetPopupList();
    // Appends an entry: text (Shift_JIS) in the list, id in PopupIds.
    void AddPopup(std::int64_t id, const std::string& text);
    // AddPopup for each subject, then shows the window (not modal) when there was one.
    void Announce(std::int64_t id, const std::vector<std::string>& subjects);

    std::vector<std::string> PopupIds;  // decimal id of each entry
    QListWidget* ListBox1 = nullptr;

    void ListBox1Click();
    void ListBox1DblClick();

  private:
    std::int64_t FocusedId() const;

    TFrmZel& frmZel_;
};
