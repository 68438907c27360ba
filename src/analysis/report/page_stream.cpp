/*
 * A worker thread lays out pages in order while next() hands them to the caller through a bounded
 * queue. One mutex guards the queue and the flags, and one condition variable wakes both sides.
 */
#include "analysis/report/page_stream.h"

namespace qhkj::analysis::report {

namespace {
// Enough to keep the drawing busy; few enough that memory stays that of a handful of pages.
constexpr std::size_t kPagesAhead = 8;
} // namespace

PageStream::PageStream(const ReportDocument& document, int from, int to)
    : m_document(document), m_from(from), m_to(to), m_thread([this] { run(); }) {}

PageStream::~PageStream() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    // Wakes a worker waiting for room in the full queue; without it join() would block.
    m_changed.notify_all();
    m_thread.join();
}

void PageStream::run() {
    try {
        for (int page = m_from; page < m_to; ++page) {
            // Laid out before the lock is taken, so next() can take queued pages meanwhile.
            Page laidOut = m_document.page(page);
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_stopping || m_ready.size() < kPagesAhead; });
            if (m_stopping) return;
            m_ready.push_back(std::move(laidOut));
            m_changed.notify_all();
        }
    } catch (...) {
        std::lock_guard lock(m_mutex);
        m_error = std::current_exception();
    }
    std::lock_guard lock(m_mutex);
    m_done = true;
    m_changed.notify_all();
}

std::optional<Page> PageStream::next() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_ready.empty() || m_done; });
    if (!m_ready.empty()) {
        Page page = std::move(m_ready.front());
        m_ready.pop_front();
        m_changed.notify_all();
        return page;
    }
    // Pages queued before the failure are handed out first.
    if (m_error) std::rethrow_exception(m_error);
    return std::nullopt;
}

} // namespace qhkj::analysis::report
