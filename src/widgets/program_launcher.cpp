/*
 * Turns waiting for a child process into a nested event loop: launch() hands the blocking wait to
 * a detached thread and runs the loop until that thread, or abandonWait(), makes it quit. Both
 * sides meet in a Wait, whose mutex guards the loop pointer and the result.
 */
#include "widgets/program_launcher.h"

#include <QEventLoop>
#include <QMetaObject>

#include <mutex>
#include <thread>

namespace qhkj::widgets {

// Shared between the GUI thread and the thread that waits for the program.
struct ProgramLauncher::Wait {
    std::mutex mutex;
    QEventLoop* loop = nullptr; // cleared by the GUI thread before the loop goes away
    bool done = false;
    int exitCode = -1;
};

ProgramLauncher::ProgramLauncher(platform::Platform& platform, const QString& name, QObject* parent)
    : QObject(parent), m_platform(platform) {
    setObjectName(name);
}

ProgramLauncher::~ProgramLauncher() {
    abandonWait();
}

bool ProgramLauncher::launch(const platform::ShellRequest& request) {
    if (m_busy) return false;
    std::shared_ptr<platform::ChildProcess> child = m_platform.shellExecute(request);
    if (!child) return false;

    m_busy = true;
    QEventLoop loop;
    auto wait = std::make_shared<Wait>();
    wait->loop = &loop;
    m_wait = wait;
    // The lambda holds its own shared pointers, so the Wait and the child outlive an abandoned
    // launch.
    std::thread([wait, child] {
        const int code = child->wait();
        std::lock_guard lock(wait->mutex);
        wait->done = true;
        wait->exitCode = code;
        // Queued, so the quit still arrives if the program ends before exec() has started.
        if (wait->loop) QMetaObject::invokeMethod(wait->loop, &QEventLoop::quit, Qt::QueuedConnection);
    }).detach();

    loop.exec();

    bool done;
    int code;
    {
        std::lock_guard lock(wait->mutex);
        wait->loop = nullptr;
        done = wait->done;
        code = wait->exitCode;
    }
    if (m_wait == wait) m_wait.reset();
    m_busy = false;
    // Loop ended by abandonWait(): there is no exit code to report.
    if (!done) return false;
    emit finished(code);
    return true;
}

void ProgramLauncher::abandonWait() {
    if (!m_wait) return;
    std::lock_guard lock(m_wait->mutex);
    if (m_wait->loop) m_wait->loop->quit();
}

} // namespace qhkj::widgets
