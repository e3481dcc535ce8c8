#pragma once
// "ﾍﾙﾌﾟ": the user's sections of README.md (the copy beside the program) in a read-only
// window; the file dialogs' starting folder; Qt's own texts in Japanese.

#include <QString>

class QCoreApplication;
class QTextBrowser;
class QWidget;

namespace zel::ui {

// The sections of a README (Markdown) that are about using the program: the title and every
// "## " section except the ones for building, testing and developers (the two commands,
// the converter, benchmarks, layout), each with its "### " subsections. Image lines go,
// since the window has no pictures.
QString UserHelpMarkdown(const QString& readme);

// Opens (or raises) the help window of owner, filled from programFolder's README.md; when the
// file cannot be read the window says so, with the path it looked for.
QTextBrowser* ShowHelp(QWidget* owner, const QString& programFolder);

// The path a file dialog starts at: fileName (a bare name, or empty) in the folder the user
// chose last in this run, or in the home folder before any choice. An absolute fileName is
// kept as it is.
QString FileDialogStart(const QString& fileName = {});
// Remembers the folder of a path a file dialog gave; an empty path (a cancel) changes nothing.
void RememberFileDialogPath(const QString& path);

// Loads Qt's Japanese translations (the buttons of message boxes, the file dialogs) into app
// from Qt's translations folder. False when they are not installed; the texts stay English.
bool InstallQtJapanese(QCoreApplication& app);

}  // namespace zel::ui
