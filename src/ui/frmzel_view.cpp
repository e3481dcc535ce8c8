// TFrmZel: the commands that change what the panes show: the mail list's columns
// ("表示ｶﾗﾑ編集") and the font and colours of the folder tree, the mail list and the body
// pane ("文字と色"). Each takes effect at once and goes into Settings; SaveSettings writes the
// panes as they are at the end.

#include <QAction>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTreeWidget>

#include "core/browse/column_edit.h"
#include "core/browse/mail_list_model.h"
#include "core/settings/settings_keys.h"
#include "ui/errors.h"
#include "ui/frmcoledit.h"
#include "ui/frmfont.h"
#include "ui/frmzel.h"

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
    w.SetupMailColumns();
}

}  // namespace

void TFrmZel::ConnectViewDialogs() {
    // Column lists and fonts need no database: they act on the panes and the settings.
    popEditMailCol->setEnabled(true);
    connect(popEditMailCol, &QAction::triggered, this,
            Guarded([this] { popEditMailColClick(*this); }));
    const std::pair<QAction*, std::pair<QWidget*, keys::Key>> fontCommands[] = {
        {popTreeFont, {TreeView1, keys::TreeFont}},
        {popGridFont, {DBGrid1, keys::DBMailGridFont}},
        {popMemoFont, {DBMemo1, keys::DBMemoFont}},
    };
    for (const auto& [action, row] : fontCommands) {
        action->setEnabled(true);
        connect(action, &QAction::triggered, this,
                Guarded([this, pane = row.first, key = row.second] {
                    zel::ui::EditPaneFont(*this, {pane}, key);
                }));
    }
}
