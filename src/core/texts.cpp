/*
 * Builds the composite messages and status pieces the program shows by joining the fixed Shift_JIS
 * constants of texts.h with the caller's values. Each builder is a plain concatenation with no
 * shared state, so calls can come in any order. The caller's strings are copied in byte for byte,
 * so they must already be Shift_JIS. Numbers are written in decimal with std::to_string.
 */
#include "core/texts.h"

namespace zel::text {

std::string DeleteQuestion(std::string_view label) {
    return std::string(label) + kDeleteQuestionTail;
}

std::string FilterErrorMessage(std::string_view condition) {
    return kFilterError + std::string(condition);
}

std::string ConnectionErrorMessage(std::string_view message) {
    return kConnectionError + std::string(message);
}

std::string StoreErrorMessage(unsigned code, std::string_view serverText) {
    // The line starts as the generic store error, and the cases below only replace it. An unlisted
    // code such as 1300 keeps that generic line, followed by "\n" and the server's text.
    const char* line = kStoreError;
    switch (code) {
        case 2001:  // CR_SOCKET_CREATE_ERROR
        case 2002:  // CR_CONNECTION_ERROR: the socket
        case 2003:  // CR_CONN_HOST_ERROR: the host and port
        case 2005:  // CR_UNKNOWN_HOST
            // These codes mean the server was never reached. They return early with the connection
            // heading and the text, without the extra line and "\n" that every other code gets.
            // For example, 2003 with text "X" gives kConnectionError + "X".
            return ConnectionErrorMessage(serverText);
        case 1045:  // ER_ACCESS_DENIED_ERROR
        case 1698:  // ER_ACCESS_DENIED_NO_PASSWORD_ERROR
            line = kStoreLoginRefused;
            break;
        case 1044:  // ER_DBACCESS_DENIED_ERROR
        case 1142:  // ER_TABLEACCESS_DENIED_ERROR
        case 1143:  // ER_COLUMNACCESS_DENIED_ERROR
        case 1227:  // ER_SPECIFIC_ACCESS_DENIED_ERROR
            line = kStoreNoRight;
            break;
        case 1049:  // ER_BAD_DB_ERROR
            line = kStoreUnknownDatabase;
            break;
        // Server-side and client-side losses of the session get the same line.
        case 1927:  // ER_CONNECTION_KILLED
        case 2006:  // CR_SERVER_GONE_ERROR
        case 2013:  // CR_SERVER_LOST
        case 2055:  // CR_SERVER_LOST_EXTENDED
        case 4031:  // ER_CLIENT_INTERACTION_TIMEOUT
            line = kStoreConnectionLost;
            break;
        case 1205:  // ER_LOCK_WAIT_TIMEOUT
        case 1213:  // ER_LOCK_DEADLOCK
            line = kStoreConflict;
            break;
        // Unknown columns, parse errors and unknown functions are all reported as a badly written
        // condition.
        case 1054:  // ER_BAD_FIELD_ERROR: a column the condition names
        case 1064:  // ER_PARSE_ERROR
        case 1305:  // ER_SP_DOES_NOT_EXIST: a function the condition names
            line = kStoreBadCondition;
            break;
        case 1062:  // ER_DUP_ENTRY
            line = kStoreDuplicate;
            break;
        case 1146:  // ER_NO_SUCH_TABLE
            line = kStoreNoTable;
            break;
        default:
            break;
    }
    // The chosen line, one newline, then the server's text unchanged. An empty serverText leaves
    // the message ending in "\n".
    return line + std::string("\n") + std::string(serverText);
}

std::string FolderStatus(long long folderId, std::size_t count) {
    // There is no space between the count and kMailCounter: folderId 12 and count 3 give "d:12 3"
    // followed by the counter.
    return "d:" + std::to_string(folderId) + " " + std::to_string(count) + kMailCounter;
}

std::string SearchStatus(std::size_t count) {
    // The fixed prefix already ends in a space, so the decimal count follows it directly, then
    // kMailCounter.
    return "\x8C\x9F\x8D\xF5\x8C\x8B\x89\xCA " + std::to_string(count) + kMailCounter;
}

std::string RowStatus(long long folderId, std::string_view mailId, std::string_view subject) {
    // With folderId 0 the "d:" part is dropped and the result starts with " m:". For example, 0,
    // "7" and "S" give " m:7 S".
    std::string s = folderId != 0 ? "d:" + std::to_string(folderId) : std::string();
    s += " m:";
    s += mailId;
    s += " ";
    s += subject;
    return s;
}

std::string SaveFailedQuestion(std::string_view reason) {
    // The reason stands alone on its own line, with a blank line between it and the closing
    // question.
    return std::string(kSaveFailed) + "\n" + std::string(reason) + "\n\n" + kCloseWithoutSaving;
}

// ---- Sorting rules and attachments ----

std::string AttachmentStatus(long long attachmentId, std::string_view name,
                             std::string_view encoding) {
    // Example: id 5, name "a.txt" and encoding "base64" give "a:5 a.txt(base64)".
    return "a:" + std::to_string(attachmentId) + " " + std::string(name) + "(" +
           std::string(encoding) + ")";
}

// ---- Condition editor

std::string FolderFilterCaption(std::string_view folderName) {
    // "のﾌｨﾙﾀ条件"
    return std::string(folderName) + "\x82\xCC\xCC\xA8\xD9\xC0\x8F\xF0\x8C\x8F";
}


// ---- Main window: mail commands

std::string CutStatus(std::size_t count) {
    return "\xB6\xAF\xC4 " + std::to_string(count) + kMailCounter;  // "ｶｯﾄ " + n + "通"
}

std::string FileWriteFailedMessage(std::string_view path, std::string_view reason) {
    // The path and the reason each go on their own line below the heading.
    return std::string(kFileWriteFailed) + "\n" + std::string(path) + "\n" + std::string(reason);
}

std::string TrashFilesKeptMessage(const std::vector<std::string>& files) {
    std::string s = kTrashFilesKept;
    // Each file is put on a new line after the heading. An empty list gives the heading alone,
    // with no trailing newline.
    for (const std::string& f : files) s += "\n" + f;
    return s;
}

std::string AppStartFailedMessage(std::string_view commandLine) {
    return std::string(kAppStartFailed) + "\n" + std::string(commandLine);
}

// ---- Message editor (FrmMeg1)
std::string ReplaceCountMessage(int count) { return std::to_string(count) + kReplaceCountTail; }

std::string AttachmentsMissingMessage(const std::vector<std::string>& names) {
    std::string s = kAttachmentsMissing;
    // The same shape as TrashFilesKeptMessage: one name per line, and just the heading when names
    // is empty.
    for (const std::string& n : names) s += "\n" + n;
    return s;
}

// ---- Message editor: draft rows and text files

std::string DraftRowMissingMessage(long long messageId) {
    // "ﾒｰﾙが見つからないため保存できません(m_id=" + id + ")"
    return "\xD2\xB0\xD9\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE7\x82\xC8\x82\xA2\x82\xBD"
           "\x82\xDF\x95\xDB\x91\xB6\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1(m_id=" +
           std::to_string(messageId) + ")";
}

std::string FileReadFailedMessage(std::string_view path, std::string_view reason) {
    // "ﾌｧｲﾙを読み込めません\n" + path + "\n" + reason
    return "\xCC\xA7\xB2\xD9\x82\xF0\x93\xC7\x82\xDD\x8D\x9E\x82\xDF\x82\xDC\x82\xB9\x82\xF1\n" +
           std::string(path) + "\n" + std::string(reason);
}

// ---- Message editor: templates and the boilerplate dialog (FrmTeikei)

std::string BoilerplateAssignedMessage(char letter, std::string_view text) {
    // letter is appended as a single byte: 'A' and "hi" give "Shift+Alt+A\nhi".
    return std::string("Shift+Alt+") + letter + "\n" + std::string(text);
}

}  // namespace zel::text
