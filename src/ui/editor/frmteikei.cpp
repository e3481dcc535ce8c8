/*
 * A modal dialog edits the boilerplate text kept in settings for each letter A to Z. Choosing a
 * letter loads its lines into Memo1, and Apply writes Memo1's lines back and calls Applied.
 * LimitMemo cuts typed or pasted text so that Memo1 stays within kMemoLimit bytes. The dialog's
 * own loads and cuts set filling_, so they bypass the limit. BuildBoilerplateMenu turns the same
 * settings into shortcut actions for the editor's menu.
 */
#include "ui/editor/frmteikei.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>

#include "core/browse/memo.h"
#include "core/compose/boilerplate.h"
#include "core/qtext.h"
#include "core/texts.h"
#include "ui/shared/dialogparts.h"
#include "ui/shared/errors.h"
#include "ui/shared/fonts.h"
#include "ui/shared/msgbox.h"

using zel::Q;
using zel::S;
using zel::ui::Guarded;

// The destructor resets this global only when it still points at the dialog being destroyed.
TFrmTeikei* FrmTeikei = nullptr;

namespace {

constexpr int kWidth = 281;
constexpr int kHeight = 170;

// Bytes of the memo's text as Shift_JIS with CR LF line breaks.
int MemoBytes(const QString& text) {
    // Each LF adds one byte for the CR it becomes. For example, "ab\ncd" counts 5 + 1 = 6 bytes,
    // the size of "ab\r\ncd".
    return static_cast<int>(S(text).size()) + static_cast<int>(text.count(QLatin1Char('\n')));
}

}  // namespace

TFrmTeikei::TFrmTeikei(zel::Settings& settings, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint),
      settings_(settings) {
    setObjectName(QStringLiteral("FrmTeikei"));
    setWindowTitle(QStringLiteral("定型文"));
    setFont(zel::ui::PGothicFont(9));
    setFixedSize(kWidth, kHeight);

    zel::ui::NewLabel(this, QStringLiteral("Label1"), QStringLiteral("Shift+Alt+"), 8, 12);

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // Item index i is letter 'A' + i, which ComboBox1Change and Button3Click rely on. Index -1
    // means no letter.
    for (char c = 'A'; c <= 'Z'; ++c) ComboBox1->addItem(QString(QLatin1Char(c)));
    ComboBox1->setCurrentIndex(-1);
    ComboBox1->setGeometry(64, 8, 49, 21);

    Button3 = zel::ui::NewButton(this, QStringLiteral("Button3"), QStringLiteral("適用(&A)"),
                                 QRect(124, 7, 69, 23));
    Button1 = zel::ui::NewButton(this, QStringLiteral("Button1"), QStringLiteral("&Close"),
                                 QRect(201, 7, 69, 23));

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(8, 38, kWidth - 16, kHeight - 46);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    connect(ComboBox1, &QComboBox::currentIndexChanged, this,
            Guarded([this] { ComboBox1Change(); }));
    connect(Button3, &QPushButton::clicked, this, Guarded([this] { Button3Click(); }));
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    // contentsChange reports position, removed and added counts. Only the inserted part matters
    // for the limit.
    connect(Memo1->document(), &QTextDocument::contentsChange, this,
            [this](int pos, int, int added) { LimitMemo(pos, added); });
}

TFrmTeikei::~TFrmTeikei() {
    if (::FrmTeikei == this) ::FrmTeikei = nullptr;
}

int TFrmTeikei::ShowModal(QWidget* over) {
    // A dialog stands above its parent's window, and the window manager brings that window
    // up with it: opened from the editor, the dialog belongs to the editor meanwhile, so that
    // the main window does not come up over it.
    QWidget* const owner = parentWidget();
    // Passing windowFlags() keeps the dialog a window, since setParent alone resets the flags. The
    // owner is restored after exec in the same way.
    if (over != nullptr && over->window() != owner) setParent(over->window(), windowFlags());
    if (QWidget* shownOver = parentWidget()) {
        const QRect area = shownOver->window()->frameGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    const int result = exec();
    if (parentWidget() != owner) setParent(owner, windowFlags());
    return result;
}

void TFrmTeikei::ComboBox1Change() {
    const int index = ComboBox1->currentIndex();
    QString text;
    if (index >= 0) {
        const std::vector<std::string> lines =
            zel::BoilerplateLines(settings_, static_cast<char>('A' + index));
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i > 0) text += QLatin1Char('\n');
            text += Q(lines[i]);
        }
    }
    // filling_ stops LimitMemo from cutting a stored text longer than the limit.
    filling_ = true;
    Memo1->setPlainText(text);
    filling_ = false;
}

void TFrmTeikei::Button3Click() {
    const int index = ComboBox1->currentIndex();
    if (index < 0) return;
    const char letter = static_cast<char>('A' + index);
    const std::string text = S(Memo1->toPlainText());
    zel::SetBoilerplate(settings_, letter, zel::MemoLines(text));
    // Applied runs before the confirmation box.
    if (Applied) Applied();
    zel::ui::MessageBox(zel::text::BoilerplateAssignedMessage(letter, text),
                        zel::text::kBoilerplateAssignedCaption);
}

// Finds the longest head of the insertion that fits by binary search, then deletes the rest. For
// example, 250 bytes outside the insertion and "abcdefghij" typed leave room 6, so "ghij" is cut.
void TFrmTeikei::LimitMemo(int pos, int added) {
    if (filling_ || added <= 0) return;
    const QString all = Memo1->toPlainText();
    if (MemoBytes(all) <= kMemoLimit) return;
    // The document counts one position more than its text (the end of the last line).
    added = std::min(added, static_cast<int>(all.size()) - pos);
    if (added <= 0) return;
    const QString inserted = all.mid(pos, added);
    // If the text outside the insertion already exceeds the limit (a long stored text), room is
    // negative and the whole insertion is removed.
    const int room = kMemoLimit - MemoBytes(all.left(pos) + all.mid(pos + added));
    // The longest head of the insertion that fits, never half of a surrogate pair.
    int low = 0;
    int high = added;
    while (low < high) {
        const int mid = (low + high + 1) / 2;
        if (MemoBytes(inserted.left(mid)) <= room)
            low = mid;
        else
            high = mid - 1;
    }
    if (low > 0 && inserted.at(low - 1).isHighSurrogate()) --low;
    QTextCursor cut(Memo1->document());
    cut.setPosition(pos + low);
    cut.setPosition(pos + added, QTextCursor::KeepAnchor);
    filling_ = true;
    cut.removeSelectedText();
    filling_ = false;
}

void BuildBoilerplateMenu(QMenu& menu, const zel::Settings& settings,
                          const std::function<void(char)>& insert) {
    menu.clear();
    for (const zel::BoilerplateItem& item : zel::BoilerplateItems(settings)) {
        QAction* action = menu.addAction(Q(item.caption));
        // Qt::Key_A to Key_Z equal the uppercase ASCII codes, so the letter is usable as a key
        // directly.
        action->setShortcut(QKeySequence(Qt::SHIFT | Qt::ALT | static_cast<Qt::Key>(item.letter)));
        const char letter = item.letter;
        QObject::connect(action, &QAction::triggered, action,
                         Guarded([insert, letter] { insert(letter); }));
    }
}
