/*
 * Builds a modeless, resizable viewer whose only child is a read-only, unwrapped, fixed-pitch text
 * pane filling the window; each Open replaces caption and text and brings the window forward.
 */
#include "ui/main/frmsource.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "core/qtext.h"

TFrmSource::TFrmSource(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmSource"));
    setModal(false);
    resize(640, 480);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    // Read-only, yet selectable and copyable from the keyboard as well as the mouse.
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Memo1);
}

void TFrmSource::Open(const std::string& caption, const std::string& text) {
    setWindowTitle(zel::Q(caption));
    Memo1->setPlainText(zel::Q(text));
    // Puts the cursor at the start so a long text shows from the top.
    Memo1->moveCursor(QTextCursor::Start);
    show();
    raise();
    activateWindow();
    // The pane gets the focus, so keyboard selection and copying work at once.
    Memo1->setFocus();
}
