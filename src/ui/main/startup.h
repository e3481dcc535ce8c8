#pragma once
// Start-up: the data module and every window, created once, in a fixed order, living until
// the program ends. Later windows read settings in their constructors, so FrmZel (which
// loads them) comes right after DM1.

#include <memory>
#include <string>

#include "core/store/tdm1.h"
#include "ui/main/frminput.h"
#include "ui/main/frmzel.h"
#include "ui/notices/frmnew.h"
#include "ui/notices/frmpopup.h"
#include "ui/settings/frmdb.h"
#include "ui/settings/frmmemo.h"
#include "ui/settings/frmpop.h"
#include "ui/settings/frmsmtp.h"

namespace zel::ui {

struct Program {
    std::unique_ptr<zel::TDM1> DM1;
    std::unique_ptr<TFrmZel> FrmZel;
    // A window without parent (see TFrmMemo), deleted before FrmZel.
    std::unique_ptr<TFrmMemo> FrmMemo;
    TFrmPop* FrmPop = nullptr;      // owned by FrmZel
    TFrmNew* FrmNew = nullptr;      // owned by FrmZel
    TFrmInput* FrmInput = nullptr;  // owned by FrmZel
    TFrmPopup* FrmPopup = nullptr;  // owned by FrmZel
    TFrmSmtp* FrmSmtp = nullptr;    // owned by FrmZel
    TFrmDb* FrmDb = nullptr;        // owned by FrmZel

    Program() = default;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    // Windows first, then the data module (which closes the connections).
    ~Program();
};

// Creates, in order: DM1, FrmZel (programFolder holds zel.ini), FrmMemo, FrmMeg1, the
// first-run guidance when no database is configured, FrmAddress, FrmInputAd, FrmFont,
// FrmColEdit, FrmPop, FrmNew, FrmSmtp, FrmTeikei, FrmDb, FrmInput, FrmPopup (FrmFind belongs
// to FrmZel). Sets the global pointers below. Errors of FrmZel's construction (a settings
// value that cannot be converted) propagate.
std::unique_ptr<Program> CreateProgram(const std::string& programFolder);

// When DBName is empty: shows the main window, then the guidance message (caption "手順",
// no icon, OK), and returns when it is closed.
void ShowFirstRunGuidance(TFrmZel& frmZel);

}  // namespace zel::ui

// The program's single instances, for windows that call one another. Null before
// CreateProgram and after the Program is destroyed.
extern zel::TDM1* DM1;
extern TFrmZel* FrmZel;
extern TFrmMemo* FrmMemo;
extern TFrmPop* FrmPop;
extern TFrmNew* FrmNew;
extern TFrmInput* FrmInput;
extern TFrmPopup* FrmPopup;
extern TFrmSmtp* FrmSmtp;
extern TFrmDb* FrmDb;
