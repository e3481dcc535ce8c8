/*
 * Builds the program's data module and its windows once, keeps each in a global pointer so windows
 * can reach one another, and tears them down in a set order. CreateProgram makes DM1 first and
 * hands it to FrmZel, whose settings the later windows read. Windows whose state is saved with the
 * layout add a LayoutParts callback that copies their geometry and fonts into a SavedLayout. Most
 * windows are parented to FrmZel and die with it. The destructor first nulls the Program's globals
 * and FrmMeg1, then frees FrmMemo, FrmZel and lastly DM1.
 */
#include "ui/main/startup.h"

#include <QAction>
#include <QPlainTextEdit>

#include "core/settings/settings_keys.h"
#include "core/settings/zel_ini.h"
#include "core/texts.h"
#include "ui/address/frmaddress.h"
#include "ui/address/frminputad.h"
#include "ui/editor/frmmeg1.h"
#include "ui/editor/frmteikei.h"
#include "ui/settings/frmcoledit.h"
#include "ui/settings/frmfont.h"
#include "ui/shared/msgbox.h"
#include "ui/shared/panefont.h"

zel::TDM1* DM1 = nullptr;
TFrmZel* FrmZel = nullptr;
TFrmMemo* FrmMemo = nullptr;
TFrmPop* FrmPop = nullptr;
TFrmNew* FrmNew = nullptr;
TFrmInput* FrmInput = nullptr;
TFrmPopup* FrmPopup = nullptr;
TFrmSmtp* FrmSmtp = nullptr;
TFrmDb* FrmDb = nullptr;

namespace zel::ui {

Program::~Program() {
    ::FrmPopup = nullptr;
    ::FrmSmtp = nullptr;
    ::FrmDb = nullptr;
    ::FrmInput = nullptr;
    ::FrmPop = nullptr;
    ::FrmNew = nullptr;
    ::FrmMemo = nullptr;
    ::FrmZel = nullptr;
    ::FrmMeg1 = nullptr;
    // FrmMemo has no parent, so it is freed here, before FrmZel, whose reset deletes the windows
    // parented to it.
    FrmMemo.reset();
    FrmZel.reset();
    ::DM1 = nullptr;
    // The data module goes last because FrmZel took it by reference and is gone by this point.
    DM1.reset();
}

void ShowFirstRunGuidance(TFrmZel& frmZel) {
    // Any non-empty DBName skips the guidance; otherwise the main window is shown before the modal
    // message.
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
    program->FrmMemo = std::make_unique<TFrmMemo>(*program->FrmZel);
    ::FrmMemo = program->FrmMemo.get();
    // Each LayoutParts entry copies one window's state into the SavedLayout it is given; the
    // lambda holds the window pointer by value, not the Program.
    program->FrmZel->LayoutParts.push_back([frmMemo = ::FrmMemo](zel::SavedLayout& layout) {
        layout.memo = frmMemo->Geometry();
        layout.frmMemoFont = zel::ui::PaneFontSpec(frmMemo->Memo1);
    });
    // The message editor, owned by FrmZel; its geometry, wrap and font are saved with it.
    ::FrmMeg1 = new TFrmMeg1(*program->FrmZel);
    program->FrmZel->LayoutParts.push_back([frmMeg1 = ::FrmMeg1](zel::SavedLayout& layout) {
        layout.editor = frmMeg1->Geometry();
        layout.megWrap = frmMeg1->WrapOn();
        layout.megFont = zel::ui::PaneFontSpec(frmMeg1->Memo1);
    });
    zel::ui::ConnectEditorCommands(*program->FrmZel, *::FrmMeg1);
    // The guidance comes while the editor window would be created, before the later windows.
    ShowFirstRunGuidance(*program->FrmZel);
    // The address book and its entry dialog ("ｱﾄﾞﾚｽ帳(&B)" shows it); owned by FrmZel.
    ::FrmAddress = new TFrmAddress(*program->FrmZel);
    ::FrmInputAd = new TFrmInputAd(::FrmAddress);
    zel::ui::ConnectAddressBook(*program->FrmZel, *::FrmAddress);
    // The font dialog and the column editor, shared by every pane and list; owned by FrmZel.
    ::FrmFont = new TFrmFont(program->FrmZel.get());
    ::FrmColEdit = new TFrmColEdit(program->FrmZel.get());
    // These windows are kept as raw pointers because FrmZel, their parent, owns them; the Program
    // only records them.
    program->FrmPop = new TFrmPop(*program->FrmZel);
    ::FrmPop = program->FrmPop;
    TFrmZel& frmZel = *program->FrmZel;
    program->FrmNew = new TFrmNew(frmZel);
    ::FrmNew = program->FrmNew;
    frmZel.LayoutParts.push_back([frmNew = program->FrmNew](zel::SavedLayout& layout) {
        layout.newMail = frmNew->Geometry();
    });
    // "新着ｳｨﾝﾄﾞｳ(&N)" shows it at any time.
    frmZel.mnNewWindow->setEnabled(true);
    // The action calls QWidget::show directly, so a window that is already open is left where it
    // is.
    QObject::connect(frmZel.mnNewWindow, &QAction::triggered, program->FrmNew, &QWidget::show);
    ::FrmSmtp = program->FrmSmtp = new TFrmSmtp(frmZel);
    ::FrmTeikei = new TFrmTeikei(frmZel.Settings, &frmZel);  // the boilerplate dialog
    ::FrmTeikei->Applied = [&frmZel] { frmZel.WriteSettingsFile(); };
    ::FrmDb = program->FrmDb = new TFrmDb(frmZel);
    program->FrmInput = new TFrmInput(program->FrmZel.get());
    ::FrmInput = program->FrmInput;
    program->FrmPopup = new TFrmPopup(frmZel);
    ::FrmPopup = program->FrmPopup;
    return program;
}

}  // namespace zel::ui
