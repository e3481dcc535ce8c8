#pragma once
// A pane's font and colours as a font string (core/settings/font_string.h) and back.
//
// The pane keeps the colour values it was given (system colours stay system colours), so a
// font string read and written again is unchanged. The height field is derived from the point
// size at 96 dots per inch; the point size decides the size shown.

#include "core/settings/font_string.h"

class QWidget;

namespace zel::ui {

// Sets face, height, point size (applied last), text colour and background of pane.
void ApplyFontSpec(QWidget* pane, const zel::FontSpec& fontSpec);

// The pane's current font with its text colour and background.
zel::FontSpec PaneFontSpec(const QWidget* pane);

}  // namespace zel::ui
