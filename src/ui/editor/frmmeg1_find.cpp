// Find and replace in the editor's body, forward from the caret.

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>

#include "core/texts.h"
#include "ui/editor/frmmeg1.h"
#include "ui/shared/msgbox.h"

// The selection first collapses to its end and stays collapsed even on empty text or no match, so
// repeated finds move forward. With body "abab" and the caret at 0, "ab" selects 0–2, the next
// find selects 2–4, and the one after fails. The match is left selected, which ReplaceNext relies
// on.
bool TFrmMeg1::FindInBody(const QString& text, bool matchCase) {
    QTextCursor cursor = Memo1->textCursor();
    // After a selection the search starts at its end; nothing before the caret is searched.
    const int from = cursor.hasSelection() ? cursor.selectionEnd() : cursor.position();
    cursor.setPosition(from);
    Memo1->setTextCursor(cursor);
    if (text.isEmpty()) return false;
    const int at = Memo1->toPlainText().indexOf(
        text, from, matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive);
    if (at < 0) return false;
    cursor.setPosition(at);
    cursor.setPosition(at + static_cast<int>(text.size()), QTextCursor::KeepAnchor);
    Memo1->setTextCursor(cursor);
    return true;
}

void TFrmMeg1::FindClick() {
    FindDialog1->show();
    FindDialog1->raise();
    FindDialog1->FindText->setFocus();
}

// The dialog hides before the search, so a not-found message does not appear over it.
void TFrmMeg1::FindDialogFind() {
    FindDialog1->hide();
    if (!FindInBody(FindDialog1->FindText->text(), FindDialog1->MatchCase->isChecked()))
        zel::ui::MessageBox(zel::text::kFindNotFound, zel::text::kFindCaption);
}

void TFrmMeg1::FindNextClick() {
    // With no search text yet, the dialog opens instead.
    if (FindDialog1->FindText->text().isEmpty()) {
        FindClick();
        return;
    }
    if (!FindInBody(FindDialog1->FindText->text(), FindDialog1->MatchCase->isChecked()))
        zel::ui::MessageBox(zel::text::kFindNotFound, zel::text::kFindCaption);
}

void TFrmMeg1::ReplaceClick() {
    ReplaceDialog1->show();
    ReplaceDialog1->raise();
    ReplaceDialog1->FindText->setFocus();
}

void TFrmMeg1::ReplaceDialogFind() {
    // Shows no not-found message.
    FindInBody(ReplaceDialog1->FindText->text(), ReplaceDialog1->MatchCase->isChecked());
    ReplaceDialog1->hide();
}

// Returns true to go on (replaced or skipped) and false on no match or Cancel. Inserting over the
// selected match leaves the caret after the new text, so the next search starts past it and never
// re-matches the replacement.
bool TFrmMeg1::ReplaceNext() {
    if (!FindInBody(ReplaceDialog1->FindText->text(), ReplaceDialog1->MatchCase->isChecked()))
        return false;
    if (!ReplaceAll) {
        switch (AskReplace()) {
            case ReplaceAnswer::Cancel:
                return false;
            case ReplaceAnswer::No:
                return true;
            case ReplaceAnswer::All:
                ReplaceAll = true;
                break;
            case ReplaceAnswer::Yes:
                break;
        }
    }
    Memo1->textCursor().insertText(ReplaceDialog1->ReplaceText->text());
    MarkModified();
    return true;
}

void TFrmMeg1::ReplaceDialogReplace() {
    // ReplaceAll set to true skips the question, so one match is replaced directly.
    // ReplaceDialogReplaceAll resets it.
    ReplaceAll = true;
    ReplaceNext();
}

// Asks at each match until the answer is All. visited also counts skipped matches. The count is
// shown only when All was chosen, because only then is ReplaceAll true at the end.
void TFrmMeg1::ReplaceDialogReplaceAll() {
    ReplaceDialog1->hide();
    ReplaceAll = false;
    int visited = 0;
    while (ReplaceNext()) ++visited;
    if (ReplaceAll)
        zel::ui::MessageBox(zel::text::ReplaceCountMessage(visited), zel::text::kReplaceCaption);
}
