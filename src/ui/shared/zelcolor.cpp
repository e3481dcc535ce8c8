/*
 * Turns colour integers into QColor and back. ToQColor tests the top bit. If it is set, the low
 * byte is a system colour index, which SystemColorRole maps to a role read from the palette's
 * Active group. If it is clear, the value holds red, green and blue bytes from the low end up.
 * FromQColor yields only the explicit form, so a system colour converted to QColor and back loses
 * its flag.
 */
#include "ui/shared/zelcolor.h"

namespace zel::ui {

// Several indexes share a role: 4 and 30 give Window, 13 and 29 give Highlight, 12 and 16 give
// Dark, and 6 and 21 give Shadow. Any index not listed, such as 0, gives NoRole.
QPalette::ColorRole SystemColorRole(int index) {
    switch (index) {
        case 4:   // menu
        case 30:  // menu bar
            return QPalette::Window;
        case 5:
            return QPalette::Base;  // window
        case 6:
            return QPalette::Shadow;  // window frame
        case 7:
            return QPalette::WindowText;  // menu text
        case 8:
            return QPalette::Text;  // window text
        case 12:
            return QPalette::Dark;  // application workspace
        case 13:                    // highlight
        case 29:
            return QPalette::Highlight;  // menu highlight
        case 14:
            return QPalette::HighlightedText;
        case 15:
            return QPalette::Button;  // button face
        case 16:
            return QPalette::Dark;  // button shadow
        case 17:
            return QPalette::PlaceholderText;  // grey text
        case 18:
            return QPalette::ButtonText;
        case 20:
            return QPalette::Light;  // button highlight
        case 21:
            return QPalette::Shadow;  // 3D dark shadow
        case 22:
            return QPalette::Midlight;  // 3D light
        case 23:
            return QPalette::ToolTipText;  // info text
        case 24:
            return QPalette::ToolTipBase;  // info background
        case 26:
            return QPalette::Link;  // hot light
        default:
            return QPalette::NoRole;
    }
}

QColor ToQColor(ZelColor value, const QPalette& palette) {
    const auto bits = static_cast<std::uint32_t>(value);
    if (bits & 0x80000000u) {
        // Only the low byte is used as the index. For example, kClWindowText = 0x80000008 gives
        // index 8, which maps to Text.
        const QPalette::ColorRole role = SystemColorRole(static_cast<int>(bits & 0xFFu));
        return role == QPalette::NoRole ? QColor(Qt::black) : palette.color(QPalette::Active, role);
    }
    // For example, 0x00336699 gives red 0x99, green 0x66 and blue 0x33. The top byte is ignored.
    return QColor(static_cast<int>(bits & 0xFFu), static_cast<int>((bits >> 8) & 0xFFu),
                  static_cast<int>((bits >> 16) & 0xFFu));
}

// toRgb converts colours given in other specs, such as HSV. Alpha is not kept.
ZelColor FromQColor(const QColor& color) {
    const QColor rgb = color.toRgb();
    return static_cast<ZelColor>(static_cast<std::uint32_t>(rgb.red()) |
                                 (static_cast<std::uint32_t>(rgb.green()) << 8) |
                                 (static_cast<std::uint32_t>(rgb.blue()) << 16));
}

}  // namespace zel::ui
