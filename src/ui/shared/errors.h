#pragma once
// The program-wide error display. A command that raises an exception stops; its text is shown
// in a message box captioned "ｴﾗｰ" and the program keeps running with whatever the command
// had already done left in effect.
//
// Handlers are connected through Guarded (one wrapper for every connection); ZelApplication
// catches whatever still escapes an event handler, as the last line of defence.

#include <QApplication>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

namespace zel::ui {

// Shows the exception's text (Shift_JIS) with caption "ｴﾗｰ" and an error icon.
void ShowError(const std::exception& error);

// Runs command; an exception escaping it is shown by ShowError and swallowed.
void RunCommand(const std::function<void()>& command);

// Wraps a handler so that every call runs through RunCommand. The signal's arguments are
// passed on when the handler takes them and dropped when it takes none (triggered(bool) to a
// handler without parameters).
template <class F>
auto Guarded(F handler) {
    return [handler = std::move(handler)](auto&&... args) {
        RunCommand([&] {
            if constexpr (std::is_invocable_v<const F&, decltype(args)...>)
                handler(std::forward<decltype(args)>(args)...);
            else
                handler();
        });
    };
}

// A QApplication whose event delivery shows an escaping exception instead of ending.
class ZelApplication : public QApplication {
  public:
    ZelApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace zel::ui
