#pragma once
// Japanese face names used in settings files and their installed stand-ins.

#include <QFont>

namespace zel::ui {

// Maps "ＭＳ Ｐゴシック", "ＭＳ ゴシック", "ＭＳ Ｐ明朝" and "ＭＳ 明朝" to the IPA fonts
// (IPAPGothic, IPAGothic, IPAPMincho, IPAMincho), so a font requested by the stored name
// renders with a Japanese face. Call once after the application object exists.
void InstallFontSubstitutions();

// "ＭＳ Ｐゴシック" at the given point size.
QFont PGothicFont(int pointSize);

}  // namespace zel::ui
