// The main window's commands of the database settings and SMTP and mailer settings dialogs.

#include <QAction>

#include "ui/errors.h"
#include "ui/frmdb.h"
#include "ui/frmsmtp.h"
#include "ui/frmzel.h"
#include "ui/startup.h"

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
