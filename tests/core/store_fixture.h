#pragma once
// Test databases on the private MariaDB server named by ZEL_TEST_DB_SOCKET.
//
//   TestDatabase db;            // a fresh, uniquely named sjis database (dropped at the end)
//   db.RunInitScript();         // its tables and rows from inittbl.sql, by the reading rule
//   zel::TDM1 dm; dm.ConnectDatabase(db.Params());
//
//   class MyTest : public StoreTest {};   // the same per test, with dm connected
//
// Without ZEL_TEST_DB_SOCKET the StoreTest tests are skipped.

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/store/tdm1.h"
#include "core/zelerror.h"

#if !defined(ZEL_INITTBL_SQL) || !defined(ZEL_MARIADB_SH)
#error "link the store_test_fixture target, which names inittbl.sql and mariadb.sh"
#endif

namespace zeltest {

inline std::string TestDbSocket() {
    const char* s = std::getenv("ZEL_TEST_DB_SOCKET");
    return s ? s : "";
}

inline std::string OsUser() {
    const passwd* pw = getpwuid(geteuid());
    return pw ? pw->pw_name : "root";
}

inline std::string InitScriptPath() { return ZEL_INITTBL_SQL; }

class TestDatabase {
  public:
    // Creates the database on the server at socket. Throws zel::ZelError when the server
    // cannot be reached.
    explicit TestDatabase(std::string socket = TestDbSocket()) : socket_(std::move(socket)) {
        static std::atomic<int> counter{0};
        name_ = "zeltest_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
        zel::DbParams admin = Params();
        admin.database.clear();
        admin_.ConnectDatabase(admin);
        admin_.ExecSql("DROP DATABASE IF EXISTS " + name_);
        admin_.ExecSql("CREATE DATABASE " + name_ + " DEFAULT CHARACTER SET sjis");
    }
    ~TestDatabase() {
        try {
            admin_.ExecSql("DROP DATABASE IF EXISTS " + name_);
        } catch (const zel::ZelError&) {
        }
    }
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    const std::string& Name() const { return name_; }
    zel::DbParams Params() const { return {socket_, name_, OsUser(), ""}; }

    // Runs inittbl.sql in this database by the script reading rule; gives the failures.
    std::vector<std::string> RunInitScript() {
        zel::TDM1 dm;
        dm.ConnectDatabase(Params());
        return zel::RunInitScript(dm, zel::SplitInitScript(zel::ReadScriptLines(InitScriptPath())));
    }

  private:
    std::string socket_;
    std::string name_;
    zel::TDM1 admin_;
};

// A MariaDB server of the test program's own, in a fresh folder under /tmp, for tests that
// stop and start their server (the shared one stays up for the other tests).
class OwnServer {
  public:
    // Installs and starts the server; false when that fails.
    static bool Create() {
        char folder[] = "/tmp/zel-own-db-XXXXXX";
        if (!mkdtemp(folder)) return false;
        Folder() = folder;
        return Start();
    }
    // Stops the server and removes its folder.
    static void Remove() {
        if (Folder().empty()) return;
        Stop();
        std::system(("rm -rf '" + Folder() + "'").c_str());
        Folder().clear();
    }
    static bool Start() { return Run("start"); }
    static bool Stop() { return Run("stop"); }
    static std::string Socket() { return Folder() + "/mysqld.sock"; }

  private:
    static std::string& Folder() {
        static std::string folder;
        return folder;
    }
    static bool Run(const char* command) {
        const std::string line =
            std::string("'") + ZEL_MARIADB_SH + "' " + command + " '" + Folder() + "' >/dev/null";
        return std::system(line.c_str()) == 0;
    }
};

// A fresh database with the tables of inittbl.sql for every test, and dm connected to it.
class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (TestDbSocket().empty()) GTEST_SKIP() << "ZEL_TEST_DB_SOCKET is not set";
        db_ = std::make_unique<TestDatabase>();
        const std::vector<std::string> errors = db_->RunInitScript();
        ASSERT_TRUE(errors.empty()) << errors.front();
        dm.ConnectDatabase(db_->Params());
    }
    void TearDown() override {
        dm.Disconnect();
        db_.reset();
    }

    const TestDatabase& Db() const { return *db_; }

    zel::TDM1 dm;

  private:
    std::unique_ptr<TestDatabase> db_;
};

}  // namespace zeltest
