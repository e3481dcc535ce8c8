/*
 * Shows the user's sections of README.md in one help window per owner, remembers the last file
 * dialog folder for the rest of the run, and installs Qt's Japanese translations. ShowHelp reads
 * the README on each call and passes it through UserHelpMarkdown; FileDialogStart and
 * RememberFileDialogPath share the folder kept by LastDialogFolder.
 */
#include "ui/shared/helpwindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <QTextBrowser>
#include <QTranslator>
#include <algorithm>

namespace zel::ui {

namespace {

// Sections for whoever builds, tests or works on the program, by the start of their heading.
const QStringList kDeveloperSections = {
    QStringLiteral("Two commands"),
    QStringLiteral("A converter"),
    QStringLiteral("Benchmarks"),
    QStringLiteral("Layout"),
};

QString& LastDialogFolder() {
    // Empty until RememberFileDialogPath is first given a path.
    static QString folder;
    return folder;
}

}  // namespace

QString UserHelpMarkdown(const QString& readme) {
    QStringList kept;
    bool keep = true;
    bool fence = false;  // inside a ``` block a "## " line is no heading
    for (const QString& line : readme.split(QLatin1Char('\n'))) {
        // The toggle comes first, so the fence lines themselves are kept or dropped along with
        // their section.
        if (line.startsWith(QStringLiteral("```"))) fence = !fence;
        if (!fence && line.startsWith(QStringLiteral("## "))) {
            const QString heading = line.mid(3).trimmed();
            // keep holds until the next heading, so "### " subsections follow their section; for
            // example "## Benchmarks" drops everything up to the next "## " heading outside a
            // fence, and text before the first heading is kept.
            keep = std::none_of(kDeveloperSections.begin(), kDeveloperSections.end(),
                                [&](const QString& d) { return heading.startsWith(d); });
        }
        if (!keep || (!fence && line.trimmed().startsWith(QStringLiteral("![")))) continue;
        kept << line;
    }
    return kept.join(QLatin1Char('\n'));
}

QTextBrowser* ShowHelp(QWidget* owner, const QString& programFolder) {
    // Looked up only among owner's direct children, so each owner reuses one window and its size
    // and position are set only once.
    auto* help =
        owner->findChild<QTextBrowser*>(QStringLiteral("HelpWindow"), Qt::FindDirectChildrenOnly);
    if (help == nullptr) {
        help = new QTextBrowser(owner);
        help->setObjectName(QStringLiteral("HelpWindow"));
        // A separate top-level window that is still owned by, and deleted with, owner.
        help->setWindowFlags(Qt::Window);
        help->setWindowTitle(QStringLiteral("ﾍﾙﾌﾟ"));
        help->setOpenExternalLinks(true);
        help->resize(720, 560);
        // Over the middle of the window that asked for it, the first time.
        const QRect over = owner->window()->frameGeometry();
        help->move(over.center() - QPoint(help->width() / 2, help->height() / 2));
    }
    const QString path = QDir(programFolder).filePath(QStringLiteral("README.md"));
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        // Read again on every call, so the window shows the README as it is now.
        help->setMarkdown(UserHelpMarkdown(QString::fromUtf8(file.readAll())));
    } else {
        help->setPlainText(QStringLiteral("ﾍﾙﾌﾟのﾌｧｲﾙが見つかりません: ") +
                           QDir::toNativeSeparators(path) + QStringLiteral("\n") +
                           file.errorString());
    }
    help->show();
    help->raise();
    help->activateWindow();
    return help;
}

QString FileDialogStart(const QString& fileName) {
    if (QFileInfo(fileName).isAbsolute()) return fileName;
    const QString& last = LastDialogFolder();
    // A remembered folder that no longer exists falls back to home; for example last folder
    // /data/mail with fileName a.txt gives /data/mail/a.txt.
    const QDir folder(last.isEmpty() || !QDir(last).exists() ? QDir::homePath() : last);
    return fileName.isEmpty() ? folder.path() : folder.filePath(fileName);
}

void RememberFileDialogPath(const QString& path) {
    if (path.isEmpty()) return;
    LastDialogFolder() = QFileInfo(path).absolutePath();
}

bool InstallQtJapanese(QCoreApplication& app) {
    // Parented to app so it lives as long as the application; deleted at once if loading fails.
    auto* qt = new QTranslator(&app);
    if (!qt->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                  QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qt;
        return false;
    }
    return app.installTranslator(qt);
}

}  // namespace zel::ui
