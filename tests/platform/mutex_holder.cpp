// Takes a named mutex in its own process and keeps it until killed, for the named mutex tests.
//
//   mutex_holder RUNTIME_DIR NAME READY_FILE
//
// Writes "held" or "existed" to READY_FILE once the mutex is created.

#include "platform/posix/posix_platform.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: mutex_holder RUNTIME_DIR NAME READY_FILE\n");
        return 2;
    }
    qhkj::platform::PosixSettings settings;
    settings.runtimeDir = argv[1];
    settings.registryFile = std::filesystem::path(argv[1]) / "unused.db";
    qhkj::platform::PosixPlatform platform(settings);
    const auto mutex = platform.createNamedMutex(argv[2]);

    // Written aside and renamed, so the test never reads half a word.
    const std::filesystem::path ready = argv[3];
    const std::filesystem::path partial = ready.string() + ".part";
    std::ofstream(partial) << (mutex->alreadyExisted() ? "existed" : "held");
    std::filesystem::rename(partial, ready);

    // The test kills us; the limit only keeps a forgotten helper from lingering.
    ::sleep(300);
    return 0;
}
