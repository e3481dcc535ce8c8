#pragma once
// Controls of the fixed-layout settings dialogs, placed where their form puts them.

#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QRect;
class QWidget;

namespace zel::ui {

// A label at (x, y), as wide as its caption.
QLabel* NewLabel(QWidget* owner, const QString& name, const QString& caption, int x, int y);
// A one-line text field at place.
QLineEdit* NewEdit(QWidget* owner, const QString& name, const QRect& place);
// A button at place. Enter in a field presses no button: each is chosen on purpose.
QPushButton* NewButton(QWidget* owner, const QString& name, const QString& caption,
                       const QRect& place);

}  // namespace zel::ui
