#pragma once
// FrmDb: the dialog "ﾃﾞｰﾀﾍﾞｰｽ設定", where the user names the MariaDB server, the database, the
// user and the password of the mail store, tests the connection and creates the tables from
// inittbl.sql of the program folder. Created once; its fields and the connection state label
// keep their texts between uses. The test and the table creation use the program's own
// connection (the main window's ConnectDatabase), as do the two buttons that make and drop
// the store's full-text index; Settings change only through
// mnDatabaseClick after OK, and the password goes to the credential store, never to zel.ini.

#include <QDialog>
#include <string>

#include "core/settings/db_settings.h"

class QLabel;
class QLineEdit;
class QPushButton;
class TFrmZel;

class TFrmDb : public QDialog {
    Q_OBJECT
  public:
    // owner: the main window, whose settings, credential store and connection the dialog uses.
    explicit TFrmDb(TFrmZel& owner);

    // Puts DBHost, DBName and DBUser into the fields and, when DBName is set, the stored
    // database password into EdtPasswd; without DBName EdtPasswd keeps what it held.
    void LoadFields();
    // The four fields as they stand (Shift_JIS).
    zel::DbFields Fields() const;
    // Centres the dialog on the main window and runs it modally.
    int ShowModal();

    // ---- Event handlers ----
    void BtnOkClick();
    void BtnCancelClick();
    // The connection test: connects the program to the named database (the list stays
    // closed) and shows "接続成功" in LblState on success.
    void BtnConnectClick();
    // The connection test, then, when the program is connected, inittbl.sql statement by
    // statement after a question.
    void BtnInitClick();
    // The connection test, then, after a question, the store's full-text index made anew
    // (core/store/fulltext.h) under a wait cursor, its progress in LblState; says when it is
    // done. A server without the Mroonga engine is named as the reason through the error
    // display, before any question.
    void BtnFulltextClick();
    // The connection test, then, after a question, the full-text index dropped.
    void BtnFulltextOffClick();

    // ---- Controls (fixed names) ----
    QLabel* Label1;  // ｻｰﾊﾞｰ名
    QLabel* Label2;  // ﾃﾞｰﾀﾍﾞｰｽ名
    QLabel* Label3;  // ﾕｰｻﾞ
    QLabel* Label4;  // ﾊﾟｽﾜｰﾄﾞ
    QLineEdit* EdtHost;
    QLineEdit* EdtName;
    QLineEdit* EdtUser;
    QLineEdit* EdtPasswd;
    QPushButton* BtnConnect;  // 接続(&S)
    QPushButton* BtnInit;     // ﾃｰﾌﾞﾙ初期化
    QPushButton* BtnOk;       // &OK
    QPushButton* BtnCancel;   // &Cancel
    QPushButton* BtnFulltext;     // 全文検索の索引を作成
    QPushButton* BtnFulltextOff;  // 索引を削除
    QLabel* LblState;         // "接続成功" after a successful test

  private:
    // False, after focusing EdtName and saying "未入力", when the database name is empty.
    bool NameGiven();

    TFrmZel& owner_;
};

// The main window's command "ﾃﾞｰﾀﾍﾞｰｽ設定(&D)": fills and shows the dialog; after OK stores
// the fields into Settings and the credential store and connects the program anew (list,
// columns, state menu, folder tree and receive menu; no folder selected).
void mnDatabaseClick(TFrmZel& frmZel, TFrmDb& frmDb);
