#pragma once
// Answers the program's message boxes in window tests: from a queue of answers (OK when it
// is empty), keeping every request that was shown and whether the main window was visible
// at that moment.

#include <deque>
#include <string>
#include <vector>

#include "ui/main/frmzel.h"
#include "ui/main/startup.h"
#include "ui/shared/msgbox.h"

namespace zeltest {

class MessageLog {
  public:
    MessageLog() {
        previous_ = zel::ui::SetMessageBoxHandler([this](const zel::ui::MessageRequest& r) {
            shown.push_back(r);
            mainVisible.push_back(::FrmZel != nullptr && ::FrmZel->isVisible());
            if (queue.empty()) return zel::ui::MsgResult::Ok;
            zel::ui::MsgResult a = queue.front();
            queue.pop_front();
            return a;
        });
    }
    ~MessageLog() { zel::ui::SetMessageBoxHandler(std::move(previous_)); }
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    std::vector<zel::ui::MessageRequest> WithCaption(const std::string& caption) const {
        std::vector<zel::ui::MessageRequest> out;
        for (const zel::ui::MessageRequest& r : shown)
            if (r.caption == caption) out.push_back(r);
        return out;
    }

    std::deque<zel::ui::MsgResult> queue;
    std::vector<zel::ui::MessageRequest> shown;
    std::vector<bool> mainVisible;

  private:
    zel::ui::MessageBoxHandler previous_;
};

}  // namespace zeltest
