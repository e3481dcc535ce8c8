#pragma once
// The main window's image list: seven 16 x 16 toolbar images drawn in code.
// 0 new message, 1 reply, 2 editor, 3 receive, 4 application, 5 extend selection, 6 delete.

#include <QIcon>
#include <QList>

namespace zel::ui {

inline constexpr int kToolImageSize = 16;

QList<QIcon> ToolbarImages();

}  // namespace zel::ui
