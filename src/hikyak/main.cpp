// hikyak: sends one request file that zelmail wrote, then deletes it.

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
    return app.exec();
}
