/*
 * Loads the program folder's zel.ini into Settings and saves it back. LoadIni chooses through
 * FileMissing between first-start defaults and reading the file. After a read it repairs Pop lines
 * and column keys in place. The main window takes its values through ReadMainWindowSettings and
 * returns a SavedLayout, which WriteLayout stores before SaveIni writes the file. InitStore runs
 * the same load, set and save sequence for the three database keys.
 */
#include "core/settings/zel_ini.h"

#include <initializer_list>
#include <utility>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "core/settings/settings_keys.h"

namespace zel {

namespace {

// "subject like '%リンゴ%' or subject like '%バナナ%' >> 5" in Shift_JIS.
const std::string_view DefaultDiv0 =
    "subject like '%\x83\x8A\x83\x93\x83\x53%' or subject like '%\x83\x6F\x83\x69\x83\x69%' >> 5";

// Only a file that is not there means first start; any other failure is reported by the read.
bool FileMissing(const std::string& path) {
    // Any other stat failure, such as a denied permission, returns false. ReadFile then runs and
    // reports it, instead of first-start defaults replacing the real settings.
    struct stat st {};
    return ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
}

}  // namespace

std::string NormaliseFolder(std::string_view programFolder) {
    std::string folder(programFolder);
    // An empty folder gives "/", so IniPath("") is "/zel.ini". A folder that already ends in "/"
    // is unchanged.
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

std::string IniPath(std::string_view programFolder) {
    return NormaliseFolder(programFolder) + "zel.ini";
}

void PutFirstStartDefaults(Settings& settings, std::string_view programFolder) {
    const std::string folder = NormaliseFolder(programFolder);
    settings.Set("pop0", DefaultPop0);
    settings.Set(keys::MaxMailSize, "2048");
    settings.Set(keys::SmtpPort, "25");
    settings.Set(keys::ColAddress, DefaultColAddress);
    settings.Set(keys::ColAddressSize, DefaultColAddressSize);
    settings.Set(keys::Interval, "15");
    // TempDir and TenpDir are separate keys. Folder "/opt/zel" gives "/opt/zel/log" and
    // "/opt/zel/tenp".
    settings.Set(keys::TempDir, folder + "log");
    settings.Set(keys::TenpDir, folder + "tenp");
    settings.Set(keys::Caption, "zel");
    settings.Set(keys::DivKey(0), DefaultDiv0);
    settings.Set(keys::ColMail, DefaultColMail);
    settings.Set(keys::ColMailSize, DefaultColMailSize);
}

void CompletePopLines(Settings& settings) {
    // Lines change in place through the reference that Lines() returns. The count covers the whole
    // line, name included. A Pop line with 3 "|" gains 4; a line with 7 or more is left as it is.
    for (std::string& line : settings.Lines()) {
        auto name = LineName(line);
        if (!name || !NameStartsWith(*name, keys::Pop)) continue;
        auto bars = std::count(line.begin(), line.end(), '|');
        if (bars < 7) line.append(static_cast<std::size_t>(7 - bars), '|');
    }
}

void ResetUnboundColumns(Settings& settings) {
    // A hand-written file without the column keys gets the default columns too: widths
    // without names (or names without widths) cannot be laid out.
    const std::string colMail = settings.Get(keys::ColMail);
    // The function returns early only when ColMail is set and is not "||||" and ColMailSize is
    // set. Every other case rewrites both keys, so names and widths always come from the same
    // defaults.
    if (colMail != UnboundColMail && !colMail.empty() && !settings.Get(keys::ColMailSize).empty())
        return;
    settings.Set(keys::ColMail, DefaultColMail);
    settings.Set(keys::ColMailSize, DefaultColMailSize);
}

IniSource LoadIni(Settings& settings, std::string_view programFolder) {
    const std::string path = IniPath(programFolder);
    if (FileMissing(path)) {
        // Cleared first, so no line from an earlier load survives into the first-start set.
        settings = Settings();
        PutFirstStartDefaults(settings, programFolder);
        return IniSource::FirstStart;
    }
    // CompletePopLines touches only lines named Pop... and ResetUnboundColumns only the two column
    // keys, so their order does not change the result.
    settings = Settings::ReadFile(path);
    CompletePopLines(settings);
    ResetUnboundColumns(settings);
    return IniSource::File;
}

MainWindowSettings ReadMainWindowSettings(const Settings& s) {
    MainWindowSettings m;
    m.width = s.GetInt(keys::Width);
    m.height = s.GetInt(keys::Height);
    m.left = s.GetInt(keys::Left);
    m.top = s.GetInt(keys::Top);
    m.dbMemoFont = s.GetFont(keys::DBMemoFont);
    m.dbMailGridFont = s.GetFont(keys::DBMailGridFont);
    m.treeFont = s.GetFont(keys::TreeFont);
    m.dbMemoWrap = s.GetSwitch(keys::DBMemoWrap);
    m.frmBodyW = s.GetInt(keys::FrmBodyW);
    m.frmBodyH = s.GetInt(keys::FrmBodyH);
    m.autoRecieve = s.GetSwitch(keys::AutoRecieve);
    return m;
}

namespace {

// Writes numbers under their keys, in the order given.
void SetInts(Settings& s, std::initializer_list<std::pair<std::string_view, int>> values) {
    for (const auto& [key, value] : values) s.SetInt(key, value);
}

}  // namespace

void WriteLayout(Settings& s, const SavedLayout& l) {
    const WindowRect& m = l.main;
    // Each group writes its keys in the order listed. Editor and newMail put left and top first,
    // unlike main, address and memo.
    SetInts(s, {{keys::Width, m.width}, {keys::Height, m.height}, {keys::Left, m.left},
                {keys::Top, m.top}});
    s.SetFont(keys::DBMemoFont, l.dbMemoFont);
    // An empty optional part writes nothing, so the keys of windows the layout does not carry keep
    // the values LoadIni read.
    if (l.megFont) s.SetFont(keys::MegFont, *l.megFont);
    s.SetFont(keys::DBMailGridFont, l.dbMailGridFont);
    s.SetFont(keys::TreeFont, l.treeFont);
    if (l.frmMemoFont) s.SetFont(keys::FrmMemoFont, *l.frmMemoFont);
    s.SetSwitch(keys::DBMemoWrap, l.dbMemoWrap);
    s.Set(keys::ColMail, l.colMail);
    s.Set(keys::ColMailSize, l.colMailSize);
    if (l.colAddress) s.Set(keys::ColAddress, *l.colAddress);
    if (l.colAddressSize) s.Set(keys::ColAddressSize, *l.colAddressSize);
    SetInts(s, {{keys::FrmBodyW, l.frmBodyW}, {keys::FrmBodyH, l.frmBodyH}});
    if (const auto& r = l.address)
        SetInts(s, {{keys::AdWidth, r->width}, {keys::AdHeight, r->height},
                    {keys::AdLeft, r->left}, {keys::AdTop, r->top}});
    if (l.adFrmBodyW) s.SetInt(keys::AdFrmBodyW, *l.adFrmBodyW);
    if (l.adFrmBodyH) s.SetInt(keys::AdFrmBodyH, *l.adFrmBodyH);
    if (const auto& r = l.editor)
        SetInts(s, {{keys::MegLeft, r->left}, {keys::MegTop, r->top},
                    {keys::MegWidth, r->width}, {keys::MegHeight, r->height}});
    if (l.megWrap) s.SetSwitch(keys::MegWrap, *l.megWrap);
    if (const auto& r = l.memo)
        SetInts(s, {{keys::MemoWidth, r->width}, {keys::MemoHeight, r->height},
                    {keys::MemoLeft, r->left}, {keys::MemoTop, r->top}});
    if (const auto& r = l.newMail)
        SetInts(s, {{keys::NewLeft, r->left}, {keys::NewTop, r->top},
                    {keys::NewWidth, r->width}, {keys::NewHeight, r->height}});
    s.SetSwitch(keys::AutoRecieve, l.autoRecieve);
}

void SaveIni(const Settings& settings, std::string_view programFolder) {
    settings.WriteFile(IniPath(programFolder));
}

void InitStore(std::string_view programFolder, std::string_view host, std::string_view database,
               std::string_view user) {
    Settings settings;
    // The IniSource result is ignored. A missing file still receives the first-start defaults, and
    // the three DB keys are set on top of them before saving.
    LoadIni(settings, programFolder);
    settings.Set(keys::DBHost, host);
    settings.Set(keys::DBName, database);
    settings.Set(keys::DBUser, user);
    SaveIni(settings, programFolder);
}

}  // namespace zel
