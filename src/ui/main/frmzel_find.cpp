// TFrmZel: the search commands. The quick search lists every message whose chosen column
// contains a text; the body search finds a text in the body pane.

#include <QAction>
#include <QPlainTextEdit>
#include <QTextCursor>

#include "core/store/fulltext.h"
#include "core/texts.h"
#include "ui/main/frmfind.h"
#include "ui/main/frmzel.h"
#include "ui/shared/errors.h"
#include "ui/shared/msgbox.h"

using zel::ui::Guarded;

void TFrmZel::ConnectSearchCommands() {
    FrmFind = new TFrmFind(this);
    FindDialog1 = new TFindDialog(this);
    for (QAction* a : {mnFind, mnFindBody, mnBodyFindNext}) a->setEnabled(true);
    connect(mnFind, &QAction::triggered, this, Guarded([this] { mnFindClick(); }));
    connect(mnFindBody, &QAction::triggered, this, Guarded([this] { mnFindBodyClick(); }));
    connect(mnBodyFindNext, &QAction::triggered, this, Guarded([this] { mnBodyFindNextClick(); }));
    connect(FindDialog1, &TFindDialog::Find, this, Guarded([this] { FindDialog1Find(); }));
}

void TFrmZel::mnFindClick() {
    // The full-text index narrows the search when the store has it (and the server answers).
    bool useIndex = false;
    try {
        useIndex = zel::FulltextUsable(DM1);
    } catch (const zel::ZelError&) {
    }
    FrmFind->SetUseFulltext(useIndex);
    if (FrmFind->ShowModal() != QDialog::Accepted) return;
    SearchCondition = FrmFind->Condition();
    RefreshMailList(true);
}

void TFrmZel::mnFindBodyClick() {
    FindDialog1->show();
    FindDialog1->raise();
    FindDialog1->activateWindow();
}

void TFrmZel::mnBodyFindNextClick() {
    if (FindDialog1->FindText().isEmpty())
        mnFindBodyClick();
    else
        FindInBodyPane();
}

void TFrmZel::FindDialog1Find() { FindInBodyPane(); }

void TFrmZel::FindInBodyPane() {
    FindDialog1->hide();
    const QString needle = FindDialog1->FindText();
    const Qt::CaseSensitivity cs =
        FindDialog1->MatchCase() ? Qt::CaseSensitive : Qt::CaseInsensitive;

    QTextCursor caret = DBMemo1->textCursor();
    if (caret.hasSelection()) {
        caret.setPosition(caret.selectionEnd());
        DBMemo1->setTextCursor(caret);
    }
    // Positions of the pane's plain text and of its cursor agree: both count UTF-16 units,
    // a line break as one.
    const QString text = DBMemo1->toPlainText();
    const qsizetype at = needle.isEmpty() ? -1 : text.indexOf(needle, caret.position(), cs);
    if (at < 0) {
        zel::ui::MessageBox(zel::text::kFindNotFound, zel::text::kFindCaption,
                            zel::ui::MsgButtons::Ok, zel::ui::MsgIcon::None);
        return;
    }
    DBMemo1->setFocus();
    caret.setPosition(static_cast<int>(at));
    caret.setPosition(static_cast<int>(at + needle.size()), QTextCursor::KeepAnchor);
    DBMemo1->setTextCursor(caret);
}
