#pragma once
// Loading and saving zel.ini as the main window does it, minus the widgets: the window reads
// a MainWindowSettings and applies it, and fills a SavedLayout from its widgets.

#include <optional>
#include <string>

#include "core/settings/font_string.h"
#include "core/settings/settings.h"

namespace zel {

// Values written at first start.
inline constexpr std::string_view DefaultPop0 = "default|pop.example.jp|||110|0|0|";
inline constexpr std::string_view DefaultColMail = "subject|mailfrom|date|size|name";
inline constexpr std::string_view DefaultColMailSize = "354|186|112|55|30";
inline constexpr std::string_view DefaultColAddress = "name|email|tel|company|belong";
inline constexpr std::string_view DefaultColAddressSize = "59|141|82|53|64";
// ColMail as saved while the list columns were bound to no field (never connected).
inline constexpr std::string_view UnboundColMail = "||||";

// programFolder with a "/" at the end (added when missing).
std::string NormaliseFolder(std::string_view programFolder);
// programFolder + "zel.ini".
std::string IniPath(std::string_view programFolder);

// Appends the first-start entries in this order: pop0, MaxMailSize, SmtpPort, ColAddress,
// ColAddressSize, Interval, TempDir (programFolder + "log"), TenpDir (programFolder + "tenp"),
// Caption, Div0, ColMail, ColMailSize.
void PutFirstStartDefaults(Settings& settings, std::string_view programFolder);
// Every line whose name begins with "Pop" (without regard to case) gains "|" at its end until
// the whole line holds seven "|": older account records get empty trailing fields.
void CompletePopLines(Settings& settings);
// ColMail exactly "||||" (columns never bound to fields), or ColMail or ColMailSize missing,
// resets ColMail and ColMailSize to their defaults.
void ResetUnboundColumns(Settings& settings);

enum class IniSource { File, FirstStart };

// Reads programFolder's zel.ini into settings (replacing its lines) and applies the load
// rules: from a file, CompletePopLines then ResetUnboundColumns; without a file,
// PutFirstStartDefaults. Throws ZelError when the file exists but cannot be read.
IniSource LoadIni(Settings& settings, std::string_view programFolder);

// What the main window applies after LoadIni. nullopt: the key is absent, keep the layout's
// value. Throws ZelError (the conversion error) for a present value that is not a whole
// number or a malformed font string.
struct MainWindowSettings {
    std::optional<int> width, height, left, top;
    std::optional<FontSpec> dbMemoFont, dbMailGridFont, treeFont;
    bool dbMemoWrap = false;
    std::optional<int> frmBodyW, frmBodyH;
    bool autoRecieve = false;
};
MainWindowSettings ReadMainWindowSettings(const Settings& settings);

struct WindowRect {
    int left = 0, top = 0, width = 0, height = 0;
};

// Everything SaveSettings collects from the windows. Column lists are field names and widths
// already joined with "|". The parts of windows the program does not have (yet) stay empty:
// their keys are then left as they were read.
struct SavedLayout {
    WindowRect main;
    FontSpec dbMemoFont;
    std::optional<FontSpec> megFont;
    FontSpec dbMailGridFont, treeFont;
    std::optional<FontSpec> frmMemoFont;
    bool dbMemoWrap = false;
    std::string colMail, colMailSize;
    std::optional<std::string> colAddress, colAddressSize;
    int frmBodyW = 0, frmBodyH = 0;
    std::optional<WindowRect> address;
    std::optional<int> adFrmBodyW, adFrmBodyH;
    std::optional<WindowRect> editor;
    std::optional<bool> megWrap;
    std::optional<WindowRect> memo;
    std::optional<WindowRect> newMail;
    bool autoRecieve = false;
};

// Writes the layout into settings in this order: Width, Height, Left, Top, DBMemoFont,
// MegFont, DBMailGridFont, TreeFont, FrmMemoFont, DBMemoWrap, ColMail, ColMailSize,
// ColAddress, ColAddressSize, FrmBodyW, FrmBodyH, AdWidth, AdHeight, AdLeft, AdTop,
// AdFrmBodyW, AdFrmBodyH, MegLeft, MegTop, MegWidth, MegHeight, MegWrap, MemoWidth,
// MemoHeight, MemoLeft, MemoTop, NewLeft, NewTop, NewWidth, NewHeight, AutoRecieve.
// Empty optional parts write nothing. (An empty column list deletes its line, as every
// empty value does.)
void WriteLayout(Settings& settings, const SavedLayout& layout);

// Writes settings to programFolder's zel.ini (Settings::WriteFile: all or nothing).
void SaveIni(const Settings& settings, std::string_view programFolder);

// zelctl init-store: loads programFolder's zel.ini as LoadIni does, sets DBHost, DBName and
// DBUser, and saves it.
void InitStore(std::string_view programFolder, std::string_view host, std::string_view database,
               std::string_view user);

}  // namespace zel
