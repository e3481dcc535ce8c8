/*
 * Converts between a widget's font and palette and a FontSpec. ApplyFontSpec writes face, size and
 * colours into the widget and also stores the raw colour and charset values as dynamic properties.
 * PaneFontSpec reads the font back and takes colours and charset from those properties. So a
 * system colour comes back as its flagged value rather than as the palette colour it resolved to,
 * and a pane never given a spec gets the defaults.
 */
#include "ui/shared/panefont.h"

#include <QWidget>
#include <cmath>

#include "core/qtext.h"
#include "ui/shared/zelcolor.h"

namespace zel::ui {

namespace {

constexpr char kFontColorProperty[] = "zelFontColor";
constexpr char kBackgroundProperty[] = "zelBackground";
constexpr char kCharsetProperty[] = "zelCharset";
constexpr int kDotsPerInch = 96;

// The property is invalid until ApplyFontSpec has set it, and then fallback is returned.
ZelColor StoredColor(const QWidget* pane, const char* property, ZelColor fallback) {
    const QVariant value = pane->property(property);
    return value.isValid() ? static_cast<ZelColor>(value.toInt()) : fallback;
}

}  // namespace

void ApplyFontSpec(QWidget* pane, const zel::FontSpec& fontSpec) {
    QFont font = pane->font();
    font.setFamily(Q(fontSpec.name));
    // The sign of height is dropped. A positive size set on the next line replaces this pixel
    // size, so the point size is what the pane shows.
    if (fontSpec.height != 0) font.setPixelSize(std::abs(fontSpec.height));
    if (fontSpec.size > 0) font.setPointSize(fontSpec.size);
    pane->setFont(font);

    QPalette palette = pane->palette();
    const QColor text = ToQColor(fontSpec.color, palette);
    const QColor back = ToQColor(fontSpec.background, palette);
    // Only the Active and Inactive groups are set, so the Disabled group keeps the pane's previous
    // colours.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, back);
    }
    pane->setPalette(palette);
    // These raw values, not the resolved QColors, are what PaneFontSpec returns.
    pane->setProperty(kFontColorProperty, fontSpec.color);
    pane->setProperty(kBackgroundProperty, fontSpec.background);
    pane->setProperty(kCharsetProperty, fontSpec.charset);
}

zel::FontSpec PaneFontSpec(const QWidget* pane) {
    const QFont font = pane->font();
    zel::FontSpec fontSpec;
    const QVariant charset = pane->property(kCharsetProperty);
    fontSpec.charset = charset.isValid() ? charset.toInt() : 128;
    fontSpec.color = StoredColor(pane, kFontColorProperty, kClWindowText);
    fontSpec.background = StoredColor(pane, kBackgroundProperty, kClWindow);
    fontSpec.name = S(font.family());
    // With a point size of 10, height is -lround(10 * 96 / 72) = -13. With a pixel-sized font of
    // 16, the else branch gives size lround(16 * 72 / 96) = 12.
    if (font.pointSize() > 0) {
        fontSpec.size = font.pointSize();
        fontSpec.height = -static_cast<int>(std::lround(font.pointSizeF() * kDotsPerInch / 72.0));
    } else {
        fontSpec.height = -font.pixelSize();
        fontSpec.size = static_cast<int>(std::lround(font.pixelSize() * 72.0 / kDotsPerInch));
    }
    return fontSpec;
}

}  // namespace zel::ui
