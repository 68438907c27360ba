#pragma once

#include "platform/platform.h"

#include <QObject>

#include <memory>

namespace qhkj::widgets {

// Starts a program through the shell and waits for it without blocking the event loop:
// launch() returns once the program has ended, while other handlers keep running.
// A launch requested while one is waited for is ignored.
class ProgramLauncher : public QObject {
    Q_OBJECT
public:
    ProgramLauncher(platform::Platform& platform, const QString& name, QObject* parent = nullptr);
    ~ProgramLauncher() override;

    // True when the program was started and has ended (finished was emitted); false when
    // it could not be started, when the launcher was busy, or when the wait was abandoned.
    bool launch(const platform::ShellRequest& request);
    bool isBusy() const { return m_busy; }
    // Stops waiting (the program goes on running); finished is not emitted.
    void abandonWait();

signals:
    void finished(int exitCode);

private:
    struct Wait;
    platform::Platform& m_platform;
    bool m_busy = false;
    std::shared_ptr<Wait> m_wait;
};

} // namespace qhkj::widgets
