// hikyak: sends one request file that zelmail wrote, then deletes it. Exit status 0 after a
// send, 2 after a failed one (its reason on the standard error, "hikyak: ..."), 1 when the
// request could not be read.

#include <QApplication>

#include "tform1.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::vector<std::string> args(argv + 1, argv + argc);
    TForm1 form(args);
    Form1 = &form;
    if (form.Stopped()) return 1;
    QObject::connect(&form, &TForm1::Ended, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    form.show();
    const int status = app.exec();
    // A send that failed ends the program with 2 once its window is closed: the reason went to
    // the standard error when the send failed.
    return status != 0 ? status : form.Failure().isEmpty() ? 0 : 2;
}
