#pragma once
// The user's credential store: the freedesktop Secret Service (libsecret), schema
// "org.zelmail.Password" with one attribute, "setting", holding the name from password.h
// ("DBPasswd", "Pop" + account name, "Smtp:" + user + "@" + host; converted from Shift_JIS to
// UTF-8). The secret is the password's bytes, unchanged.
//
// When no Secret Service can be reached (no session bus, no service, a locked keyring), the
// store falls back to keeping passwords in memory for the rest of the session. The service's
// own text goes to standard error only. The user is told (once, through the notice callback)
// only when that matters: when a password is filed that will not outlive the session, or when
// a password the store could not give turned out to be needed. A store that is never asked
// for a password that matters says nothing. Passwords are never logged and never part of a
// message.

#include <functional>
#include <map>
#include <string>

namespace zel {

class CredentialStore {
  public:
    using Notice = std::function<void()>;

    CredentialStore() = default;
    CredentialStore(const CredentialStore&) = delete;
    CredentialStore& operator=(const CredentialStore&) = delete;
    ~CredentialStore();

    // The password filed under name; "" when none.
    std::string Lookup(const std::string& name);
    // Files password under name, replacing any earlier one; an empty password removes it.
    // True when the service did it; false when the store is (or has just become) session-only
    // and the change lasts for this session only. Filing a non-empty password then tells the
    // user.
    bool Store(const std::string& name, const std::string& password);
    // A caller tells the store that the "" Lookup gave was not good enough (the database
    // refused the login without a password). When the service had failed, the user is told.
    void PasswordNeeded();

    // True once the Secret Service failed; from then on passwords live in memory only.
    bool SessionOnly() const { return sessionOnly_; }
    // The window's way to tell the user; called at most once per store, when a password
    // matters while the store is session-only. Set after that moment, it is called at once.
    void SetSessionOnlyNotice(Notice notice);

  private:
    void FallBack(const char* reason);
    void Tell();

    bool sessionOnly_ = false;
    bool noticePending_ = false;
    bool told_ = false;
    Notice notice_;
    std::map<std::string, std::string> session_;
};

}  // namespace zel
