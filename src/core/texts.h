#pragma once
// Every fixed Shift_JIS text the program shows: captions, messages, status pieces and the
// state names with a look of their own. Each constant is written as bytes; the readable text
// stands in the comment beside it. Texts built from pieces have their builder here too.

#include <string>
#include <string_view>
#include <vector>

namespace zel::text {

// Caption of the program's own error boxes. "ｴﾗｰ"
inline constexpr char kErrorCaption[] = "\xB4\xD7\xB0";

// Caption of questions. "確認"
inline constexpr char kConfirmCaption[] =
    "\x8Am\x94"
    "F";

// Caption of the first-run guidance. "手順"
inline constexpr char kGuidanceCaption[] = "\x8E\xE8\x8F\x87";

// Shown at the first start (no database configured yet):
//   1.[設定]-[ﾃﾞｰﾀﾍﾞｰｽ設定]で接続先ﾃﾞｰﾀﾍﾞｰｽを設定します。
//   2.[設定]-[POP設定]で受信ﾒｰﾙｻｰﾊﾞｰを設定します。
//   3.[設定]-[SMTP・ﾒｰﾙ設定]で送信ﾒｰﾙｻｰﾊﾞとﾒｰﾗｰを設定します。
inline constexpr char kGuidanceText[] =
    "1.[\x90\xDD\x92\xE8]-[\xC3\xDE\xB0\xC0\xCD\xDE\xB0\xBD\x90\xDD\x92\xE8]"
    "\x82\xC5\x90\xDA\x91\xB1\x90\xE6\xC3\xDE\xB0\xC0\xCD\xDE\xB0\xBD\x82\xF0\x90\xDD\x92\xE8\x82"
    "\xB5\x82\xDC\x82\xB7\x81"
    "B\n"
    "2.[\x90\xDD\x92\xE8]-[POP\x90\xDD\x92\xE8]"
    "\x82\xC5\x8E\xF3\x90M\xD2\xB0\xD9\xBB\xB0\xCA\xDE\xB0\x82\xF0\x90\xDD\x92\xE8\x82\xB5\x82\xDC"
    "\x82\xB7\x81"
    "B\n"
    "3.[\x90\xDD\x92\xE8]-[SMTP\x81"
    "E\xD2\xB0\xD9\x90\xDD\x92\xE8]"
    "\x82\xC5\x91\x97\x90M\xD2\xB0\xD9\xBB\xB0\xCA\xDE\x82\xC6\xD2\xB0\xD7\xB0\x82\xF0\x90\xDD\x92"
    "\xE8\x82\xB5\x82\xDC\x82\xB7\x81"
    "B\n";

// Shown once when a password matters and the desktop's password store cannot be reached:
//   パスワードの保管場所(Secret
//   Service)が使えないため、パスワードはこのセッションの間だけ保持します。
inline constexpr char kSessionOnlyNotice[] =
    "\x83p\x83X\x83\x8F\x81[\x83h\x82\xCC\x95\xDB\x8A\xC7\x8F\xEA\x8F\x8A(Secret "
    "Service)\x82\xAA\x8Eg\x82\xA6\x82\xC8\x82\xA2\x82\xBD\x82\xDF\x81"
    "A\x83p\x83X\x83\x8F\x81[\x83h\x82\xCD\x82\xB1\x82\xCC\x83Z\x83"
    "b\x83V\x83\x87\x83\x93\x82\xCC\x8A\xD4\x82\xBE\x82\xAF\x95\xDB\x8E\x9D\x82\xB5\x82\xDC\x82\xB7"
    "\x81"
    "B";

// "消せないﾌｫﾙﾀﾞ": the answer to deleting one of the fixed folders.
inline constexpr char kCannotDelete[] = "\x8F\xC1\x82\xB9\x82\xC8\x82\xA2\xCC\xAB\xD9\xC0\xDE";
// "を削除?": follows the folder's label in the delete question.
inline constexpr char kDeleteQuestionTail[] =
    "\x82\xF0\x8D\xED\x8F\x9C"
    "?";
// "ﾌｫﾙﾀﾞをそれ自身かその下のﾌｫﾙﾀﾞの下へは移せません": a move that would make a loop.
inline constexpr char kFolderMoveLoop[] =
    "\xCC\xAB\xD9\xC0\xDE\x82\xF0\x82\xBB\x82\xEA\x8E\xA9\x90\x67\x82\xA9\x82\xBB\x82\xCC"
    "\x89\xBA\x82\xCC\xCC\xAB\xD9\xC0\xDE\x82\xCC\x89\xBA\x82\xD6\x82\xCD\x88\xDA\x82\xB9"
    "\x82\xDC\x82\xB9\x82\xF1";
// "ﾌｫﾙﾀﾞ名が長すぎます": a folder name longer than the store holds.
inline constexpr char kFolderNameTooLong[] =
    "\xCC\xAB\xD9\xC0\xDE\x96\xBC\x82\xAA\x92\xB7\x82\xB7\x82\xAC\x82\xDC\x82\xB7";
// "ﾌｨﾙﾀ文ｴﾗｰ\n": heads the message of a list query the server rejected.
inline constexpr char kFilterError[] = "\xCC\xA8\xD9\xC0\x95\xB6\xB4\xD7\xB0\n";
// "ﾃﾞｰﾀﾍﾞｰｽに接続できません\n": heads the message when the mail store cannot be reached.
inline constexpr char kConnectionError[] =
    "\xC3\xDE\xB0\xC0\xCD\xDE\xB0\xBD\x82\xC9\x90\xDA\x91\xB1\x82\xC5\x82\xAB\x82\xDC\x82\xB9"
    "\x82\xF1\n";
// "保存できない文字があります。「?」に置き換えて保存しますか?\n保存できない文字: ", followed
// by the characters that have no Shift_JIS form.
inline constexpr char kUnstorableQuestion[] =
    "\x95\xDB\x91\xB6\x82\xC5\x82\xAB\x82\xC8\x82\xA2\x95\xB6\x8E\x9A\x82\xAA\x82\xA0\x82\xE8"
    "\x82\xDC\x82\xB7\x81"
    "B\x81u?\x81v\x82\xC9\x92u\x82\xAB\x8A\xB7\x82\xA6\x82\xC4\x95\xDB"
    "\x91\xB6\x82\xB5\x82\xDC\x82\xB7\x82\xA9?\n"
    "\x95\xDB\x91\xB6\x82\xC5\x82\xAB\x82\xC8\x82\xA2\x95\xB6\x8E\x9A: ";
// "検索できない文字があります: ", followed by the characters of a search text that have no
// Shift_JIS form: the search is not made.
inline constexpr char kUnsearchable[] =
    "\x8C\x9F\x8D\xF5\x82\xC5\x82\xAB\x82\xC8\x82\xA2\x95\xB6\x8E\x9A\x82\xAA\x82\xA0\x82\xE8"
    "\x82\xDC\x82\xB7: ";
// ---- Errors of the store server: a line in Japanese, then the server's own text
// "ﾃﾞｰﾀﾍﾞｰｽがﾕｰｻﾞｰ名かﾊﾟｽﾜｰﾄﾞを受け付けません": the server refused the user name or the password.
inline constexpr char kStoreLoginRefused[] =
    "\xC3\xDE\xB0\xC0\xCD\xDE\xB0\xBD\x82\xAA\xD5\xB0\xBB\xDE\xB0\x96\xBC\x82\xA9\xCA\xDF\xBD\xDC"
    "\xB0\xC4\xDE\x82\xF0\x8E\xF3\x82\xAF\x95t\x82\xAF\x82\xDC\x82\xB9\x82\xF1";
// "ﾃﾞｰﾀﾍﾞｰｽの権限がありません": the user may not do this.
inline constexpr char kStoreNoRight[] =
    "\xC3\xDE\xB0\xC0\xCD\xDE\xB0\xBD\x82\xCC\x8C\xA0\x8C\xC0\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82"
    "\xB9\x82\xF1";
// "指定したﾃﾞｰﾀﾍﾞｰｽがありません": DBName names no database of the server.
inline constexpr char kStoreUnknownDatabase[] =
    "\x8Ew\x92\xE8\x82\xB5\x82\xBD\xC3\xDE\xB0\xC0\xCD\xDE\xB0\xBD\x82\xAA\x82\xA0\x82\xE8\x82\xDC"
    "\x82\xB9\x82\xF1";
// "ﾃﾞｰﾀﾍﾞｰｽとの接続が切れました": the connection broke off.
inline constexpr char kStoreConnectionLost[] =
    "\xC3\xDE\xB0\xC0\xCD\xDE\xB0\xBD\x82\xC6\x82\xCC\x90\xDA\x91\xB1\x82\xAA\x90\xD8\x82\xEA\x82"
    "\xDC\x82\xB5\x82\xBD";
// "ほかの処理と重なったため中断しました。もう一度実行してください": a deadlock, or a lock waited
// for too long.
inline constexpr char kStoreConflict[] =
    "\x82\xD9\x82\xA9\x82\xCC\x8F\x88\x97\x9D\x82\xC6\x8F"
    "d\x82\xC8\x82\xC1\x82\xBD\x82\xBD\x82\xDF\x92\x86\x92"
    "f\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81"
    "B\x82\xE0\x82\xA4\x88\xEA\x93x\x8E\xC0\x8Ds\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2";
// "条件の書き方に誤りがあります": SQL the server cannot read: the user's own condition.
inline constexpr char kStoreBadCondition[] =
    "\x8F\xF0\x8C\x8F\x82\xCC\x8F\x91\x82\xAB\x95\xFB\x82\xC9\x8C\xEB\x82\xE8\x82\xAA\x82\xA0\x82"
    "\xE8\x82\xDC\x82\xB7";
// "同じｷｰの行が既にあります": a duplicate key.
inline constexpr char kStoreDuplicate[] =
    "\x93\xAF\x82\xB6\xB7\xB0\x82\xCC\x8Ds\x82\xAA\x8A\xF9\x82\xC9\x82\xA0\x82\xE8\x82\xDC\x82\xB7";
// "ﾃﾞｰﾀﾍﾞｰｽにﾃｰﾌﾞﾙがありません": a table is missing.
inline constexpr char kStoreNoTable[] =
    "\xC3\xDE\xB0\xC0\xCD\xDE\xB0\xBD\x82\xC9\xC3\xB0\xCC\xDE\xD9\x82\xAA\x82\xA0\x82\xE8\x82\xDC"
    "\x82\xB9\x82\xF1";
// "ﾃﾞｰﾀﾍﾞｰｽのｴﾗｰです": any other error of the store.
inline constexpr char kStoreError[] =
    "\xC3\xDE\xB0\xC0\xCD\xDE\xB0\xBD\x82\xCC\xB4\xD7\xB0\x82\xC5\x82\xB7";
// "通": counts messages in the status bar.
inline constexpr char kMailCounter[] = "\x92\xCA";
// "のﾌｨﾙﾀ条件": follows the folder's label in the condition editor's caption.
inline constexpr char kFilterCaptionTail[] = "\x82\xCC\xCC\xA8\xD9\xC0\x8F\xF0\x8C\x8F";

// State names with a look of their own in the list. "未読" bold; "★" and "◎" blue.
inline constexpr char kStateUnread[] = "\x96\xA2\x93\xC7";
inline constexpr char kStateStar[] = "\x81\x9A";
inline constexpr char kStateDoubleCircle[] = "\x81\x9D";

// Heads the question when zel.ini cannot be written at the close: "設定を保存できませんでした。"
inline constexpr char kSaveFailed[] =
    "\x90\xDD\x92\xE8\x82\xF0\x95\xDB\x91\xB6\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x82\xC5"
    "\x82\xB5\x82\xBD\x81"
    "B";
// Ends that question: "保存せずに終了しますか?"
inline constexpr char kCloseWithoutSaving[] =
    "\x95\xDB\x91\xB6\x82\xB9\x82\xB8\x82\xC9\x8FI\x97\xB9\x82\xB5\x82\xDC\x82\xB7\x82\xA9?";

// label + "を削除?"
std::string DeleteQuestion(std::string_view label);
// "ﾌｨﾙﾀ文ｴﾗｰ\n" + condition
std::string FilterErrorMessage(std::string_view condition);
// "ﾃﾞｰﾀﾍﾞｰｽに接続できません\n" + the client library's or server's message
std::string ConnectionErrorMessage(std::string_view message);
// The store server's error by its number: a line that says in Japanese what happened, "\n",
// then the server's (or the client library's) own text.
std::string StoreErrorMessage(unsigned code, std::string_view serverText);
// "d:" + folder + " " + count + "通"
std::string FolderStatus(long long folderId, std::size_t count);
// "検索結果 " + count + "通": the hits of a search
std::string SearchStatus(std::size_t count);
// "d:" + folder (nothing when folderId is 0) + " m:" + mail id + " " + subject
std::string RowStatus(long long folderId, std::string_view mailId, std::string_view subject);
// "設定を保存できませんでした。\n" + reason + "\n\n保存せずに終了しますか?"
std::string SaveFailedQuestion(std::string_view reason);

// ---- Receiving: POP3 accounts ----
// "名前を付けて": an account without a name cannot be stored.
inline constexpr char kAccountNameMissing[] = "\x96\xBC\x91O\x82\xF0\x95t\x82\xAF\x82\xC4";
// Two accounts may not share a name: their passwords are filed by it.
// "同じ名前のアカウントがあります。別の名前を付けてください。"
inline constexpr char kAccountNameTaken[] = "\x93\xAF\x82\xB6\x96\xBC\x91O\x82\xCC\x83\x41\x83J\x83\x45\x83\x93\x83g\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB7\x81\x42\x95\xCA\x82\xCC\x96\xBC\x91O\x82\xF0\x95t\x82\xAF\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81\x42";
// The account dialog's choice of connection security, its items "SSL/TLS", "STARTTLS" and:
// "接続の保護"
inline constexpr char kSecurityLabel[] = "\x90\xDA\x91\xB1\x82\xCC\x95\xDB\x8C\xEC";
// "なし"
inline constexpr char kSecurityNoneItem[] = "\x82\xC8\x82\xB5";
// Adding an account whose server offers no TLS: Yes chooses plain text.
// "サーバーは暗号化された接続(SSL/TLS、STARTTLS)を提供していません。パスワードを暗号化せずに送る「なし」で接続しますか?"
inline constexpr char kProbeNoTls[] = "\x83T\x81[\x83o\x81[\x82\xCD\x88\xC3\x8D\x86\x89\xBB\x82\xB3\x82\xEA\x82\xBD\x90\xDA\x91\xB1(SSL/TLS\x81\x41STARTTLS)\x82\xF0\x92\xF1\x8B\x9F\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1\x81\x42\x83p\x83X\x83\x8F\x81[\x83h\x82\xF0\x88\xC3\x8D\x86\x89\xBB\x82\xB9\x82\xB8\x82\xC9\x91\x97\x82\xE9\x81u\x82\xC8\x82\xB5\x81v\x82\xC5\x90\xDA\x91\xB1\x82\xB5\x82\xDC\x82\xB7\x82\xA9?";
// Adding an account whose server could not be asked.
// "サーバーに接続できなかったため、接続の保護を確かめられませんでした。「接続の保護」を選んでください。"
inline constexpr char kProbeFailed[] = "\x83T\x81[\x83o\x81[\x82\xC9\x90\xDA\x91\xB1\x82\xC5\x82\xAB\x82\xC8\x82\xA9\x82\xC1\x82\xBD\x82\xBD\x82\xDF\x81\x41\x90\xDA\x91\xB1\x82\xCC\x95\xDB\x8C\xEC\x82\xF0\x8Am\x82\xA9\x82\xDF\x82\xE7\x82\xEA\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81\x42\x81u\x90\xDA\x91\xB1\x82\xCC\x95\xDB\x8C\xEC\x81v\x82\xF0\x91I\x82\xF1\x82\xC5\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81\x42";
// Caption of that message. "設定"
inline constexpr char kSettingCaption[] = "\x90\xDD\x92\xE8";
// "最後の1個は消せません": the only account cannot be deleted.
inline constexpr char kLastAccount[] =
    "\x8D\xC5\x8C\xE3\x82\xCC"
    "1\x8C\xC2\x82\xCD\x8F\xC1\x82\xB9\x82\xDC\x82\xB9\x82\xF1";
// Caption of that message. "削除"
inline constexpr char kDeleteCaption[] = "\x8D\xED\x8F\x9C";
// "削除?": asked, without a caption, before an account is deleted.
inline constexpr char kDeleteAccountQuestion[] = "\x8D\xED\x8F\x9C?";

// ---- Sorting rules and attachments ----
// "振り分けｴﾗｰ": heads the status piece that names the sorting rules that failed.
inline constexpr char kSortingError[] = "\x90\x55\x82\xE8\x95\xAA\x82\xAF\xB4\xD7\xB0";
// "振り分け先が数値ではありません": a folder rule whose target is not a whole number.
inline constexpr char kSortingTargetNotNumber[] =
    "\x90\x55\x82\xE8\x95\xAA\x82\xAF\x90\xE6\x82\xAA\x90\x94\x92\x6C\x82\xC5\x82\xCD"
    "\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
// "a:" + attachment id + " " + name + "(" + encoding + ")": shown while an attachment is
// written out.
std::string AttachmentStatus(long long attachmentId, std::string_view name,
                             std::string_view encoding);

// ---- Receiving: message parsing and storage

// Made names of attachments without a file name: "不明" + n (not base64), "添付" + n (base64).
inline constexpr char kUnknownPartName[] = "\x95\x73\x96\xBE";
inline constexpr char kAttachmentPartName[] = "\x93\x59\x95\x74";

// ---- Retrieval

// Status pieces of one account: name + ":Ok", name + ":ｴﾗｰ" + n + "通", name + ":接続ｴﾗｰ".
inline constexpr char kReceiveOk[] = ":Ok";
// ":ｴﾗｰ"
inline constexpr char kReceiveErrors[] = ":\xB4\xD7\xB0";
// "通"
inline constexpr char kReceiveErrorsEnd[] = "\x92\xCA";
// ":接続ｴﾗｰ"
inline constexpr char kReceiveConnectionError[] = ":\x90\xDA\x91\xB1\xB4\xD7\xB0";
// ":ﾍｯﾀﾞﾛｸﾞｴﾗｰ": the header log could not be opened; the account was not received.
inline constexpr char kReceiveHeaderLogError[] = ":\xCD\xAF\xC0\xDE\xDB\xB8\xDE\xB4\xD7\xB0";
// Status pieces of an account whose connection was refused for its TLS:
// ":証明書が信頼できません": the server's certificate leads to no trusted authority.
inline constexpr char kReceiveUntrustedCertificate[] =
    ":\x8F\xD8\x96\xBE\x8F\x91\x82\xAA\x90M\x97\x8A\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1";
// ":ﾎｽﾄ名が証明書と一致しません": the certificate is made out to another host.
inline constexpr char kReceiveHostNameMismatch[] =
    ":\xCE\xBD\xC4\x96\xBC\x82\xAA\x8F\xD8\x96\xBE\x8F\x91\x82\xC6\x88\xEA\x92v\x82\xB5\x82\xDC"
    "\x82\xB9\x82\xF1";
// ":証明書ｴﾗｰ": another fault of the certificate (expired, not yet valid, ...).
inline constexpr char kReceiveCertificateError[] = ":\x8F\xD8\x96\xBE\x8F\x91\xB4\xD7\xB0";
// ":TLSｴﾗｰ": the TLS handshake failed, or the server offered STLS and refused it.
inline constexpr char kReceiveTlsError[] = ":TLS\xB4\xD7\xB0";
// For an account that needs STARTTLS when the server does not offer STLS:
// ":サーバーがSTARTTLSを提供していません"
inline constexpr char kReceiveNoStls[] = ":\x83T\x81[\x83o\x81[\x82\xAASTARTTLS\x82\xF0\x92\xF1\x8B\x9F\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1";
// ":CAFileｴﾗｰ": the file of the setting CAFile cannot be read; nothing was received.
inline constexpr char kReceiveCaFileError[] = ":CAFile\xB4\xD7\xB0";
// Reasons in brackets after ":接続ｴﾗｰ": "ﾛｸﾞｲﾝ失敗" (user name or password refused),
// "接続拒否" (nothing listens on the port), "応答なし" (no connection or no answer in time).
inline constexpr char kReceiveLoginFailed[] = "\xDB\xB8\xDE\xB2\xDD\x8E\xB8\x94s";
inline constexpr char kReceiveConnectionRefused[] = "\x90\xDA\x91\xB1\x8B\x91\x94\xDB";
inline constexpr char kReceiveNoAnswer[] = "\x89\x9E\x93\x9A\x82\xC8\x82\xB5";
// "ｻｲｽﾞ超過": after ":ｴﾗｰn通", with the size of a message over MaxMailSize.
inline constexpr char kReceiveTooLarge[] = "\xBB\xB2\xBD\xDE\x92\xB4\x89\xDF";
// "他": followed by the count of further messages over MaxMailSize and "通".
inline constexpr char kReceiveTooLargeOthers[] = "\x91\xBC";
// ":中止": the receive was cancelled; what was stored stays, the server deleted nothing.
inline constexpr char kReceiveCancelled[] = ":\x92\x86\x8E\x7E";
// "中止": the command that cancels a running receive.
inline constexpr char kReceiveCancelCommand[] = "\x92\x86\x8E\x7E";
// "接続": followed by the host while the connection is made.
inline constexpr char kReceiveConnecting[] = "\x90\xDA\x91\xB1";
// "★": in front of the subject of a message a delete filter removed.
inline constexpr char kDeleteFilterMark[] = "\x81\x9A";

// ---- Condition editor

// Captions of the editor window by what it holds.
// "振り分け・ﾎﾟｯﾌﾟｱｯﾌﾟ": the sorting rules.
inline constexpr char kMemoSortingCaption[] =
    "\x90U\x82\xE8\x95\xAA\x82\xAF\x81\x45\xCE\xDF\xAF\xCC\xDF\xB1\xAF\xCC\xDF";
// "検索": the detailed search.
inline constexpr char kMemoSearchCaption[] = "\x8C\x9F\x8D\xF5";
// "ﾍｯﾀﾞ": a message's header block.
inline constexpr char kMemoHeaderCaption[] = "\xCD\xAF\xC0\xDE";
// "署名": the signature lines.
inline constexpr char kMemoSignatureCaption[] = "\x8F\x90\x96\xBC";
// "<#SQL#> のﾃｽﾄ (select "SQL")の"SQL"部分を書く": the SQL test of a template expression.
inline constexpr char kMemoSqlTestCaption[] =
    "<#SQL#> \x82\xCC\xC3\xBD\xC4 (select \"SQL\")\x82\xCC\"SQL\"\x95\x94\x95\xAA\x82\xF0"
    "\x8F\x91\x82\xAD";
// folder name + "のﾌｨﾙﾀ条件": a folder's filter.
std::string FolderFilterCaption(std::string_view folderName);
// "SQLﾃｽﾄ": caption of the SQL test's answers.
inline constexpr char kSqlTestCaption[] = "SQL\xC3\xBD\xC4";
// "文法ｴﾗｰ": the server refused the tested statement.
inline constexpr char kSqlTestSyntaxError[] = "\x95\xB6\x96@\xB4\xD7\xB0";
// "何も選択されませんでした。": the tested statement gave no row.
inline constexpr char kSqlTestNothingSelected[] =
    "\x89\xBD\x82\xE0\x91I\x91\xF0\x82\xB3\x82\xEA\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5"
    "\x82\xBD\x81\x42";

// ---- Database settings (FrmDb) and SMTP and mailer settings (FrmSmtp) dialogs

// "未入力": the database name is empty.
inline constexpr char kNotEntered[] = "\x96\xA2\x93\xFC\x97\xCD";
// Caption of that message. "ﾃﾞｰﾀﾍﾞｰｽ名"
inline constexpr char kDbNameCaption[] = "\xC3\xDE\xB0\xC0\xCD\xDE\xB0\xBD\x96\xBC";
// "zelmail用ﾃｰﾌﾞﾙを作成しますか?": asked before the tables are created.
inline constexpr char kCreateTablesQuestion[] =
    "zelmail\x97p\xC3\xB0\xCC\xDE\xD9\x82\xF0\x8D\xEC\x90\xAC\x82\xB5\x82\xDC\x82\xB7\x82\xA9?";
// Caption of that question and of the end of the table creation. "初期化"
inline constexpr char kInitCaption[] = "\x8F\x89\x8A\xFA\x89\xBB";
// "完了しました。": the table creation ended.
inline constexpr char kInitDone[] =
    "\x8A\xAE\x97\xB9\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81"
    "B";
// Caption of the mailer dialog's refusals. "SMTP・ﾒｰﾗｰ設定"
inline constexpr char kSmtpCaption[] =
    "SMTP\x81"
    "E\xD2\xB0\xD7\xB0\x90\xDD\x92\xE8";
// "ﾎﾟｰﾄは1～65535の数値で入力してください。"
inline constexpr char kBadSmtpPort[] =
    "\xCE\xDF\xB0\xC4\x82\xCD"
    "1\x81`65535\x82\xCC\x90\x94\x92l\x82\xC5\x93\xFC\x97\xCD\x82\xB5\x82\xC4\x82\xAD\x82\xBE"
    "\x82\xB3\x82\xA2\x81"
    "B";
// "最大受信ﾒｰﾙｻｲｽﾞは1以上の数値(Kb)で入力してください。"
inline constexpr char kBadMaxMailSize[] =
    "\x8D\xC5\x91\xE5\x8E\xF3\x90M\xD2\xB0\xD9\xBB\xB2\xBD\xDE\x82\xCD"
    "1\x88\xC8\x8F\xE3\x82\xCC\x90\x94\x92l(Kb)\x82\xC5\x93\xFC\x97\xCD\x82\xB5\x82\xC4\x82\xAD"
    "\x82\xBE\x82\xB3\x82\xA2\x81"
    "B";
// "自動受信の間隔は1～60の数値(分)で入力してください。"
inline constexpr char kBadInterval[] =
    "\x8E\xA9\x93\xAE\x8E\xF3\x90M\x82\xCC\x8A\xD4\x8Au\x82\xCD"
    "1\x81`60\x82\xCC\x90\x94\x92l(\x95\xAA)\x82\xC5\x93\xFC\x97\xCD\x82\xB5\x82\xC4\x82\xAD"
    "\x82\xBE\x82\xB3\x82\xA2\x81"
    "B";
// ---- Mail search: the quick search (FrmFind) and the body pane's find dialog

// "検索": caption of the body search's answer.
inline constexpr char kFindCaption[] = "\x8C\x9F\x8D\xF5";
// "なし": the body pane holds the text nowhere after the caret.
inline constexpr char kFindNotFound[] = "\x82\xC8\x82\xB5";

// ---- Main window: mail commands
// "空にしますか?": asked before the trash is emptied.
inline constexpr char kEmptyTrashQuestion[] =
    "\x8B\xF3\x82\xC9\x82\xB5\x82\xDC\x82\xB7\x82\xA9?";
// "ﾌｧｲﾙに書き込めません": heads the message of a file that could not be written.
inline constexpr char kFileWriteFailed[] =
    "\xCC\xA7\xB2\xD9\x82\xC9\x8F\x91\x82\xAB\x8D\x9E\x82\xDF\x82\xDC\x82\xB9\x82\xF1";
// "次の添付ﾌｧｲﾙを削除できませんでした(ﾒｰﾙは削除済み):": heads the list of raw attachment
// files that emptying the trash could not remove.
inline constexpr char kTrashFilesKept[] =
    "\x8E\x9F\x82\xCC\x93Y\x95t\xCC\xA7\xB2\xD9\x82\xF0\x8D\xED\x8F\x9C\x82\xC5\x82\xAB"
    "\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD(\xD2\xB0\xD9\x82\xCD\x8D\xED\x8F\x9C"
    "\x8D\xCF\x82\xDD):";
// "ｱﾌﾟﾘを起動できません": heads the message when the program of Apps1 cannot be started.
inline constexpr char kAppStartFailed[] =
    "\xB1\xCC\xDF\xD8\x82\xF0\x8B"
    "N\x93\xAE\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1";
// "ﾊﾞｰｼﾞｮﾝ情報": caption of the version box.
inline constexpr char kVersionCaption[] = "\xCA\xDE\xB0\xBC\xDE\xAE\xDD\x8F\xEE\x95\xF1";
// "ｶｯﾄ " + count + "通"
std::string CutStatus(std::size_t count);
// "ﾌｧｲﾙに書き込めません\n" + path + "\n" + reason
std::string FileWriteFailedMessage(std::string_view path, std::string_view reason);
// "次の添付ﾌｧｲﾙを削除できませんでした(ﾒｰﾙは削除済み):" + each file on a line of its own
std::string TrashFilesKeptMessage(const std::vector<std::string>& files);
// "ｱﾌﾟﾘを起動できません\n" + command line
std::string AppStartFailedMessage(std::string_view commandLine);

// ---- The original of a message

// "ｿｰｽ表示(&O)": the mail list's item that shows the original.
inline constexpr char kPopSourceCaption[] = "\xBF\xB0\xBD\x95\\\x8E\xA6(&O)";
// "名前を付けて保存(.eml)": the mail list's item that saves the original to a file.
inline constexpr char kPopSaveEmlCaption[] =
    "\x96\xBC\x91O\x82\xF0\x95t\x82\xAF\x82\xC4\x95\xDB\x91\xB6(.eml)";
// "Webﾌﾞﾗｳｻﾞが見つかりません\n": the desktop cannot open the web page; the file's path follows.
inline constexpr char kNoWebBrowser[] =
    "Web\xCC\xDE\xD7\xB3\xBB\xDE\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1\n";
// "ｿｰｽ": the caption of the source window.
inline constexpr char kSourceCaption[] = "\xBF\xB0\xBD";
// "ｿｰｽがありません": the message has no kept original (stored before originals were kept).
inline constexpr char kNoSourceMessage[] =
    "\xBF\xB0\xBD\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1";

// ---- Message editor (FrmMeg1)
// "\nを保存しますか?": follows the subject in the question on closing a changed tab.
inline constexpr char kSaveQuestionTail[] =
    "\n\x82\xF0\x95\xDB\x91\xB6\x82\xB5\x82\xDC\x82\xB7\x82\xA9?";
// "無題": stands for the subject in that question while the tab has none.
inline constexpr char kUntitled[] = "\x96\xB3\x91\xE8";
// "ﾘｰﾄﾞｵﾝﾘｰ": files dropped on a tab that shows a received message.
inline constexpr char kReadOnlyRefusal[] = "\xD8\xB0\xC4\xDE\xB5\xDD\xD8\xB0";
// "添付": caption of the question before a file is taken off, and of the dialog that
// chooses files to attach.
inline constexpr char kAttachmentCaption[] = "\x93Y\x95t";
// "ﾌｧｲﾙを添付...": the editor's item that chooses files to attach.
inline constexpr char kAttachFilesItem[] = "\xCC\xA7\xB2\xD9\x82\xF0\x93Y\x95t...";
// "を取り外しますか?": follows the file name in that question.
inline constexpr char kDetachQuestionTail[] =
    "\x82\xF0\x8E\xE6\x82\xE8\x8AO\x82\xB5\x82\xDC\x82\xB7\x82\xA9?";
// "置換?": asked for each match of replace all until the answer is All.
inline constexpr char kReplaceQuestion[] = "\x92u\x8A\xB7?";
// "置換": caption of the replace count.
inline constexpr char kReplaceCaption[] = "\x92u\x8A\xB7";
// "個置換した": follows the number of matches visited.
inline constexpr char kReplaceCountTail[] = "\x8C\xC2\x92u\x8A\xB7\x82\xB5\x82\xBD";
// "ﾀﾌﾞが64個開いているので、…": a message, reply or forward asked for with 64 tabs open.
inline constexpr char kEditorFull[] =
    "\xC0\xCC\xDE\x82\xAA"
    "64\x8C\xC2\x8AJ\x82\xA2\x82\xC4\x82\xA2\x82\xE9\x82\xCC\x82\xC5\x81"
    "A\x82\xB1\x82\xEA\x88\xC8\x8F\xE3\x8AJ\x82\xAF\x82\xDC\x82\xB9\x82\xF1\x81"
    "B\xC0\xCC\xDE\x82\xF0\x95\xC2\x82\xB6\x82\xC4\x82\xA9\x82\xE7\x82\xE2\x82\xE8\x92\xBC\x82\xB5"
    "\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81"
    "B";
// "次の添付ﾌｧｲﾙは取り出せなかったので、添付していません:": heads the names of forwarded attachments
// that gave no file.
inline constexpr char kAttachmentsMissing[] =
    "\x8E\x9F\x82\xCC\x93Y\x95t\xCC\xA7\xB2\xD9\x82\xCD\x8E\xE6\x82\xE8\x8Fo\x82\xB9\x82\xC8\x82"
    "\xA9\x82\xC1\x82\xBD\x82\xCC\x82\xC5\x81"
    "A\x93Y\x95t\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1:";
// "ﾌｧｲﾙ名にShift_JISで表せない文字があるので扱えません": heads a path the editor cannot keep.
inline constexpr char kPathNotSjis[] =
    "\xCC\xA7\xB2\xD9\x96\xBC\x82\xC9Shift_JIS\x82\xC5\x95\x5C\x82\xB9\x82\xC8\x82\xA2\x95\xB6"
    "\x8E\x9A\x82\xAA\x82\xA0\x82\xE9\x82\xCC\x82\xC5\x88\xB5\x82\xA6\x82\xDC\x82\xB9\x82\xF1";
// count + "個置換した"
std::string ReplaceCountMessage(int count);
// The missing-attachments heading and each name on a line of its own.
std::string AttachmentsMissingMessage(const std::vector<std::string>& names);

// ---- Message editor: draft rows and text files
// "ﾒｰﾙが見つからないため保存できません(m_id=" + id + ")": the tab's row is gone from the store.
std::string DraftRowMissingMessage(long long messageId);
// "ﾌｧｲﾙを読み込めません\n" + path + "\n" + reason
std::string FileReadFailedMessage(std::string_view path, std::string_view reason);

// ---- Address book (FrmAddress, FrmInputAd)
// "ｱﾄﾞﾚｽ帳": the folder made when the book has none.
inline constexpr char kFirstAddressFolder[] = "\xB1\xC4\xDE\xDA\xBD\x92\xA0";
// "ｱﾄﾞﾚｽが残っているﾃﾞｨﾚｸﾄﾘは削除できません": a folder that still holds entries is not
// deleted.
inline constexpr char kAddressDirNotEmpty[] =
    "\xB1\xC4\xDE\xDA\xBD\x82\xAA\x8E"
    "c\x82\xC1\x82\xC4\x82\xA2\x82\xE9\xC3\xDE\xA8\xDA\xB8\xC4\xD8\x82\xCD\x8D\xED\x8F\x9C"
    "\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1";
// "名前": OK of the entry dialog with an empty name.
inline constexpr char kAddressNameMissing[] = "\x96\xBC\x91O";
// "削除?": asked before the selected entries are deleted.
inline constexpr char kAddressDeleteQuestion[] = "\x8D\xED\x8F\x9C?";
// Titles of the address list's columns, in the order of the entry dialog's fields.
// "名前"
inline constexpr char kAddressTitleName[] = "\x96\xBC\x91O";
// "ふりがな"
inline constexpr char kAddressTitleKana[] = "\x82\xD3\x82\xE8\x82\xAA\x82\xC8";
// "会社"
inline constexpr char kAddressTitleCompany[] = "\x89\xEF\x8E\xD0";
// "所属"
inline constexpr char kAddressTitleBelong[] = "\x8F\x8A\x91\xAE";
// "〒"
inline constexpr char kAddressTitleZip[] = "\x81\xA7";
// "住所"
inline constexpr char kAddressTitleAddress[] = "\x8FZ\x8F\x8A";
// "ﾒｰﾙｱﾄﾞﾚｽ"
inline constexpr char kAddressTitleEmail[] = "\xD2\xB0\xD9\xB1\xC4\xDE\xDA\xBD";
// "ﾎｰﾑﾍﾟｰｼﾞ"
inline constexpr char kAddressTitleHomepage[] = "\xCE\xB0\xD1\xCD\xDF\xB0\xBC\xDE";
// "ﾒﾓ"
inline constexpr char kAddressTitleMemo[] = "\xD2\xD3";

// ---- Message editor: templates and the boilerplate dialog (FrmTeikei)
// "<#に対応する#>がない": a template field's start marker has no end marker after it.
inline constexpr char kUnmatchedFieldMarker[] =
    "<#\x82\xC9\x91\xCE\x89\x9E\x82\xB7\x82\xE9#>\x82\xAA\x82\xC8\x82\xA2";
// Opening a template the user did not write: its SQL statements follow, one a line.
// "このテンプレートはエディタで保存されたものではありません(受信したメールなど)。次のSQLを実行してフィールドを埋めますか?キャンセルするとフィールドはそのまま残ります。"
inline constexpr char kForeignTemplateQuestion[] = "\x82\xB1\x82\xCC\x83\x65\x83\x93\x83v\x83\x8C\x81[\x83g\x82\xCD\x83G\x83\x66\x83\x42\x83^\x82\xC5\x95\xDB\x91\xB6\x82\xB3\x82\xEA\x82\xBD\x82\xE0\x82\xCC\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1(\x8E\xF3\x90M\x82\xB5\x82\xBD\x83\x81\x81[\x83\x8B\x82\xC8\x82\xC7)\x81\x42\x8E\x9F\x82\xCCSQL\x82\xF0\x8E\xC0\x8Ds\x82\xB5\x82\xC4\x83t\x83\x42\x81[\x83\x8B\x83h\x82\xF0\x96\x84\x82\xDF\x82\xDC\x82\xB7\x82\xA9?\x83L\x83\x83\x83\x93\x83Z\x83\x8B\x82\xB7\x82\xE9\x82\xC6\x83t\x83\x42\x81[\x83\x8B\x83h\x82\xCD\x82\xBB\x82\xCC\x82\xDC\x82\xDC\x8E\x63\x82\xE8\x82\xDC\x82\xB7\x81\x42";
// "テンプレートのSQL"
inline constexpr char kForeignTemplateCaption[] = "\x83\x65\x83\x93\x83v\x83\x8C\x81[\x83g\x82\xCCSQL";
// "割当": caption of the boilerplate dialog's confirmation.
inline constexpr char kBoilerplateAssignedCaption[] = "\x8A\x84\x93\x96";
// "Shift+Alt+" + letter + "\n" + text: the key the text is now on
std::string BoilerplateAssignedMessage(char letter, std::string_view text);


// ---- Message editor: sending (SendViaSmtp, WriteSendRequest)
// "送りますか?\n件名:": start of the send confirmation, followed by the subject.
inline constexpr char kSendQuestion[] = "\x91\x97\x82\xE8\x82\xDC\x82\xB7\x82\xA9?\n\x8C\x8F\x96\xBC:";
// "\n添付:": followed by the attachment list in the send confirmation.
inline constexpr char kSendAttachmentsLabel[] = "\n\x93Y\x95t:";
// "確認(hikyak)": caption of the confirmation of sending through hikyak.
inline constexpr char kSendHikyakCaption[] = "\x8Am\x94" "F(hikyak)";
// "失敗": a send that did not go through.
inline constexpr char kSendFailed[] = "\x8E\xB8\x94s";
// "送信中": the editor's status mark while a message is being sent.
inline constexpr char kSending[] = "\x91\x97\x90M\x92\x86";
// "宛先がありません": To, Cc and Bcc hold no address.
inline constexpr char kNoRecipient[] = "\x88\xB6\x90\xE6\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
// "宛先の形式が不正です: " + the piece that holds no address.
inline constexpr char kBadRecipient[] =
    "\x88\xB6\x90\xE6\x82\xCC\x8C`\x8E\xAE\x82\xAA\x95s\x90\xB3\x82\xC5\x82\xB7: ";
// "送信するSMTPサーバーがありません": Smtp has no host for the chosen sender.
inline constexpr char kNoSmtpHost[] =
    "\x91\x97\x90M\x82\xB7\x82\xE9SMTP\x83T\x81[\x83o\x81[\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
// "hikyakを起動できません: " + the program's path.
inline constexpr char kHikyakStartFailed[] =
    "hikyak\x82\xF0\x8BN\x93\xAE\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1: ";
// "hikyakで送信できませんでした。下書きに戻しました", then hikyak's reason: the mail handed to
// hikyak did not go out and is a draft again.
inline constexpr char kHikyakNotSent[] =
    "hikyak\x82\xC5\x91\x97\x90M\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82"
    "\xBD\x81"
    "B\x89\xBA\x8F\x91\x82\xAB\x82\xC9\x96\xDF\x82\xB5\x82\xDC\x82\xB5\x82\xBD";
// "送信要求ファイルを書けません: " + the folder and the reason.
inline constexpr char kSendRequestWriteFailed[] =
    "\x91\x97\x90M\x97v\x8B\x81\x83t\x83@\x83" "C\x83\x8B\x82\xF0\x8F\x91\x82\xAF\x82\xDC\x82\xB9\x82\xF1: ";
// "送信しましたが、送信済みとして保存できませんでした" + "\n" + the reason: the message went
// out (so it must not be sent again), but its sent copy could not be recorded.
inline constexpr char kSentButNotRecorded[] =
    "\x91\x97\x90\x4D\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x82\xAA\x81\x41\x91\x97"
    "\x90\x4D\x8D\xCF\x82\xDD\x82\xC6\x82\xB5\x82\xC4\x95\xDB\x91\xB6\x82\xC5"
    "\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD";


// ---- Sending over TLS and with a login: the reason shown under "失敗"
// "サーバーの証明書を信頼できません(発行元が信頼されていないか、期限切れです)": the server's
// certificate chain did not verify.
inline constexpr char kCertNotTrusted[] =
    "\x83T\x81[\x83o\x81[\x82\xCC\x8F\xD8\x96\xBE\x8F\x91\x82\xF0\x90M\x97\x8A"
    "\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1(\x94\xAD\x8Ds\x8C\xB3\x82\xAA\x90"
    "M\x97\x8A\x82\xB3\x82\xEA\x82\xC4\x82\xA2\x82\xC8\x82\xA2\x82\xA9\x81"
    "A\x8A\xFA\x8C\xC0\x90\xD8\x82\xEA\x82\xC5\x82\xB7)";
// "サーバーの証明書が接続先のホスト名のものではありません": the certificate is good but names
// another host.
inline constexpr char kCertWrongHost[] =
    "\x83T\x81[\x83o\x81[\x82\xCC\x8F\xD8\x96\xBE\x8F\x91\x82\xAA\x90\xDA\x91"
    "\xB1\x90\xE6\x82\xCC\x83z\x83X\x83g\x96\xBC\x82\xCC\x82\xE0\x82\xCC\x82"
    "\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
// "サーバーが暗号化(STARTTLS)に対応していないため、何も送りませんでした": STARTTLS was required
// (a login, or the setting SmtpSecurity) and the server offers none; neither password nor mail
// went out.
inline constexpr char kTlsRequired[] = "\x83T\x81[\x83o\x81[\x82\xAA\x88\xC3\x8D\x86\x89\xBB(STARTTLS)\x82\xC9\x91\xCE\x89\x9E\x82\xB5\x82\xC4\x82\xA2\x82\xC8\x82\xA2\x82\xBD\x82\xDF\x81\x41\x89\xBD\x82\xE0\x91\x97\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD";
// "暗号化した接続(TLS)を確立できません": the TLS handshake failed for another reason.
inline constexpr char kTlsFailed[] =
    "\x88\xC3\x8D\x86\x89\xBB\x82\xB5\x82\xBD\x90\xDA\x91\xB1(TLS)\x82\xF0\x8A"
    "m\x97\xA7\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1";
// "SMTPサーバーがユーザー名かパスワードを受け付けません": the server refused the login.
inline constexpr char kLoginDenied[] =
    "SMTP\x83T\x81[\x83o\x81[\x82\xAA\x83\x86\x81[\x83U\x81[\x96\xBC\x82\xA9"
    "\x83p\x83X\x83\x8F\x81[\x83h\x82\xF0\x8E\xF3\x82\xAF\x95t\x82\xAF\x82\xDC"
    "\x82\xB9\x82\xF1";
// "CAファイルを読めません: ": followed by the CAFile path and the reason.
inline constexpr char kCaFileUnreadable[] =
    "CA\x83t\x83@\x83"
    "C\x83\x8B\x82\xF0\x93\xC7\x82\xDF\x82\xDC\x82\xB9\x82\xF1: ";
// "CAファイルに証明書がありません: ": followed by the CAFile path: it holds no PEM certificate.
inline constexpr char kCaFileEmpty[] =
    "CA\x83t\x83@\x83"
    "C\x83\x8B\x82\xC9\x8F\xD8\x96\xBE\x8F\x91\x82\xAA\x82\xA0\x82\xE8\x82\xDC"
    "\x82\xB9\x82\xF1: ";
// "サーバーのホスト名が見つかりません": the name in Smtp does not resolve.
inline constexpr char kHostNotFound[] =
    "\x83T\x81[\x83o\x81[\x82\xCC\x83z\x83X\x83g\x96\xBC\x82\xAA\x8C\xA9\x82"
    "\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
// "サーバーに接続できません": the connection was refused or could not be made.
inline constexpr char kCannotConnect[] =
    "\x83T\x81[\x83o\x81[\x82\xC9\x90\xDA\x91\xB1\x82\xC5\x82\xAB\x82\xDC\x82"
    "\xB9\x82\xF1";
// "サーバーの応答: " + the server's reply when it refused the send (its code and its words).
inline constexpr char kServerReply[] = "\x83T\x81[\x83o\x81[\x82\xCC\x89\x9E\x93\x9A: ";
// "サーバーが応答しません": the server stopped answering within the time limit.
inline constexpr char kNoAnswer[] =
    "\x83T\x81[\x83o\x81[\x82\xAA\x89\x9E\x93\x9A\x82\xB5\x82\xDC\x82\xB9\x82"
    "\xF1";

}  // namespace zel::text
