/*
 * Fills in a template's fields by asking the user for each prompt in an input dialog. The global
 * FrmInput is reused when it exists; otherwise a dialog owned here is created and freed on return.
 */
#include "ui/templatefields.h"

#include <memory>

#include "core/compose/templates.h"
#include "core/texts.h"
#include "ui/frminput.h"
#include "ui/msgbox.h"
#include "ui/startup.h"

namespace zel {

void ExpandTemplateFields(TDM1& dm, std::string& text, QWidget* parent) {
    std::unique_ptr<TFrmInput> own;
    TFrmInput* input = ::FrmInput;
    if (!input) {
        own = std::make_unique<TFrmInput>(parent);
        input = own.get();
    }
    // Each prompt clears the previous answer and returns whatever text the dialog holds once the
    // modal loop ends.
    const auto ask = [input](const std::string& prompt) {
        input->SetCaption(prompt);
        input->SetText({});
        input->ShowModal();
        return input->Text();
    };
    // Only an unmatched marker is reported; any other result leaves text as ExpandTemplate left
    // it.
    if (ExpandTemplate(dm, text, ask) == ExpandResult::UnmatchedMarker)
        ui::MessageBox(text::kUnmatchedFieldMarker, text::kErrorCaption);
}

}  // namespace zel
