#pragma once
// Mail handed to hikyak: its row waits in 送信済み with state 100 (送信中) until the program
// has ended. hikyak deletes its request file once the message went out and leaves it when the
// send failed, so the end tells which: the request gone, the row becomes 送信済 (state 4); the
// request still there, the row goes back to 下書き (folder 3, state 3) with hikyak's reason.
//
// Each running send is a marker file beside its request, "<request>.sending", holding the
// row's message id and hikyak's process id; hikyak's standard error goes to "<request>.err".
// The markers outlive zelmail: a program that ends before hikyak does sorts the rows out at
// its next start.
//
//   zel::MarkHikyakSend(request, messageId, pid);
//   for (const zel::HikyakEnd& end : zel::SettleHikyakSends(dm, hikyakFolder)) ...

#include <string>
#include <vector>

namespace zel {

class TDM1;

// The state of a row whose hikyak send has not ended: far from the numbers users give states of
// their own, and not offered in the state menu.
inline constexpr long long kStateSending = 100;

// The state row of 送信中, made at the first send through hikyak.
void EnsureSendingState(TDM1& dm);

// Writes the marker of a send of message messageId by hikyak process pid with request file
// request; throws ZelError when it cannot be written.
void MarkHikyakSend(const std::string& request, long long messageId, long long pid);

// Where hikyak's standard error goes for request.
std::string HikyakErrorFile(const std::string& request);

struct HikyakEnd {
    long long messageId = 0;
    bool sent = false;
    std::string reason;  // Shift_JIS: why hikyak did not send it (its own words), when it did not
};

// Every send in folder whose hikyak has ended: its row takes its final state (only a row still
// in state kStateSending changes) and its marker and error file go. Sends still running are left.
// Throws DbError when the store fails; the markers of rows not yet settled then stay.
std::vector<HikyakEnd> SettleHikyakSends(TDM1& dm, const std::string& folder);

// True while a markers exists in folder (a send not yet settled).
bool HikyakSendsPending(const std::string& folder);

}  // namespace zel
