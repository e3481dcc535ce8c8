#pragma once
// The mail list pane: its delegate, which gives a row the look of its state. The command
// handlers of the list and the body pane (DBGrid1…, DBMemo1KeyDown, mnRefreshClick) are
// methods of TFrmZel defined in maillist.cpp; the work they do is in core/browse/mail_list.h.

#include <QByteArray>
#include <QStyledItemDelegate>

namespace zel::ui {

// Draws every cell of a row by the row's state name: "未読" bold, "★" and "◎" blue
// (0xFF0000 in the 0x00BBGGRR form), selected or not; other states as usual.
class MailListDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The look of state name (Shift_JIS) applied to option.
    static void ApplyStateLook(QStyleOptionViewItem& option, const QByteArray& stateName);

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

}  // namespace zel::ui
