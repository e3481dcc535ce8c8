/*
 * Lists the messages that pop-up sorting rules matched, in a small window that stays on top.
 * Retrieval calls ResetPopupList and then Announce, which appends entries through AddPopup and
 * shows the window. PopupIds and the list rows grow together, one id per row, so a click can map
 * the focused row back to a stored message. One click shows that message in the main window; a
 * double click opens it in FrmMeg1.
 */
#include "ui/notices/frmpopup.h"

#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>
#include <QVBoxLayout>

#include "core/qtext.h"
#include "ui/editor/frmmeg1.h"
#include "ui/main/frmzel.h"
#include "ui/shared/errors.h"
#include "ui/shared/fonts.h"

using zel::Q;
using zel::ui::Guarded;

TFrmPopup::TFrmPopup(TFrmZel& frmZel)
    : QDialog(&frmZel, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      frmZel_(frmZel) {
    setObjectName(QStringLiteral("FrmPopup"));
    setWindowTitle(QStringLiteral("ﾎﾟｯﾌﾟｱｯﾌﾟ"));
    setModal(false);
    setFixedSize(547, 87);

    ListBox1 = new QListWidget;
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setFrameShape(QFrame::NoFrame);
    QFont font = zel::ui::PGothicFont(11);
    // The pixel size set here overrides the size passed to PGothicFont; only the face and the bold
    // weight matter for the list.
    font.setPixelSize(15);
    font.setBold(true);
    ListBox1->setFont(font);
    QPalette palette = ListBox1->palette();
    // The list takes the button colour as its background, so it blends with the dialog face
    // instead of looking like an input box.
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    palette.setColor(QPalette::Text, Qt::blue);
    ListBox1->setPalette(palette);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ListBox1);

    connect(ListBox1, &QListWidget::itemClicked, this, Guarded([this] { ListBox1Click(); }));
    connect(ListBox1, &QListWidget::itemDoubleClicked, this,
            Guarded([this] { ListBox1DblClick(); }));
}

void TFrmPopup::ResetPopupList() {
    if (isVisible()) return;
    ListBox1->clear();
    PopupIds.clear();
}

void TFrmPopup::AddPopup(std::int64_t id, const std::string& text) {
    PopupIds.push_back(std::to_string(id));
    ListBox1->addItem(Q(text));
}

void TFrmPopup::Announce(std::int64_t id, const std::vector<std::string>& subjects) {
    for (const std::string& subject : subjects) AddPopup(id, subject);
    if (subjects.empty()) return;
    // The window is centred only while hidden, so a window the user already moved stays where it
    // is while entries are added.
    if (!isVisible()) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        if (screen) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    show();
    raise();
}

std::int64_t TFrmPopup::FocusedId() const {
    const int row = ListBox1->currentRow();
    // Row -1 means nothing is current; the size check keeps a row without a matching id from
    // indexing past PopupIds.
    if (row < 0 || row >= static_cast<int>(PopupIds.size())) return -1;
    return std::stoll(PopupIds[static_cast<std::size_t>(row)]);
}

void TFrmPopup::ListBox1Click() {
    const std::int64_t id = FocusedId();
    if (id != -1) frmZel_.ShowMailById(id);
}

void TFrmPopup::ListBox1DblClick() {
    const std::int64_t id = FocusedId();
    // FrmMeg1 is shown only when it exists and could open the stored message.
    if (id == -1 || ::FrmMeg1 == nullptr || !::FrmMeg1->OpenStoredMessage(id)) return;
    ::FrmMeg1->show();
    ::FrmMeg1->raise();
}
