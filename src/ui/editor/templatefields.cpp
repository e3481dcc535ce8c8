/*
 * Expands a template's fields in place using the shared FrmInput, or a temporary one owned here
 * and destroyed on return. Each prompt field clears the input, runs it modally and takes its text.
 * Only a foreign template gets a confirm function that lists its statements in a warning box. An
 * unmatched marker is reported after the expansion returns.
 */
#include "ui/editor/templatefields.h"

#include <memory>
#include <vector>

#include "core/compose/templates.h"
#include "core/texts.h"
#include "ui/main/frminput.h"
#include "ui/main/startup.h"
#include "ui/shared/msgbox.h"

namespace zel {

void ExpandTemplateFields(TDM1& dm, std::string& text, QWidget* parent, bool foreign) {
    std::unique_ptr<TFrmInput> own;
    TFrmInput* input = ::FrmInput;
    if (!input) {
        own = std::make_unique<TFrmInput>(parent);
        input = own.get();
    }
    const auto ask = [input](const std::string& prompt) {
        input->SetCaption(prompt);
        input->SetText({});
        input->ShowModal();
        return input->Text();
    };
    ConfirmFn confirm;
    if (foreign)
        confirm = [](const std::vector<std::string>& statements) {
            std::string question = text::kForeignTemplateQuestion;
            question += "\n";
            for (const std::string& s : statements) question += "\n" + s;
            return ui::MessageBox(question, text::kForeignTemplateCaption, ui::MsgButtons::OkCancel,
                                  ui::MsgIcon::Warning) == ui::MsgResult::Ok;
        };
    if (ExpandTemplate(dm, text, ask, confirm) == ExpandResult::UnmatchedMarker)
        ui::MessageBox(text::kUnmatchedFieldMarker, text::kErrorCaption);
}

}  // namespace zel
