// Loading and saving zel.ini as the main window does, and zelctl init-store.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/settings/families.h"
#include "core/settings/settings_keys.h"
#include "core/settings/zel_ini.h"
#include "core/zelerror.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Data(const char* name) { return Slurp(fs::path(ZEL_SETTINGS_DATA) / name); }

// A program folder of its own per test.
class ZelIni : public testing::Test {
  protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("zel-ini-" + std::to_string(::getpid()) + "-" +
                   testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string Folder() const { return folder_.string() + "/"; }
    fs::path Ini() const { return folder_ / "zel.ini"; }
    void Put(const std::string& text) const { std::ofstream(Ini(), std::ios::binary) << text; }

    fs::path folder_;
};

TEST(FirstStart, DefaultsInOrder) {
    Settings s;
    PutFirstStartDefaults(s, "/opt/zel");  // the missing "/" is added
    EXPECT_EQ(s.ToText(), Data("first-start.ini"));
    EXPECT_EQ(PopRecordsByNumber(s).size(), 1u);  // "pop0" is found by number...
    EXPECT_TRUE(PopLines(s).empty());             // ...but not as an account to receive from
}

TEST_F(ZelIni, FirstStartWhenThereIsNoFile) {
    Settings s = Settings::FromText("stale=1");
    EXPECT_EQ(LoadIni(s, Folder()), IniSource::FirstStart);
    EXPECT_EQ(s.Get(keys::TempDir), Folder() + "log");
    EXPECT_EQ(s.Get(keys::TenpDir), Folder() + "tenp");
    EXPECT_EQ(s.Get("stale"), "");
    EXPECT_FALSE(fs::exists(Ini()));  // nothing is written until the window closes

    // The window keeps its layout: nothing of the main window is in the file yet.
    MainWindowSettings m = ReadMainWindowSettings(s);
    EXPECT_FALSE(m.width || m.height || m.left || m.top || m.frmBodyW || m.frmBodyH);
    EXPECT_FALSE(m.dbMemoFont || m.dbMailGridFont || m.treeFont);
    EXPECT_FALSE(m.dbMemoWrap || m.autoRecieve);
}

// A file that is there but cannot be read stops the load; it is not a first start.
TEST_F(ZelIni, UnreadableFileIsAnError) {
    fs::create_directory(Ini());
    Settings s;
    EXPECT_THROW(LoadIni(s, Folder()), ZelError);
}

// A hand-written file holding only the connection settings, or only half of the column
// keys, gets the default columns; columns that were chosen stay.
TEST(ZelIniColumns, MissingColumnKeysGetTheDefaults) {
    struct Case {
        const char* text;
        const char* colMail;
        const char* colMailSize;
    } cases[] = {
        {"DBName=zel\r\n", DefaultColMail.data(), DefaultColMailSize.data()},
        {"ColMail=subject|name\r\n", DefaultColMail.data(), DefaultColMailSize.data()},
        {"ColMailSize=300|40\r\n", DefaultColMail.data(), DefaultColMailSize.data()},
        {"ColMail=subject|name\r\nColMailSize=300|40\r\n", "subject|name", "300|40"},
    };
    for (const Case& c : cases) {
        Settings s = Settings::FromText(c.text);
        ResetUnboundColumns(s);
        EXPECT_EQ(s.Get(keys::ColMail), c.colMail) << c.text;
        EXPECT_EQ(s.Get(keys::ColMailSize), c.colMailSize) << c.text;
    }
}

// Account records gain empty fields, ColMail "||||" is reset, nothing else changes: sorting
// rules and signature lines that mention "Pop" or "Div" included.
TEST_F(ZelIni, LoadCompletesAccountsAndResetsUnboundColumns) {
    Put(Data("old.ini"));
    Settings s;
    EXPECT_EQ(LoadIni(s, Folder()), IniSource::File);
    EXPECT_EQ(s.ToText(), Data("old.loaded.ini"));
}

// Start without a file and close at once; the next start resets the unbound columns.
TEST_F(ZelIni, FirstCloseThenSecondStart) {
    Settings s;
    LoadIni(s, Folder());
    SavedLayout layout;
    layout.main = {241, 166, 524, 338};
    layout.dbMemoFont = {128, 0, -15, "Gothic", 11, -2147483643};
    layout.colMail = "||||";
    layout.colMailSize = "162|87|96|53|35";
    layout.colAddress = s.Get(keys::ColAddress);
    layout.colAddressSize = s.Get(keys::ColAddressSize);
    layout.frmBodyW = 70;
    layout.frmBodyH = 119;
    WriteLayout(s, layout);
    SaveIni(s, Folder());

    const std::string saved = Slurp(Ini());
    EXPECT_NE(saved.find("\r\nColMail=||||\r\n"), std::string::npos);
    EXPECT_NE(saved.find("\r\nAutoRecieve=0\r\n"), std::string::npos);
    EXPECT_EQ(saved.rfind("AutoRecieve=0\r\n"), saved.size() - 15);  // written last

    Settings again;
    EXPECT_EQ(LoadIni(again, Folder()), IniSource::File);
    EXPECT_EQ(again.Get(keys::ColMail), DefaultColMail);
    EXPECT_EQ(again.Get(keys::ColMailSize), DefaultColMailSize);
    MainWindowSettings m = ReadMainWindowSettings(again);
    EXPECT_EQ(m.width, 524);
    EXPECT_EQ(m.left, 241);
    EXPECT_EQ(m.frmBodyH, 119);
    EXPECT_EQ(m.dbMemoFont, layout.dbMemoFont);
    EXPECT_FALSE(m.treeFont == std::nullopt);
}

TEST(Layout, NewKeysAreAppendedInSaveOrder) {
    Settings s = Settings::FromText("Caption=zel");
    SavedLayout every;  // every window present
    every.megFont = every.frmMemoFont = FontSpec{};
    every.address = every.editor = every.memo = every.newMail = WindowRect{};
    every.adFrmBodyW = every.adFrmBodyH = 0;
    every.megWrap = false;
    WriteLayout(s, every);
    std::vector<std::string> names;
    for (const std::string& line : s.Lines()) names.emplace_back(*LineName(line));
    // Empty column lists write no line.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "Caption",    "Width",     "Height",         "Left",       "Top",
                         "DBMemoFont", "MegFont",   "DBMailGridFont", "TreeFont",   "FrmMemoFont",
                         "DBMemoWrap", "FrmBodyW",  "FrmBodyH",       "AdWidth",    "AdHeight",
                         "AdLeft",     "AdTop",     "AdFrmBodyW",     "AdFrmBodyH", "MegLeft",
                         "MegTop",     "MegWidth",  "MegHeight",      "MegWrap",    "MemoWidth",
                         "MemoHeight", "MemoLeft",  "MemoTop",        "NewLeft",    "NewTop",
                         "NewWidth",   "NewHeight", "AutoRecieve"}));
}

// Windows the program does not have write nothing: their keys stay as they were read.
TEST(Layout, AbsentWindowsKeepTheirKeys) {
    Settings s = Settings::FromText("MegFont=old\nAdWidth=300\nColAddress=name");
    WriteLayout(s, SavedLayout{});
    EXPECT_EQ(s.Get(keys::MegFont), "old");
    EXPECT_EQ(s.Get(keys::AdWidth), "300");
    EXPECT_EQ(s.Get(keys::ColAddress), "name");
    for (std::string_view absent : {keys::FrmMemoFont, keys::MegLeft, keys::MemoTop, keys::NewLeft,
                                    keys::AdFrmBodyW, keys::MegWrap})
        EXPECT_EQ(s.Get(absent), "") << absent;
    EXPECT_EQ(s.Get(keys::AutoRecieve), "0");
}

TEST(MainWindow, BadValuesAreConversionErrors) {
    for (const char* text : {"Width=wide", "FrmBodyH=1e3", "TreeFont=128|0|x|Gothic|9|0"}) {
        Settings s = Settings::FromText(text);
        EXPECT_THROW(ReadMainWindowSettings(s), ZelError) << text;
    }
    // A file missing some keys loads: those keep the layout's values.
    MainWindowSettings m = ReadMainWindowSettings(Settings::FromText("Width=700\nAutoRecieve=1"));
    EXPECT_EQ(m.width, 700);
    EXPECT_EQ(m.height, std::nullopt);
    EXPECT_TRUE(m.autoRecieve);
}

TEST_F(ZelIni, InitStoreOnFirstStartAndOnExistingFile) {
    InitStore(Folder(), "db.example.jp", "zel", "taro");
    Settings s = Settings::ReadFile(Ini().string());
    Settings expected;
    PutFirstStartDefaults(expected, Folder());
    expected.Set(keys::DBHost, "db.example.jp");
    expected.Set(keys::DBName, "zel");
    expected.Set(keys::DBUser, "taro");
    EXPECT_EQ(s.Lines(), expected.Lines());

    Put("dbname=old\nfree text\nPop0=a|b\n");
    InitStore(Folder(), "localhost", "mail", "hanako");
    EXPECT_EQ(Slurp(Ini()),
              "DBName=mail\r\nfree text\r\nPop0=a|b||||||\r\n"
              "ColMail=subject|mailfrom|date|size|name\r\nColMailSize=354|186|112|55|30\r\n"
              "DBHost=localhost\r\nDBUser=hanako\r\n");
}

}  // namespace
}  // namespace zel
