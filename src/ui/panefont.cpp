/*
 * Puts a FontSpec on a widget and reads one back. ApplyFontSpec sets the font and the palette, and
 * stores the spec's colour values and charset as dynamic properties. PaneFontSpec later returns
 * those stored values unchanged, not the resolved palette colours.
 */
#include "ui/panefont.h"

#include <QWidget>
#include <cmath>

#include "ui/qtext.h"
#include "ui/zelcolor.h"

namespace zel::ui {

namespace {

constexpr char kFontColorProperty[] = "zelFontColor";
constexpr char kBackgroundProperty[] = "zelBackground";
constexpr char kCharsetProperty[] = "zelCharset";
constexpr int kDotsPerInch = 96;

ZelColor StoredColor(const QWidget* pane, const char* property, ZelColor fallback) {
    const QVariant value = pane->property(property);
    // A pane never passed through ApplyFontSpec has no such property and yields fallback.
    return value.isValid() ? static_cast<ZelColor>(value.toInt()) : fallback;
}

}  // namespace

void ApplyFontSpec(QWidget* pane, const zel::FontSpec& spec) {
    QFont font = pane->font();
    font.setFamily(Q(spec.name));
    if (spec.height != 0) font.setPixelSize(std::abs(spec.height));
    // When both are given, the point size is set last and replaces the pixel size.
    if (spec.size > 0) font.setPointSize(spec.size);
    pane->setFont(font);

    QPalette palette = pane->palette();
    const QColor text = ToQColor(spec.color, palette);
    const QColor back = ToQColor(spec.background, palette);
    // Only the Active and Inactive groups change; the Disabled group keeps its colours.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, back);
    }
    pane->setPalette(palette);
    pane->setProperty(kFontColorProperty, spec.color);
    pane->setProperty(kBackgroundProperty, spec.background);
    pane->setProperty(kCharsetProperty, spec.charset);
}

zel::FontSpec PaneFontSpec(const QWidget* pane) {
    const QFont font = pane->font();
    zel::FontSpec spec;
    const QVariant charset = pane->property(kCharsetProperty);
    spec.charset = charset.isValid() ? charset.toInt() : 128;
    spec.color = StoredColor(pane, kFontColorProperty, kClWindowText);
    spec.background = StoredColor(pane, kBackgroundProperty, kClWindow);
    spec.name = S(font.family());
    if (font.pointSize() > 0) {
        spec.size = font.pointSize();
        // The height follows at 96 dots per inch and is negated: 9 pt gives lround(9 * 96 / 72) =
        // 12, so height -12.
        spec.height = -static_cast<int>(std::lround(font.pointSizeF() * kDotsPerInch / 72.0));
    } else {
        spec.height = -font.pixelSize();
        // For a pixel-sized font, 15 px gives height -15 and size lround(15 * 72 / 96) =
        // lround(11.25) = 11.
        spec.size = static_cast<int>(std::lround(font.pixelSize() * 72.0 / kDotsPerInch));
    }
    return spec;
}

}  // namespace zel::ui
