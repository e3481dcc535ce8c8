// The help window (the user's sections of the README beside the program), the file dialogs'
// starting folder and Qt's own texts in Japanese.

#include "ui/shared/helpwindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include "../support/program_session.h"

namespace {

// A README in the form of ours: a title, an image, user and developer sections, a code block
// with a line that looks like a heading.
const char kReadme[] = R"(# zelmail

A mail client.

![The main window](docs/mainwindow.png)

## Two commands

```sh
scripts/run.sh
## not a heading
```

## Settings

Settings live in zel.ini.

### Which charset

Sub-section of a user section.

## Benchmarks

Figures.

## Address book

Names and addresses.

## Layout

Folders.
)";

}  // namespace

class HelpWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void userSectionsOnly_data();
    void userSectionsOnly();
    void helpCommandShowsTheReadmeBesideTheProgram();
    void helpCommandSaysWhenTheReadmeIsMissing();
    void fileDialogsStartAtHomeThenTheLastFolder();
    void qtTextsAreJapanese();
};

void HelpWindowTest::userSectionsOnly_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("kept");
    QTest::newRow("title") << "# zelmail" << true;
    QTest::newRow("opening text") << "A mail client." << true;
    QTest::newRow("image") << "![The main window]" << false;
    QTest::newRow("build commands") << "## Two commands" << false;
    QTest::newRow("code block of a build section") << "scripts/run.sh" << false;
    QTest::newRow("settings") << "Settings live in zel.ini." << true;
    QTest::newRow("subsection of a user section") << "Sub-section of a user section." << true;
    QTest::newRow("benchmarks") << "Figures." << false;
    QTest::newRow("a user section after a developer one") << "Names and addresses." << true;
    QTest::newRow("layout") << "Folders." << false;
}

void HelpWindowTest::userSectionsOnly() {
    QFETCH(QString, text);
    QFETCH(bool, kept);
    const QString help = zel::ui::UserHelpMarkdown(QString::fromUtf8(kReadme));
    QCOMPARE(help.contains(text), kept);
}

void HelpWindowTest::helpCommandShowsTheReadmeBesideTheProgram() {
    zeltest::ProgramSession s;
    {
        QFile readme(s.Path(QStringLiteral("README.md")));
        QVERIFY(readme.open(QIODevice::WriteOnly));
        readme.write(kReadme);
        readme.write("\n## 受信\n\n受信箱に入ります。\n");
    }
    s.Start({"Caption=zel"});
    QVERIFY(s.Main().mnHelp->isEnabled());
    QCOMPARE(s.Main().mnHelp->shortcut(), QKeySequence(Qt::Key_F1));
    s.Main().mnHelp->trigger();
    auto* help = s.Main().findChild<QTextBrowser*>(QStringLiteral("HelpWindow"));
    QVERIFY(help != nullptr);
    QVERIFY(help->isVisible());
    QVERIFY(help->isReadOnly());
    const QString shown = help->toPlainText();
    QVERIFY2(shown.contains(QStringLiteral("Settings live in zel.ini.")), qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("受信箱に入ります。")), qPrintable(shown));
    QVERIFY(!shown.contains(QStringLiteral("Figures.")));
    // Asked again: the same window, not a second one.
    s.Main().mnHelp->trigger();
    QCOMPARE(s.Main().findChildren<QTextBrowser*>(QStringLiteral("HelpWindow")).size(), 1);
}

void HelpWindowTest::helpCommandSaysWhenTheReadmeIsMissing() {
    zeltest::ProgramSession s;
    s.Start({"Caption=zel"});
    s.Main().mnHelp->trigger();
    auto* help = s.Main().findChild<QTextBrowser*>(QStringLiteral("HelpWindow"));
    QVERIFY(help != nullptr);
    const QString shown = help->toPlainText();
    QVERIFY2(shown.contains(QStringLiteral("見つかりません")), qPrintable(shown));
    QVERIFY2(shown.contains(s.Path(QStringLiteral("README.md"))), qPrintable(shown));
}

// Not the program's folder (the working folder of a program started from the desktop): home,
// then wherever the user last chose, for the rest of the run.
void HelpWindowTest::fileDialogsStartAtHomeThenTheLastFolder() {
    using zel::ui::FileDialogStart;
    const QString home = QDir::homePath();
    QCOMPARE(FileDialogStart(), home);
    QCOMPARE(FileDialogStart(QStringLiteral("body.txt")), home + QStringLiteral("/body.txt"));
    QTemporaryDir chosen;
    zel::ui::RememberFileDialogPath(chosen.filePath(QStringLiteral("saved.eml")));
    QCOMPARE(FileDialogStart(QStringLiteral("next.txt")),
             chosen.filePath(QStringLiteral("next.txt")));
    zel::ui::RememberFileDialogPath(QString());  // a cancelled dialog
    QCOMPARE(FileDialogStart(), chosen.path());
    // A path given whole stays as it is.
    QCOMPARE(FileDialogStart(QStringLiteral("/srv/x.txt")), QStringLiteral("/srv/x.txt"));
    // The folder went away meanwhile: home again.
    QVERIFY(chosen.remove());
    QCOMPARE(FileDialogStart(), home);
}

void HelpWindowTest::qtTextsAreJapanese() {
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
    QVERIFY(zel::ui::InstallQtJapanese(*QApplication::instance()));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("キャンセル"));
    for (const char* text : {"Yes to &All", "&Yes", "&No", "Close"})
        QVERIFY2(QCoreApplication::translate("QPlatformTheme", text) != QLatin1String(text), text);
    QVERIFY(QCoreApplication::translate("QFileDialog", "Look in:") != QStringLiteral("Look in:"));
}

QTEST_MAIN(HelpWindowTest)
#include "helpwindow_test.moc"
