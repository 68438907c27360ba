// Saves a batch-copy list file as the batch copy window does: list_file_writer FILE ENTRY...
// Exit 0 saved, 1 failed (the reason on standard error), 2 usage.
#include "maintenance/batch_copy.h"
#include "platform/atomic_file.h"
#include "platform/system_error_text.h"

#include <exception>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    qhkj::platform::installCleanupOnSignals();
    try {
        qhkj::maintenance::writeListFile(argv[1], std::vector<std::string>(argv + 2, argv + argc));
        return 0;
    } catch (const std::exception& e) {
        std::cerr << qhkj::platform::describeError(e) << '\n';
        return 1;
    }
}
