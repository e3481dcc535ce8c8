#pragma once
// FrmTeikei: the boilerplate dialog ("定型文"). Choose a letter, write the text in Memo1 and
// apply it: the text becomes the setting KeyAlt<letter>, which the editor offers on
// Shift+Alt+letter and in its boilerplate menu.

#include <QDialog>
#include <functional>

#include "core/settings/settings.h"

class QComboBox;
class QMenu;
class QPlainTextEdit;
class QPushButton;

class TFrmTeikei : public QDialog {
    Q_OBJECT
  public:
    // settings: the program's settings (FrmZel's), changed by "適用(&A)".
    explicit TFrmTeikei(zel::Settings& settings, QWidget* owner = nullptr);
    ~TFrmTeikei() override;

    // Centres the dialog on the window of over (its owner when over is null) and runs it
    // modally over that window until "&Close" or the frame closes it; afterwards it belongs
    // to its owner again. The caller rebuilds its boilerplate menu afterwards.
    int ShowModal(QWidget* over = nullptr);

    // Most bytes of Shift_JIS text Memo1 takes from the keyboard (a line break counts as CR
    // LF). A longer stored text is still shown whole.
    static constexpr int kMemoLimit = 256;

    // Called once "適用(&A)" has changed the settings (the program writes them to zel.ini).
    std::function<void()> Applied;

    // ---- Controls ----
    QComboBox* ComboBox1 = nullptr;  // "A" ... "Z", none chosen at first
    QPushButton* Button3 = nullptr;  // "適用(&A)"
    QPushButton* Button1 = nullptr;  // "&Close"
    QPlainTextEdit* Memo1 = nullptr;

    // ---- Events ----
    // Shows the chosen letter's text, one line per piece; empty when it has none.
    void ComboBox1Change();
    // Stores Memo1's lines as the chosen letter's text (removed when empty) and confirms it;
    // nothing without a letter.
    void Button3Click();

  private:
    // Cuts what was just typed or pasted at [pos, pos + added) so that Memo1 keeps to
    // kMemoLimit bytes.
    void LimitMemo(int pos, int added);

    zel::Settings& settings_;
    bool filling_ = false;  // Memo1 is being filled or cut by the dialog itself
};

extern TFrmTeikei* FrmTeikei;

// Fills menu, after clearing it, with one action per boilerplate text (BoilerplateItems, in
// file order): its caption, the shortcut Shift+Alt+letter, and insert(letter) when triggered
// (errors shown by the program-wide error display). The editor calls this at its creation
// and after the boilerplate dialog closes.
void BuildBoilerplateMenu(QMenu& menu, const zel::Settings& settings,
                          const std::function<void(char)>& insert);
