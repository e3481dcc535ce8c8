#pragma once
// A zelmail program for window tests: a program folder of its own (a temporary folder), a
// zel.ini written for the case, and, when asked for, a fresh store on the private MariaDB and
// the work folders "log" (TempDir) and "tenp" (TenpDir).
//
//   class Session : public zeltest::ProgramSession {
//     public:
//       Session() : ProgramSession(kStore | kWorkFolders) {
//           Start({"Caption=zel"});          // zel.ini, then the program
//           Dm().ExecSql("insert ...");      // rows the case needs
//       }
//   };
//
// Message boxes go to `log` (answered from its queue); Start clears what the start-up showed.

#include <QDir>
#include <QTemporaryDir>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "../core/store_fixture.h"
#include "core/settings/settings.h"
#include "message_log.h"
#include "test_text.h"
#include "ui/main/frmzel.h"
#include "ui/main/startup.h"

namespace zeltest {

class ProgramSession {
  public:
    enum Needs { kNothing = 0, kStore = 1, kWorkFolders = 2 };

    explicit ProgramSession(int needs = kNothing) : needs_(needs) {
        if (needs_ & kStore) {
            db_ = std::make_unique<TestDatabase>();
            if (!db_->RunInitScript().empty()) throw std::runtime_error("inittbl.sql failed");
        }
        if (needs_ & kWorkFolders) {
            QDir(dir_.path()).mkdir(QStringLiteral("log"));
            QDir(dir_.path()).mkdir(QStringLiteral("tenp"));
        }
    }
    virtual ~ProgramSession() = default;
    ProgramSession(const ProgramSession&) = delete;
    ProgramSession& operator=(const ProgramSession&) = delete;

    // Writes zel.ini (the store's lines, the work folders' lines, then lines) and starts the
    // program.
    void Start(const std::vector<std::string>& lines = {}) {
        zel::Settings ini;
        if (db_)
            ini.Lines() = {"DBHost=" + TestDbSocket(), "DBName=" + db_->Name(),
                           "DBUser=" + OsUser()};
        if (needs_ & kWorkFolders)
            ini.Lines().insert(ini.Lines().end(),
                               {"TempDir=" + Folder() + "log", "TenpDir=" + Folder() + "tenp"});
        ini.Lines().insert(ini.Lines().end(), lines.begin(), lines.end());
        ini.WriteFile(Folder() + "zel.ini");
        program_ = zel::ui::CreateProgram(Folder());
        log.shown.clear();
    }
    // Ends the program as closing it would.
    void Close() { program_.reset(); }

    std::string Folder() const { return dir_.path().toStdString() + "/"; }
    QString Path(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }
    TestDatabase& Db() { return *db_; }
    zel::ui::Program& Program() { return *program_; }
    zel::TDM1& Dm() { return *program_->DM1; }
    TFrmZel& Main() { return *program_->FrmZel; }
    std::string Scalar(const std::string& sql) { return zeltest::Scalar(Dm(), sql); }

    MessageLog log;

  private:
    int needs_;
    QTemporaryDir dir_;
    std::unique_ptr<TestDatabase> db_;
    std::unique_ptr<zel::ui::Program> program_;
};

}  // namespace zeltest
