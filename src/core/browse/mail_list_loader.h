#pragma once
// The rest of a long mail list, read on a thread of its own while the user already sees and
// uses the first screen. The thread opens a connection of its own (the program's two are
// left to the windows and to receiving), streams the rows of the list query from the server
// and hands them over in blocks, in order, on the thread of a context object (the mail list
// model's); then it hands over how it ended.
//
// Cancel abandons a read at once: the server is asked, through the main connection, to end
// the statement (KILL QUERY), the thread's connection is cut, and nothing the thread read is
// handed over any more. A loader runs one read at a time: Start cancels the running one.

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/browse/mail_list_model.h"
#include "core/store/tdm1.h"

namespace zel {

class MailListLoader {
  public:
    struct End {
        bool failed = false;    // the server or the connection failed (failure says why)
        std::string failure;
        std::size_t rows = 0;   // rows handed over
    };
    // Rows in each block handed over.
    static constexpr std::size_t kBlockRows = 10000;

    MailListLoader();
    // Cancels the running read and waits for every thread to end.
    ~MailListLoader();
    MailListLoader(const MailListLoader&) = delete;
    MailListLoader& operator=(const MailListLoader&) = delete;

    // Reads query (its first field is m_id; it gives fieldCount fields) with params. Rows
    // whose id is in skip (sorted) are left out: rows the first screen shows already.
    // block and end run on context's thread; neither runs after Cancel, after the next Start,
    // or once context is gone.
    void Start(const DbParams& params, std::string query, int fieldCount,
               std::vector<std::int64_t> skip, QObject* context,
               std::function<void(ListChunk)> block, std::function<void(const End&)> end);
    // Abandons the running read (dm: the main connection that asks the server to end the
    // statement; may be null). Returns at once.
    void Cancel(TDM1* dm) noexcept;
    // A read runs (its end has not been handed over yet).
    bool Running() const noexcept;

  private:
    struct Job;
    void Reap(bool all) noexcept;
    std::shared_ptr<Job> current_;
    std::vector<std::shared_ptr<Job>> ending_;
};

}  // namespace zel
