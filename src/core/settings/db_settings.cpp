/*
 * Saves the database dialog's fields into a copy of settings and files the password, replacing
 * settings only after every step has succeeded.
 */
#include "core/settings/db_settings.h"

#include "core/settings/password.h"
#include "core/settings/settings.h"
#include "core/settings/settings_keys.h"

namespace zel {

void WriteDbSettings(Settings& settings, CredentialStore& store, const DbFields& fields) {
    Settings written = settings;
    written.Set(keys::DBHost, fields.host);
    written.Set(keys::DBName, fields.name);
    written.Set(keys::DBUser, fields.user);
    WriteDbPassword(written, store, fields.password);
    settings = std::move(written);
}

}  // namespace zel
