/*
 * Creates the labels, fields, buttons, actions and connection security combo of the settings
 * dialogs at fixed positions, each with its object name set. The combo's three items and
 * kSecurityTexts share one index, which ShowSecurity and ChosenSecurity use to convert between the
 * setting text and the chosen item.
 */
#include "ui/shared/dialogparts.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRect>

#include "core/qtext.h"
#include "core/texts.h"

namespace zel::ui {

QAction* NewAction(QObject* owner, const QString& name, const QString& caption,
                   const QKeySequence& shortcut) {
    auto* action = new QAction(caption, owner);
    action->setObjectName(name);
    action->setShortcut(shortcut);
    return action;
}

QLabel* NewLabel(QWidget* owner, const QString& name, const QString& caption, int x, int y) {
    auto* label = new QLabel(caption, owner);
    label->setObjectName(name);
    label->move(x, y);
    // Sized after the caption is set, so the width follows the text.
    label->adjustSize();
    return label;
}

QLineEdit* NewEdit(QWidget* owner, const QString& name, const QRect& place) {
    auto* edit = new QLineEdit(owner);
    edit->setObjectName(name);
    edit->setGeometry(place);
    return edit;
}

QLineEdit* NewPasswordEdit(QWidget* owner, const QString& name, const QRect& place) {
    QLineEdit* edit = NewEdit(owner, name, place);
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // "*"
    return edit;
}

QPushButton* NewButton(QWidget* owner, const QString& name, const QString& caption,
                       const QRect& place) {
    auto* button = new QPushButton(caption, owner);
    button->setObjectName(name);
    button->setGeometry(place);
    button->setAutoDefault(false);
    return button;
}

namespace {
// Indexed like the combo's items: 0 SSL/TLS is "tls", 1 STARTTLS is "starttls", 2 the none item is
// "none".
const char* const kSecurityTexts[] = {"tls", "starttls", "none"};
}

QComboBox* NewSecurityCombo(QWidget* owner, const QString& name, const QRect& place) {
    auto* combo = new QComboBox(owner);
    combo->setObjectName(name);
    combo->setGeometry(place);
    combo->addItem(QStringLiteral("SSL/TLS"));
    combo->addItem(QStringLiteral("STARTTLS"));
    combo->addItem(zel::Q(zel::text::kSecurityNoneItem));
    // Starts with no choice, so an absent setting is not shown as SSL/TLS.
    combo->setCurrentIndex(-1);
    return combo;
}

void ShowSecurity(QComboBox* combo, const std::string& security) {
    int index = -1;
    // A text matching no entry leaves index at -1, which clears the choice; for example "starttls"
    // chooses index 1.
    for (int i = 0; i < 3; ++i)
        if (security == kSecurityTexts[i]) index = i;
    combo->setCurrentIndex(index);
}

std::string ChosenSecurity(const QComboBox* combo) {
    const int index = combo->currentIndex();
    // An index of -1, meaning no choice, gives the empty text.
    return index >= 0 && index < 3 ? kSecurityTexts[index] : "";
}

}  // namespace zel::ui
