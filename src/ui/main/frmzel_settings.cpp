// The main window's commands of the database settings and SMTP and mailer settings dialogs.

#include <QAction>

#include "ui/main/frmzel.h"
#include "ui/main/startup.h"
#include "ui/settings/frmdb.h"
#include "ui/settings/frmsmtp.h"
#include "ui/shared/errors.h"

using zel::ui::Guarded;

void TFrmZel::ConnectSettingsDialogs() {
    // Neither needs a database: the database dialog is where one is named.
    mnDatabase->setEnabled(true);
    mnSetting->setEnabled(true);
    connect(mnDatabase, &QAction::triggered, this, Guarded([this] {
                if (::FrmDb != nullptr) mnDatabaseClick(*this, *::FrmDb);
            }));
    connect(mnSetting, &QAction::triggered, this, Guarded([this] {
                if (::FrmSmtp != nullptr) mnSettingClick(*this, *::FrmSmtp);
            }));
}
