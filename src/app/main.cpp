// zelmail: the entry. Creates the data module and the windows in their fixed order, runs the
// message loop until the main window closes, and shows whatever stops the start-up.

#include <QFile>

#include "ui/main/startup.h"
#include "ui/shared/errors.h"
#include "ui/shared/fonts.h"
#include "ui/shared/helpwindow.h"

int main(int argc, char** argv) {
    zel::ui::ZelApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("zelmail"));
    // The main window's close ends the program; hidden windows do not keep it alive.
    app.setQuitOnLastWindowClosed(false);
    zel::ui::InstallFontSubstitutions();
    // The users read Japanese: Qt's own buttons and file dialogs speak it whatever the locale.
    zel::ui::InstallQtJapanese(app);
    try {
        const std::string folder =
            QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
        std::unique_ptr<zel::ui::Program> program = zel::ui::CreateProgram(folder);
        QObject::connect(program->FrmZel.get(), &TFrmZel::FormClosed, &app, &QApplication::quit,
                         Qt::QueuedConnection);
        program->FrmZel->show();
        return app.exec();
    } catch (const std::exception& error) {
        zel::ui::ShowError(error);
        return 1;
    }
}
