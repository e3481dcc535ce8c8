#pragma once
// The user's credential store: the freedesktop Secret Service (libsecret), schema
// "org.zelmail.Password" with one attribute, "setting", holding the name from password.h
// ("DBPasswd", "Pop" + account name; converted from Shift_JIS to UTF-8). The secret is the
// password's bytes, unchanged.
//
// When no Secret Service can be reached (no session bus, no service, a locked keyring), the
// store falls back to keeping passwords in memory for the rest of the session, and tells the
// window once through the notice callback. Passwords are never logged and never part of a
// message.

#include <functional>
#include <map>
#include <string>

namespace zel {

class CredentialStore {
  public:
    // reason: the service's error text in Shift_JIS, without any password.
    using Notice = std::function<void(const std::string& reason)>;

    CredentialStore() = default;
    CredentialStore(const CredentialStore&) = delete;
    CredentialStore& operator=(const CredentialStore&) = delete;
    ~CredentialStore();

    // The password filed under name; "" when none.
    std::string Lookup(const std::string& name);
    // Files password under name, replacing any earlier one; an empty password removes it.
    void Store(const std::string& name, const std::string& password);

    // True once the Secret Service failed; from then on passwords live in memory only.
    bool SessionOnly() const { return sessionOnly_; }
    // The window's way to tell the user, called exactly once per store, at the first failure.
    // Set after a failure already happened, it is called at once.
    void SetSessionOnlyNotice(Notice notice);

  private:
    void FallBack(const std::string& reason);

    bool sessionOnly_ = false;
    bool noticePending_ = false;
    std::string reason_;
    Notice notice_;
    std::map<std::string, std::string> session_;
};

}  // namespace zel
