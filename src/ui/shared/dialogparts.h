#pragma once
// Controls of the fixed-layout settings dialogs, placed where their form puts them.

#include <QKeySequence>
#include <QString>
#include <string>

class QAction;
class QComboBox;
class QObject;
class QLabel;
class QLineEdit;
class QPushButton;
class QRect;
class QWidget;

namespace zel::ui {

// A menu command named name (the name tests and saved layouts find it by), with its caption
// and shortcut.
QAction* NewAction(QObject* owner, const QString& name, const QString& caption,
                   const QKeySequence& shortcut = {});

// A label at (x, y), as wide as its caption.
QLabel* NewLabel(QWidget* owner, const QString& name, const QString& caption, int x, int y);
// A one-line text field at place.
QLineEdit* NewEdit(QWidget* owner, const QString& name, const QRect& place);
// A password field at place: what is typed shows as "*".
QLineEdit* NewPasswordEdit(QWidget* owner, const QString& name, const QRect& place);
// A button at place. Enter in a field presses no button: each is chosen on purpose.
QPushButton* NewButton(QWidget* owner, const QString& name, const QString& caption,
                       const QRect& place);

// The choice "接続の保護" of a POP3 account or the SMTP server: "SSL/TLS", "STARTTLS", "なし"
// (the settings' "tls", "starttls", "none"). No item is chosen while the setting holds none.
QComboBox* NewSecurityCombo(QWidget* owner, const QString& name, const QRect& place);
// Chooses the item of security ("tls", "starttls", "none"); none for anything else.
void ShowSecurity(QComboBox* combo, const std::string& security);
// The chosen item's setting text; "" when none is chosen.
std::string ChosenSecurity(const QComboBox* combo);

}  // namespace zel::ui
