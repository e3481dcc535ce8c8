#pragma once
// FrmFont: the dialog "文字", where the user picks the font, the text colour and the
// background of a pane. The sample Edit1 shows "あいう" as the pane will look; "文字(&F)" and
// "背景色(&B)" change the sample through the desktop's font and colour dialogs, and only
// "&Ok" hands the sample's look to the panes of the command.
//
// The font commands of the main window (folder tree, mail list, body pane) and of the
// condition editor open it through EditPaneFont / EditMemoFont: on Ok every pane of the
// command takes the sample's font (face, size, style) and colours at once, and the pane's
// font string goes into Settings.

#include <QDialog>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "core/settings/font_string.h"

class QFont;
class QLineEdit;
class QPushButton;
class TFrmMemo;
class TFrmZel;

class TFrmFont : public QDialog {
    Q_OBJECT
  public:
    explicit TFrmFont(QWidget* parent = nullptr);
    ~TFrmFont() override;

    // Edit1 takes pane's font, text colour and background.
    void LoadSample(const QWidget* pane);
    // pane takes the sample's font, text colour and background.
    void ApplySample(QWidget* pane) const;
    // The sample's look as the fields of a font string.
    zel::FontSpec SampleSpec() const;

    // Runs the dialog modally, centred on over's window (which owns it while it runs, so
    // that it stands above a window that stays on top).
    int ShowModal(QWidget* over);
    // The font command: the sample takes the look of panes.front(); on Ok every pane takes
    // the sample's. True on Ok; Cancel (or the frame) changes nothing.
    bool Execute(const std::vector<QWidget*>& panes, QWidget* over);

    // ---- Event handlers ----
    void ButFontClick();  // 文字(&F): font, style and text colour of the sample
    void ButBackClick();  // 背景色(&B): background of the sample

    // The desktop's dialogs, replaceable (tests answer them). Each starts from the values it
    // is given, changes them and gives true on OK, and leaves them and gives false otherwise.
    // Colours are 0x00BBGGRR values or system colours (zelcolor.h).
    std::function<bool(QWidget* parent, QFont& font, std::int32_t& color)> ChooseFont;
    std::function<bool(QWidget* parent, std::int32_t& color)> ChooseColor;

    // ---- Controls (fixed names) ----
    QLineEdit* Edit1;
    QPushButton* ButFont;    // 文字(&F)
    QPushButton* ButBack;    // 背景色(&B)
    QPushButton* ButOk;      // &Ok
    QPushButton* ButCancel;  // &Cancel

  private:
    void SetSample(const QFont& font, const zel::FontSpec& colors);
};

// The program's one font dialog (startup.cpp creates it); null before and after.
extern TFrmFont* FrmFont;

namespace zel::ui {

// A font command of the main window: FrmFont for panes; on Ok, settingKey takes the font
// string of the first pane. True on Ok.
bool EditPaneFont(TFrmZel& frmZel, const std::vector<QWidget*>& panes, std::string_view settingKey);

// "文字と色" of the condition editor: its text area, and FrmMemoFont.
void EditMemoFont(TFrmMemo& memo);

// The desktop's font dialog with a choice of the text colour beside it (the system font
// dialog puts no limit on the size).
bool DesktopFontDialog(QWidget* parent, QFont& font, std::int32_t& color);
// The desktop's colour dialog.
bool DesktopColorDialog(QWidget* parent, std::int32_t& color);

}  // namespace zel::ui
