/*
 * Builds the data module and the three windows in a fixed order. Program owns them, and raw
 * pointers are also published in globals for code that reaches them by name. The destructor clears
 * those globals before freeing anything.
 */
#include "ui/startup.h"

#include "core/settings/settings_keys.h"
#include "core/texts.h"
#include "ui/msgbox.h"

zel::TDM1* DM1 = nullptr;
TFrmZel* FrmZel = nullptr;
TFrmPop* FrmPop = nullptr;
TFrmInput* FrmInput = nullptr;

namespace zel::ui {

// The globals are nulled first so that nothing reading them during destruction sees a freed
// object. FrmZel, built from a reference to DM1, is destroyed before DM1.
Program::~Program() {
    ::FrmInput = nullptr;
    ::FrmPop = nullptr;
    ::FrmZel = nullptr;
    FrmZel.reset();
    ::DM1 = nullptr;
    DM1.reset();
}

// Runs only while the DBName setting is empty. The main window is shown first so it stands behind
// the message box.
void ShowFirstRunGuidance(TFrmZel& frmZel) {
    if (!frmZel.Settings.Get(zel::keys::DBName).empty()) return;
    frmZel.show();
    MessageBox(text::kGuidanceText, text::kGuidanceCaption, MsgButtons::Ok, MsgIcon::None);
}

std::unique_ptr<Program> CreateProgram(const std::string& programFolder) {
    auto program = std::make_unique<Program>();
    program->DM1 = std::make_unique<zel::TDM1>();
    ::DM1 = program->DM1.get();
    program->FrmZel = std::make_unique<TFrmZel>(*program->DM1, programFolder);
    ::FrmZel = program->FrmZel.get();
    // The guidance comes while the editor window would be created, before the later windows.
    ShowFirstRunGuidance(*program->FrmZel);
    program->FrmPop = new TFrmPop(*program->FrmZel);
    ::FrmPop = program->FrmPop;
    program->FrmInput = new TFrmInput(program->FrmZel.get());
    ::FrmInput = program->FrmInput;
    return program;
}

}  // namespace zel::ui
