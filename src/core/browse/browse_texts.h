#pragma once
// Fixed Shift_JIS texts of the folder tree and the mail list, and the status and message
// texts built from them. Each constant is written as bytes; the readable text stands in the
// comment beside it.

#include <string>
#include <string_view>

namespace zel::browse_text {

// "消せないﾌｫﾙﾀﾞ": the answer to deleting one of the fixed folders.
inline constexpr char kCannotDelete[] = "\x8F\xC1\x82\xB9\x82\xC8\x82\xA2\xCC\xAB\xD9\xC0\xDE";
// "を削除?": follows the folder's label in the delete question.
inline constexpr char kDeleteQuestionTail[] =
    "\x82\xF0\x8D\xED\x8F\x9C"
    "?";
// "ﾌｨﾙﾀ文ｴﾗｰ\n": heads the message of a list query the server rejected.
inline constexpr char kFilterError[] = "\xCC\xA8\xD9\xC0\x95\xB6\xB4\xD7\xB0\n";
// "通": counts messages in the status bar.
inline constexpr char kMailCounter[] = "\x92\xCA";
// "のﾌｨﾙﾀ条件": follows the folder's label in the condition editor's caption.
inline constexpr char kFilterCaptionTail[] = "\x82\xCC\xCC\xA8\xD9\xC0\x8F\xF0\x8C\x8F";
// The question before sorting by a column title.
inline constexpr char kSortQuestion[] = "Really?";

// State names with a look of their own in the list. "未読" bold; "★" and "◎" blue.
inline constexpr char kStateUnread[] = "\x96\xA2\x93\xC7";
inline constexpr char kStateStar[] = "\x81\x9A";
inline constexpr char kStateDoubleCircle[] = "\x81\x9D";

// label + "を削除?"
std::string DeleteQuestion(std::string_view label);
// "ﾌｨﾙﾀ文ｴﾗｰ\n" + condition
std::string FilterErrorMessage(std::string_view condition);
// "d:" + folder + " " + count + "通"
std::string FolderStatus(long long folderId, std::size_t count);
// "d:" + folder (nothing when folderId is 0) + " m:" + mail id + " " + subject
std::string RowStatus(long long folderId, std::string_view mailId, std::string_view subject);

}  // namespace zel::browse_text
