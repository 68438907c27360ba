#pragma once

#include "analysis/report/report_document.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

// Pages laid out ahead on a second thread, so that laying out and drawing use two cores.
namespace qhkj::analysis::report {

class PageStream {
public:
    // Pages [from, to) of `document`, which must outlive the stream and not change meanwhile.
    PageStream(const ReportDocument& document, int from, int to);
    ~PageStream();
    PageStream(const PageStream&) = delete;
    PageStream& operator=(const PageStream&) = delete;

    // The next page in order, or nullopt after the last; rethrows what laying a page out raised.
    std::optional<Page> next();

private:
    void run();

    const ReportDocument& m_document;
    const int m_from;
    const int m_to;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Page> m_ready;
    std::exception_ptr m_error;
    bool m_stopping = false;
    bool m_done = false;
    std::thread m_thread; // last: started once the members above are set up
};

} // namespace qhkj::analysis::report
