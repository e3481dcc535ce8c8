/*
 * Runs the font dialog 文字 and the two desktop pickers it calls. Execute loads the sample Edit1
 * from the first pane and shows the dialog over the window the caller names. On OK it applies the
 * sample's font and colours to every pane; EditPaneFont and EditMemoFont then save the first
 * pane's spec in Settings and write the settings file. ButFont and ButBack edit only the sample,
 * through the ChooseFont and ChooseColor callbacks, so Cancel leaves the panes untouched.
 */
#include "ui/settings/frmfont.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/settings/settings_keys.h"
#include "ui/main/frmzel.h"
#include "ui/main/startup.h"
#include "ui/settings/frmmemo.h"
#include "ui/shared/errors.h"
#include "ui/shared/fonts.h"
#include "ui/shared/panefont.h"
#include "ui/shared/zelcolor.h"

using zel::ui::Guarded;
using zel::ui::ZelColor;

TFrmFont* FrmFont = nullptr;

TFrmFont::TFrmFont(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmFont"));
    setWindowTitle(QStringLiteral("文字"));
    setFont(zel::ui::PGothicFont(9));
    setModal(true);
    // An empty callback makes its button do nothing.
    ChooseFont = zel::ui::DesktopFontDialog;
    ChooseColor = zel::ui::DesktopColorDialog;

    Edit1 = new QLineEdit(QStringLiteral("あいう"));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMinimumHeight(40);
    const auto button = [](const QString& name, const QString& caption) {
        auto* b = new QPushButton(caption);
        b->setObjectName(name);
        b->setAutoDefault(false);
        return b;
    };
    ButFont = button(QStringLiteral("ButFont"), QStringLiteral("文字(&F)"));
    ButBack = button(QStringLiteral("ButBack"), QStringLiteral("背景色(&B)"));
    ButOk = button(QStringLiteral("ButOk"), QStringLiteral("&Ok"));
    ButCancel = button(QStringLiteral("ButCancel"), QStringLiteral("&Cancel"));

    auto* column = new QVBoxLayout(this);
    column->addWidget(Edit1);
    auto* choose = new QHBoxLayout;
    choose->addWidget(ButFont);
    choose->addWidget(ButBack);
    column->addLayout(choose);
    auto* close = new QHBoxLayout;
    close->addStretch(1);
    close->addWidget(ButOk);
    close->addWidget(ButCancel);
    column->addLayout(close);
    resize(240, 130);

    connect(ButFont, &QPushButton::clicked, this, Guarded([this] { ButFontClick(); }));
    connect(ButBack, &QPushButton::clicked, this, Guarded([this] { ButBackClick(); }));
    connect(ButOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TFrmFont::~TFrmFont() {
    if (::FrmFont == this) ::FrmFont = nullptr;
}

void TFrmFont::SetSample(const QFont& font, const zel::FontSpec& colors) {
    // ApplyFontSpec keeps the colour values themselves (system colours stay system colours);
    // the font then is the whole chosen font, style included, which a font string cannot hold.
    zel::ui::ApplyFontSpec(Edit1, colors);
    Edit1->setFont(font);
}

void TFrmFont::LoadSample(const QWidget* pane) {
    SetSample(pane->font(), zel::ui::PaneFontSpec(pane));
}

void TFrmFont::ApplySample(QWidget* pane) const {
    zel::ui::ApplyFontSpec(pane, SampleSpec());
    // The font set after ApplyFontSpec replaces the family and size from the spec with the
    // sample's complete font, style included.
    pane->setFont(Edit1->font());
}

zel::FontSpec TFrmFont::SampleSpec() const { return zel::ui::PaneFontSpec(Edit1); }

int TFrmFont::ShowModal(QWidget* over) {
    QWidget* const owner = parentWidget();
    QWidget* const window = over ? over->window() : owner;
    // Passing windowFlags() keeps the dialog's window flags across setParent; reparenting to the
    // named window keeps the modal dialog over it.
    if (window && window != owner) setParent(window, windowFlags());
    if (window) move(window->geometry().center() - QPoint(width() / 2, height() / 2));
    const int result = exec();
    // The original parent is restored after exec, so the next call without over centres on it
    // again.
    if (parentWidget() != owner) setParent(owner, windowFlags());
    return result;
}

bool TFrmFont::Execute(const std::vector<QWidget*>& panes, QWidget* over) {
    if (panes.empty()) return false;
    LoadSample(panes.front());
    if (ShowModal(over) != QDialog::Accepted) return false;
    // Every pane gets the same sample, although only the first pane was loaded into it.
    for (QWidget* pane : panes) ApplySample(pane);
    return true;
}

void TFrmFont::ButFontClick() {
    QFont font = Edit1->font();
    zel::FontSpec colors = SampleSpec();
    // colors.color is the picker's in-out colour; a cancelled picker leaves the sample unchanged.
    if (!ChooseFont || !ChooseFont(this, font, colors.color)) return;
    SetSample(font, colors);
}

void TFrmFont::ButBackClick() {
    const QFont font = Edit1->font();
    zel::FontSpec colors = SampleSpec();
    // Only the background changes; the sample's font and text colour are written back unchanged.
    if (!ChooseColor || !ChooseColor(this, colors.background)) return;
    SetSample(font, colors);
}

namespace zel::ui {

bool EditPaneFont(TFrmZel& frmZel, const std::vector<QWidget*>& panes,
                  std::string_view settingKey) {
    if (::FrmFont == nullptr || panes.empty()) return false;
    // over is the main window, so the dialog is centred on it.
    if (!::FrmFont->Execute(panes, &frmZel)) return false;
    // Only the first pane's spec is stored under settingKey; the other panes received the same
    // sample.
    frmZel.Settings.SetFont(settingKey, PaneFontSpec(panes.front()));
    frmZel.WriteSettingsFile();
    return true;
}

void EditMemoFont(TFrmMemo& memo) {
    if (::FrmFont == nullptr) return;
    if (!::FrmFont->Execute({memo.Memo1}, &memo)) return;
    // The memo already has its new font at this point; without a main window the font is just not
    // saved.
    if (::FrmZel == nullptr) return;
    ::FrmZel->Settings.SetFont(zel::keys::FrmMemoFont, PaneFontSpec(memo.Memo1));
    ::FrmZel->WriteSettingsFile();
}

namespace {

// The text colours offered beside the font, as the desktop's font dialogs offer them.
struct NamedColor {
    ZelColor value;
    const char16_t* name;
};
// The item data of each entry is its ZelColor value, which findData matches against the current
// colour.
constexpr NamedColor kTextColors[] = {
    {0x000000, u"黒"},   {0x000080, u"栗色"}, {0x008000, u"緑"},   {0x008080, u"オリーブ"},
    {0x800000, u"紺"},   {0x800080, u"紫"},   {0x808000, u"青緑"}, {0x808080, u"灰色"},
    {0xC0C0C0, u"銀色"}, {0x0000FF, u"赤"},   {0x00FF00, u"黄緑"}, {0x00FFFF, u"黄"},
    {0xFF0000, u"青"},   {0xFF00FF, u"赤紫"}, {0xFFFF00, u"水色"}, {0xFFFFFF, u"白"},
};

QIcon Swatch(const QColor& color) {
    QPixmap pixmap(16, 12);
    pixmap.fill(color);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    // A 16 x 12 pixmap spans 0..15 and 0..11, so this rectangle is its one-pixel border.
    painter.drawRect(0, 0, 15, 11);
    return QIcon(pixmap);
}

}  // namespace

bool DesktopFontDialog(QWidget* parent, QFont& font, std::int32_t& color) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("フォント"));
    auto* fonts = new QFontDialog(&dialog);
    // The font dialog is embedded as a plain widget without its own buttons, so the font list, the
    // colour row and a single OK and Cancel sit in one dialog.
    fonts->setWindowFlags(Qt::Widget);
    fonts->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    // A face kept under a name this desktop does not have ("ＭＳ ゴシック") shows as the
    // installed face standing in for it.
    QFont shown = font;
    // For example, a family missing here that QFont::substitute maps to an installed family is
    // shown as that family, matched without regard to case.
    if (!QFontDatabase::hasFamily(shown.family())) {
        const QString standIn = QFont::substitute(shown.family());
        for (const QString& family : QFontDatabase::families())
            if (family.compare(standIn, Qt::CaseInsensitive) == 0) shown.setFamily(family);
    }
    fonts->setCurrentFont(shown);
    fonts->show();
    // OK without touching the font keeps it as it was, name included.
    bool fontChanged = false;
    // This is connected only after setCurrentFont, so setting the starting font does not count as
    // a change.
    QObject::connect(fonts, &QFontDialog::currentFontChanged, &dialog,
                     [&fontChanged] { fontChanged = true; });

    auto* colors = new QComboBox;
    colors->setObjectName(QStringLiteral("CmbColor"));
    const QPalette palette = parent ? parent->palette() : QPalette();
    for (const NamedColor& c : kTextColors)
        colors->addItem(Swatch(ToQColor(c.value, palette)), QString::fromUtf16(c.name), c.value);
    int current = colors->findData(color);
    if (current < 0) {
        // A system colour or one of the user's own: offered first, as it is.
        colors->insertItem(0, Swatch(ToQColor(color, palette)), QStringLiteral("現在の色"), color);
        current = 0;
    }
    colors->setCurrentIndex(current);
    auto* colorLabel = new QLabel(QStringLiteral("色(&C):"));
    colorLabel->setBuddy(colors);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(fonts);
    auto* colorRow = new QHBoxLayout;
    colorRow->addWidget(colorLabel);
    colorRow->addWidget(colors, 1);
    layout->addLayout(colorRow);
    layout->addWidget(buttons);

    if (dialog.exec() != QDialog::Accepted) return false;
    // A font the user never changed is returned as passed in, keeping a family name this desktop
    // lacks.
    if (fontChanged) font = fonts->currentFont();
    // The colour is always taken from the combo; if the user never touched it, it is the value it
    // started with.
    color = colors->currentData().toInt();
    return true;
}

bool DesktopColorDialog(QWidget* parent, std::int32_t& color) {
    const QPalette palette = parent ? parent->palette() : QPalette();
    const QColor chosen = QColorDialog::getColor(ToQColor(color, palette), parent);
    // QColorDialog::getColor returns an invalid colour when cancelled, which leaves color as it
    // was.
    if (!chosen.isValid()) return false;
    color = FromQColor(chosen);
    return true;
}

}  // namespace zel::ui
