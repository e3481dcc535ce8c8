#include "core/settings/credential_store.h"

#include <libsecret/secret.h>

#include <algorithm>
#include <memory>

#include "codec/cp932.h"

namespace zel {

namespace {

const SecretSchema* PasswordSchema() {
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
    std::string out = utf8 ? utf8 : "";
    g_free(utf8);
    return out;
}

// The service's messages are UTF-8; the program shows Shift_JIS.
std::string FromUtf8(const char* utf8) {
    glong units = 0;
    gunichar2* wide = g_utf8_to_utf16(utf8, -1, nullptr, &units, nullptr);
    if (!wide) return "?";
    std::string out = cp932::FromUtf16(std::u16string_view(reinterpret_cast<char16_t*>(wide),
                                                           static_cast<size_t>(units)));
    g_free(wide);
    return out;
}

struct ErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

void Wipe(std::string& s) { std::fill(s.begin(), s.end(), '\0'); }

}  // namespace

CredentialStore::~CredentialStore() {
    for (auto& [name, password] : session_) Wipe(password);
}

void CredentialStore::SetSessionOnlyNotice(Notice notice) {
    notice_ = std::move(notice);
    if (noticePending_ && notice_) {
        noticePending_ = false;
        notice_(reason_);
    }
}

void CredentialStore::FallBack(const std::string& reason) {
    if (sessionOnly_) return;
    sessionOnly_ = true;
    reason_ = reason;
    if (notice_)
        notice_(reason_);
    else
        noticePending_ = true;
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
        if (!error) return {};
        FallBack(FromUtf8(error->message));
    }
    auto it = session_.find(name);
    return it == session_.end() ? std::string() : it->second;
}

void CredentialStore::Store(const std::string& name, const std::string& password) {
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
        if (!error) return;
        FallBack(FromUtf8(error->message));
    }
    auto it = session_.find(name);
    if (it != session_.end()) Wipe(it->second);
    if (password.empty())
        session_.erase(name);
    else
        session_[name] = password;
}

}  // namespace zel
