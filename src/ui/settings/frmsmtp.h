#pragma once
// FrmSmtp: the dialog "SMTP・ﾒｰﾗｰ設定", where the user edits the settings that sending and
// receiving share (core/settings/smtp_settings.h). The fields are plain texts; OK refuses a
// port, maximum size or interval that is not a whole number in its range, says which, and
// keeps the dialog open. Settings change only through mnSettingClick after OK. The password
// field starts empty every time: a stored password is never shown, and an empty field leaves
// it as it is.

#include <QDialog>

#include "core/settings/smtp_settings.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TFrmZel;

class TFrmSmtp : public QDialog {
    Q_OBJECT
  public:
    // owner: the main window, whose Settings the dialog edits.
    explicit TFrmSmtp(TFrmZel& owner);

    // Puts each setting's value into its field (an absent setting gives an empty field).
    void LoadFields();
    // The eight settings' fields as they stand (Shift_JIS).
    zel::SmtpFields Fields() const;
    // The password field as it stands (Shift_JIS); see WriteSmtpPasswords.
    std::string PasswordText() const;
    // Centres the dialog on the main window and runs it modally.
    int ShowModal();

    // ---- Event handlers ----
    // Closes with OK when the three numbers are acceptable; otherwise says which is not,
    // selects it and stays open.
    void BtnOkClick();
    void BtnCancelClick();

    // ---- Controls (fixed names), top to bottom ----
    QLabel* Label1;  // SMTPｻｰﾊﾞｰ名
    QLineEdit* EdtSmtp;
    QLabel* Label2;  // ﾎﾟｰﾄ
    QLineEdit* EdtSmtpPort;
    QLabel* Label10;  // ﾕｰｻﾞｰ名
    QLineEdit* EdtSmtpUser;
    QLabel* Label11;  // ﾊﾟｽﾜｰﾄﾞ
    QLineEdit* EdtSmtpPasswd;
    QLabel* Label3;  // 差出人
    QLineEdit* EdtSender;
    QLabel* Label4;  // 返信先ｱﾄﾞﾚｽ
    QLineEdit* EdtReplyTo;
    QLabel* Label5;  // 最大受信ﾒｰﾙｻｲｽﾞ
    QLineEdit* EdtMaxMailSize;
    QLabel* Label6;  // Kb
    QLabel* Label7;  // 全てのﾃﾞｨﾚｸﾄﾘのﾌｨﾙﾀ
    QLineEdit* EdtAllFilter;
    QLabel* Label8;  // 自動受信の間隔
    QLineEdit* EdtInterval;
    QLabel* Label9;   // 分(1～60)
    QLabel* Label12;  // 接続の保護
    QComboBox* CmbSmtpSecurity;
    QPushButton* BtnOk;      // &OK
    QPushButton* BtnCancel;  // &Cancel

  private:
    TFrmZel& owner_;
};

// The main window's command "SMTP・ﾒｰﾗｰ設定...(&M)": fills and shows the dialog; after OK
// stores every field into its setting (an empty field deletes it) and files the password field
// in the credential store (WriteSmtpPasswords). Cancel changes nothing.
void mnSettingClick(TFrmZel& frmZel, TFrmSmtp& frmSmtp);
