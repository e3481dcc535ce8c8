/*
 * Files and reads passwords in the Secret Service through libsecret, under one string attribute
 * named setting. The first service call that reports a GError sends the store through FallBack;
 * from then on Lookup and Store use the in-memory session_ map only. Tell and SetSessionOnlyNotice
 * share the job of delivering the single notice, holding it as pending while no callback is set.
 */
#include "core/settings/credential_store.h"

#include <libsecret/secret.h>

#include <QtGlobal>
#include <algorithm>
#include <memory>

#include "codec/cp932.h"

namespace zel {

namespace {

const SecretSchema* PasswordSchema() {
    // Static, so the pointer stays valid for every call; the nullptr entry ends the attribute
    // list.
    static const SecretSchema schema = {
        "org.zelmail.Password",
        SECRET_SCHEMA_NONE,
        {{"setting", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr};
    return &schema;
}

// Attribute values are UTF-8 strings on the bus; names are Shift_JIS bytes here.
std::string ToUtf8(const std::string& sjis) {
    std::u16string wide = cp932::ToUtf16(sjis);
    gchar* utf8 = g_utf16_to_utf8(reinterpret_cast<const gunichar2*>(wide.data()),
                                  static_cast<glong>(wide.size()), nullptr, nullptr, nullptr);
    // A failed conversion gives a null result, and the attribute becomes the empty text.
    std::string out = utf8 ? utf8 : "";
    g_free(utf8);
    return out;
}

struct ErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// Overwrites a password's bytes before its string is replaced, erased or destroyed.
void Wipe(std::string& s) { std::fill(s.begin(), s.end(), '\0'); }

}  // namespace

CredentialStore::~CredentialStore() {
    for (auto& [name, password] : session_) Wipe(password);
}

void CredentialStore::SetSessionOnlyNotice(Notice notice) {
    notice_ = std::move(notice);
    // A notice asked for before any callback existed is delivered here, once.
    if (noticePending_ && notice_) {
        noticePending_ = false;
        told_ = true;
        notice_();
    }
}

void CredentialStore::Tell() {
    // told_ limits the notice to one delivery; noticePending_ keeps a second request from queuing
    // another.
    if (told_ || noticePending_) return;
    if (!notice_) {
        noticePending_ = true;
        return;
    }
    told_ = true;
    notice_();
}

void CredentialStore::FallBack(const char* reason) {
    // Only the first failure is logged and switches the mode.
    if (sessionOnly_) return;
    sessionOnly_ = true;
    // The library's own words, in English, are for whoever reads the log, not for the box.
    qWarning(
        "zelmail: passwords are kept for this session only; the Secret Service cannot be "
        "used: %s",
        reason);
}

void CredentialStore::PasswordNeeded() {
    if (sessionOnly_) Tell();
}

std::string CredentialStore::Lookup(const std::string& name) {
    if (!sessionOnly_) {
        const std::string attribute = ToUtf8(name);
        GError* raw = nullptr;
        SecretValue* value = secret_password_lookup_binary_sync(
            PasswordSchema(), nullptr, &raw, "setting", attribute.c_str(), nullptr);
        ErrorPtr error(raw);
        if (value) {
            gsize length = 0;
            const gchar* bytes = secret_value_get(value, &length);
            std::string password(bytes, length);
            secret_value_unref(value);
            return password;
        }
        // No value and no error means nothing is filed under name; the service works, so there is
        // no fallback.
        if (!error) return {};
        FallBack(error->message);
    }
    // After a fallback, only passwords stored in memory since then are found here.
    auto it = session_.find(name);
    return it == session_.end() ? std::string() : it->second;
}

bool CredentialStore::Store(const std::string& name, const std::string& password) {
    if (!sessionOnly_) {
        const std::string attribute = ToUtf8(name);
        const std::string label = "zelmail password (" + attribute + ")";
        GError* raw = nullptr;
        if (password.empty()) {
            secret_password_clear_sync(PasswordSchema(), nullptr, &raw, "setting",
                                       attribute.c_str(), nullptr);
        } else {
            SecretValue* value = secret_value_new(
                password.data(), static_cast<gssize>(password.size()), "application/octet-stream");
            secret_password_store_binary_sync(PasswordSchema(), SECRET_COLLECTION_DEFAULT,
                                              label.c_str(), value, nullptr, &raw, "setting",
                                              attribute.c_str(), nullptr);
            secret_value_unref(value);
        }
        ErrorPtr error(raw);
        if (!error) return true;
        FallBack(error->message);
    }
    auto it = session_.find(name);
    // The old copy is wiped before it is overwritten or erased.
    if (it != session_.end()) Wipe(it->second);
    if (password.empty()) {
        session_.erase(name);
    } else {
        session_[name] = password;
        // Only a non-empty password kept in memory warrants the notice; removing one does not.
        Tell();
    }
    return false;
}

}  // namespace zel
