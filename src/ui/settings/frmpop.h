#pragma once
// FrmPop: the dialog "POP3設定", where the user creates, edits, renames and deletes the POP3
// accounts. The rules live in zel::PopAccounts (core/receive/accounts.h); this window puts
// them on controls and asks and tells through message boxes. Nothing reaches the main
// window's Settings or the credential store before OK.

#include <QDialog>
#include <cstddef>

#include "core/receive/accounts.h"
#include "core/receive/security_probe.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TFrmZel;

class TFrmPop : public QDialog {
    Q_OBJECT
  public:
    // owner: the main window, whose Settings and credential store the dialog edits.
    explicit TFrmPop(TFrmZel& owner);

    // AccountList, CurrentAccount and the name list.
    zel::PopAccounts Accounts;
    // How OK probes the servers of accounts without a connection security (ProbePopSecurity);
    // the CAFile authorities are added at each OK.
    zel::ProbeOptions Probe;

    // Fills the accounts and the name box from Settings and shows the first account.
    void LoadAccounts();
    void ShowAccount(std::size_t index);
    // Stores the controls into account index; "名前を付けて" (or, for a name another account
    // has, kAccountNameTaken) and false when it cannot.
    bool StoreAccount(std::size_t index);
    // Probes the server of every account that needs it (PopAccounts::ToProbe) and sets its
    // connection security: SSL/TLS or STARTTLS as found; なし only when the user answers Yes to
    // the question. False, showing that account, when the user said No or the server could
    // not be asked: the dialog stays open.
    bool ProbeAccounts();
    void WriteAccounts();
    // Centres the dialog on the main window and runs it modally.
    int ShowModal();

    // ---- Event handlers ----
    void FormShow();
    void CmbNameChange(int index);
    void CmbNameKeyUp(int key);  // a Qt::Key
    void Button1Click();         // OK
    void Button2Click();         // Cancel
    void Button3Click();         // new
    void Button4Click();         // delete

    // ---- Controls (fixed names) ----
    QLabel* Label1;  // 名前
    QLabel* Label2;  // ｻｰﾊﾞｰ名
    QLabel* Label3;  // ﾕｰｻﾞ
    QLabel* Label4;  // ﾊﾟｽﾜｰﾄﾞ
    QLabel* Label5;  // ﾎﾟｰﾄ
    QLabel* Label6;  // 日
    QLabel* Label7;  // 接続の保護
    QComboBox* CmbName;
    QLineEdit* EdtHost;
    QLineEdit* EdtUser;
    QLineEdit* EdtPasswd;
    QLineEdit* EdtPort;
    QCheckBox* ChkApop;
    QComboBox* CmbSecurity;
    QPushButton* Button3;  // 新規(&N)
    QPushButton* Button4;  // 削除(&D)
    QPushButton* Button1;  // &OK
    QPushButton* Button2;  // &Cancel
    QCheckBox* ChkNoDelete;
    QLineEdit* EdtDeleteDay;

  protected:
    void showEvent(QShowEvent* event) override;
    // However the dialog closes, the passwords it showed do not stay behind in it.
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    zel::AccountFields Shown() const;
    void ShowFields(const zel::AccountFields& fields);
    // The current account's item in the name list takes the name box's text.
    void RenameFromNameBox();
    void NameMissing();
    // NameMissing, or the message for a name another account has.
    void Refused(std::size_t index);

    TFrmZel& owner_;
};
