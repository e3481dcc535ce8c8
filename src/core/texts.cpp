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

std::string FolderStatus(long long folderId, std::size_t count) {
    return "d:" + std::to_string(folderId) + " " + std::to_string(count) + kMailCounter;
}

std::string RowStatus(long long folderId, std::string_view mailId, std::string_view subject) {
    std::string s = folderId != 0 ? "d:" + std::to_string(folderId) : std::string();
    s += " m:";
    s += mailId;
    s += " ";
    s += subject;
    return s;
}

std::string SaveFailedQuestion(std::string_view reason) {
    return std::string(kSaveFailed) + "\n" + std::string(reason) + "\n\n" + kCloseWithoutSaving;
}

// ---- Sorting rules and attachments ----

std::string AttachmentStatus(long long attachmentId, std::string_view name,
                             std::string_view encoding) {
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
    return std::string(kFileWriteFailed) + "\n" + std::string(path) + "\n" + std::string(reason);
}

std::string TrashFilesKeptMessage(const std::vector<std::string>& files) {
    std::string s = kTrashFilesKept;
    for (const std::string& f : files) s += "\n" + f;
    return s;
}

std::string AppStartFailedMessage(std::string_view commandLine) {
    return std::string(kAppStartFailed) + "\n" + std::string(commandLine);
}

// ---- Message editor: templates and the boilerplate dialog (FrmTeikei)

std::string BoilerplateAssignedMessage(char letter, std::string_view text) {
    return std::string("Alt+") + letter + "\n" + std::string(text);
}

}  // namespace zel::text
