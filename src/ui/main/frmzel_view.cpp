// TFrmZel: the commands that change what the panes show: the mail list's columns
// ("表示ｶﾗﾑ編集") and the font and colours of the folder tree, the mail list and the body
// pane ("文字と色"). Each takes effect at once and goes into Settings and zel.ini; SaveSettings
// writes the panes as they are at the end.

#include <QAction>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTreeWidget>

#include "core/browse/column_edit.h"
#include "core/browse/mail_list_model.h"
#include "core/settings/settings_keys.h"
#include "ui/address/frmaddress.h"
#include "ui/main/frmzel.h"
#include "ui/settings/frmcoledit.h"
#include "ui/settings/frmfont.h"
#include "ui/shared/errors.h"

namespace keys = zel::keys;
using zel::ui::Guarded;

namespace {

// "表示ｶﾗﾑ編集" of the mail list: the editor starts from the columns as the list shows them
// (widths the user dragged included); OK writes ColMail and ColMailSize and builds the
// columns again from them.
void popEditMailColClick(TFrmZel& w) {
    if (::FrmColEdit == nullptr) return;
    std::vector<zel::MailColumn> current = w.ClientDataSet1->Columns();
    for (size_t i = 0; i < current.size(); ++i)
        current[i].width = w.DBGrid1->columnWidth(static_cast<int>(i));
    ::FrmColEdit->Fill(zel::MailColumnChoices(), current);
    if (::FrmColEdit->ShowModal() != QDialog::Accepted) return;
    const zel::ColumnLists lists = ::FrmColEdit->Lists();
    w.Settings.Set(keys::ColMail, lists.fields);
    w.Settings.Set(keys::ColMailSize, lists.widths);
    w.WriteSettingsFile();
    w.SetupMailColumns();
}

}  // namespace

void TFrmZel::ConnectViewDialogs() {
    // Column lists and fonts need no database: they act on the panes and the settings.
    popEditMailCol->setEnabled(true);
    connect(popEditMailCol, &QAction::triggered, this,
            Guarded([this] { popEditMailColClick(*this); }));
    // The tree and list fonts dress the address book's tree and list too (when it exists).
    using AddressPane = QWidget* (*)(TFrmAddress&);
    struct FontRow {
        QAction* action;
        QWidget* pane;
        keys::Key key;
        AddressPane addressPane;
    };
    const FontRow fontCommands[] = {
        {popTreeFont, TreeView1, keys::TreeFont,
         [](TFrmAddress& a) -> QWidget* { return a.TreeView1; }},
        {popGridFont, DBGrid1, keys::DBMailGridFont,
         [](TFrmAddress& a) -> QWidget* { return a.DBGrid1; }},
        {popMemoFont, DBMemo1, keys::DBMemoFont, nullptr},
    };
    for (const FontRow& row : fontCommands) {
        row.action->setEnabled(true);
        connect(row.action, &QAction::triggered, this, Guarded([this, row] {
                    std::vector<QWidget*> panes{row.pane};
                    if (row.addressPane && ::FrmAddress)
                        panes.push_back(row.addressPane(*::FrmAddress));
                    zel::ui::EditPaneFont(*this, panes, row.key);
                }));
    }
}
