#pragma once
// Colours as the settings file stores them: 0x00BBGGRR for an explicit colour, or
// 0x80000000 plus a system colour index for a colour of the desktop scheme.

#include <QColor>
#include <QPalette>
#include <cstdint>

namespace zel::ui {

using ZelColor = std::int32_t;

inline constexpr ZelColor kSysColorFlag = static_cast<ZelColor>(0x80000000u);
inline constexpr ZelColor kClWindow = kSysColorFlag | 5;      // background of text controls
inline constexpr ZelColor kClWindowText = kSysColorFlag | 8;  // text of text controls
inline constexpr ZelColor kClBtnFace = kSysColorFlag | 15;

// The palette role that stands for a system colour index, or QPalette::NoRole for an index
// the desktop scheme here has no counterpart for.
QPalette::ColorRole SystemColorRole(int index);

// An explicit colour maps to itself; a system colour to its role in palette (black for an
// unknown index).
QColor ToQColor(ZelColor value, const QPalette& palette);

// The explicit 0x00BBGGRR form of an opaque colour.
ZelColor FromQColor(const QColor& color);

}  // namespace zel::ui
