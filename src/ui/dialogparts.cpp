/*
 * Creates labels, line edits and buttons at fixed coordinates inside an owner widget, which
 * becomes their parent, and gives each one an object name.
 */
#include "ui/dialogparts.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRect>

namespace zel::ui {

QLabel* NewLabel(QWidget* owner, const QString& name, const QString& caption, int x, int y) {
    auto* label = new QLabel(caption, owner);
    label->setObjectName(name);
    label->move(x, y);
    label->adjustSize();
    return label;
}

QLineEdit* NewEdit(QWidget* owner, const QString& name, const QRect& place) {
    auto* edit = new QLineEdit(owner);
    edit->setObjectName(name);
    edit->setGeometry(place);
    return edit;
}

QPushButton* NewButton(QWidget* owner, const QString& name, const QString& caption,
                       const QRect& place) {
    auto* button = new QPushButton(caption, owner);
    button->setObjectName(name);
    button->setGeometry(place);
    // With autoDefault off, Enter in a field of the dialog does not press this button.
    button->setAutoDefault(false);
    return button;
}

}  // namespace zel::ui
