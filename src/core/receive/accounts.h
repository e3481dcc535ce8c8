#pragma once
// POP3 accounts: the Pop<n> record, and the working copy that the account dialog edits
// (everything of the dialog but its widgets).
//
// A record is eight fields separated by "|": account name, server, user name, password place,
// port, APOP switch, keep-on-server switch, day count. The password itself lives in the
// credential store under PopPasswordName(account name) (password.h); the password place is
// empty, or, in a file of an older version, holds the scrambled password keyed by the first
// byte of the account name.
//
// Records are numbered Pop0, Pop1, ... without gaps, in the order of the dialog's list.
//
// How the connection is protected lives beside the record, in Security<n>: "name|host|
// security|stls", where security is "tls", "starttls", "none" or "" (never chosen: an account
// of an older file), and stls is "1" when the server offered STLS at a receive, "0" when a
// receive saw it not offered, "" when no receive has told. The record's own eight fields keep
// their meaning for an older program, which ignores the line. Name and host repeat the
// record's: a Security<n> line that an older program left behind while it renumbered or edited
// its accounts names another account and is not taken.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

class CredentialStore;
class Settings;

// Port of a new account.
inline constexpr std::string_view DefaultPopPort = "110";

// The texts of the security field.
inline constexpr std::string_view kSecurityTls = "tls";
inline constexpr std::string_view kSecurityStartTls = "starttls";
inline constexpr std::string_view kSecurityNone = "none";

struct PopAccount {
    std::string name;
    std::string host;
    std::string user;
    std::string passwordPlace;  // "" or an older version's scrambled password
    std::string port;           // as typed
    std::string apop;           // "1": log in with APOP
    std::string keep;           // "1": leave received mail on the server
    std::string dayCount;       // "": kept mail is never deleted
    // Beside the record (Security<n>): the user's choice ("" none made) and what the server
    // offered at the last receive ("1" STLS, "0" none, "" unknown).
    std::string security;
    std::string stlsSeen;

    bool Apop() const { return apop == "1"; }
    bool KeepOnServer() const { return keep == "1"; }
    bool operator==(const PopAccount&) const = default;
};

// Reads a record of any length: field k is the text between the k-th and the (k+1)-th "|";
// fields missing from a short line are empty; the day count is everything after the seventh
// "|". The text is Shift_JIS, so a 0x7C byte that is the second byte of a double-byte
// character ("ポ" is 83 7C) is part of that character, not a separator.
PopAccount ParsePopRecord(std::string_view record);
// The eight fields joined with "|". FormatPopRecord(ParsePopRecord(r)) == r for every r
// that holds seven separators.
std::string FormatPopRecord(const PopAccount& account);

// Security<n> of the account record Pop<n>: fills account's security and stlsSeen from it when
// it names the same account (name and host) and holds known values; leaves them empty
// otherwise.
void ReadPopSecurity(const Settings& settings, std::size_t n, PopAccount& account);
// Sets Security<n> for account (removes it when both fields are empty).
void WritePopSecurity(Settings& settings, std::size_t n, const PopAccount& account);

// What the dialog's controls show of one account.
struct AccountFields {
    std::string name;  // the name box
    std::string host;
    std::string user;
    std::string password;
    std::string port;
    bool apop = false;
    bool keep = false;
    std::string dayCount;
    std::string security;  // "接続の保護": kSecurity..., or "" while none was chosen
    bool operator==(const AccountFields&) const = default;
};

// The dialog's state: AccountList (each record with its password beside it), the name list
// and CurrentAccount. Nothing reaches Settings or the credential store before WriteAccounts.
class PopAccounts {
  public:
    // Replaces the state by the records Pop0, Pop1, ... of settings up to the first empty
    // value, each with its password (ReadPopPassword: the credential store, or an old
    // scrambled password place); CurrentAccount 0.
    void LoadAccounts(const Settings& settings, CredentialStore& store);

    // The fields of account index for the controls; all empty when there is no such account.
    AccountFields ShowAccount(std::size_t index) const;
    // Puts shown (all but its name) into account index under the name list's item index,
    // with an empty password place. Gives false, changing nothing, when that name is empty or
    // another account of the list has the same name (the credential store files passwords by
    // account name; DuplicateName tells the two apart). What the server offered is forgotten
    // when the host changes.
    // A "|" typed into a field would cut the record apart and is dropped. An index past the
    // list (a dialog without accounts) has nothing to store and gives true.
    bool StoreAccount(std::size_t index, const AccountFields& shown);
    // Replaces the account records in settings: every line whose name begins with "Pop"
    // exactly goes (and every Security<n> line, written anew beside its record), then Pop0 ...
    // Pop(n-1) are set (replacing a line of the same name in other letter case, such as the first
    // start's "pop0"); a remaining line of such a spelling numbered n or higher goes too, or a
    // reader by number would take it for an account. Each password is filed under its account's
    // present name; the entry of every account name the file held and the list no longer does is
    // removed, so a password follows its account through renaming and renumbering and leaves with
    // it. A password place is emptied once the store keeps the password for good; while the store
    // keeps it for the session only, an old scrambled password stays (keyed anew after a rename).
    // A record with a line break throws ZelError before anything changes.
    void WriteAccounts(Settings& settings, CredentialStore& store) const;

    // "新規": stores the current account from shown; when that is refused, nullopt and nothing
    // changes. Otherwise appends "New" + (number of accounts + 1) with an empty password,
    // makes it current and gives what the controls show now: the new name, port "110", both
    // switches off, and the day count that shown had.
    std::optional<AccountFields> NewAccount(const AccountFields& shown);
    // True when the list holds one account or none: it cannot be deleted.
    bool IsLastAccount() const { return accounts_.size() <= 1; }
    // "削除" after the user agreed: removes the current account (edits not stored are lost);
    // the one before becomes current when the last one went. Does nothing on the last account.
    void DeleteCurrent();
    // Typing in the name box: the current account's name list item becomes text.
    void RenameCurrent(std::string_view text);
    // Choosing another name in the list: stores the current account from shown and makes
    // index current. False when index is current or past the list, or the store was refused
    // (the current account stays).
    bool ChangeAccount(std::size_t index, const AccountFields& shown);

    // Another account of the list than index has the name of index (as StoreAccount would
    // store it).
    bool DuplicateName(std::size_t index) const;
    // The accounts whose server is to be probed before they are written: added in this
    // dialog, a host given, no connection security chosen. In list order. (An account of an
    // older file keeps its behaviour until the user chooses.)
    std::vector<std::size_t> ToProbe() const;
    // Sets the connection security of account index and, when port is not empty, its port.
    void SetSecurity(std::size_t index, std::string_view security, std::string_view port = {});

    std::size_t Count() const { return accounts_.size(); }
    std::size_t CurrentAccount() const { return current_; }
    // The name list: the names the name box offers, in order.
    const std::vector<std::string>& Names() const { return names_; }
    const PopAccount& Record(std::size_t index) const { return accounts_.at(index).record; }

  private:
    struct Entry {
        PopAccount record;
        std::string password;
        // A scrambled password the file held for this account when loaded, and its key.
        std::string oldForm;
        char oldKey = 0;
        bool added = false;  // added in this dialog
    };

    std::vector<Entry> accounts_;
    std::vector<std::string> names_;
    std::size_t current_ = 0;
};

}  // namespace zel
