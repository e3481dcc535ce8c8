#pragma once
// The mail list pane: its delegate, which gives a row the look of its state. The command
// handlers of the list and the body pane (DBGrid1…, DBMemo1KeyDown, mnRefreshClick) are
// methods of TFrmZel defined in maillist.cpp; the work they do is in core/browse/mail_list.h.

#include <QByteArray>
#include <QProxyStyle>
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

// The grid's style: cells keep one pixel of margin on either side of their text instead of
// the platform's three, so a two-character state name such as "未読" fits its column at the
// default width of 30 pixels, bold as it is drawn.
class MailGridStyle : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
};

}  // namespace zel::ui
