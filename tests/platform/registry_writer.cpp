// Writes to a registry file from its own process, for the tests of concurrent writers.
//
//   registry_writer FILE values TAG COUNT GOFILE     writes values "TAG-0".."TAG-<COUNT-1>" under HKCU\Race
//   registry_writer FILE increment TAG COUNT GOFILE  adds 1 to HKCU\Race\Counter COUNT times
//
// Both wait for GOFILE to appear first, so that concurrent writers start together.

#include "platform/posix/sqlite_registry.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

using qhkj::platform::RegRoot;

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: registry_writer FILE values|increment TAG COUNT GOFILE\n");
        return 2;
    }
    const std::string mode = argv[2];
    const std::string tag = argv[3];
    const int count = std::stoi(argv[4]);
    const std::filesystem::path goFile = argv[5];

    for (int i = 0; i < 6000 && !std::filesystem::exists(goFile); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    try {
        qhkj::platform::SqliteRegistry registry(argv[1]);
        registry.createKey(RegRoot::CurrentUser, "Race");
        for (int i = 0; i < count; ++i) {
            if (mode == "values") {
                registry.writeInteger(RegRoot::CurrentUser, "Race", tag + "-" + std::to_string(i), i);
            } else {
                registry.transaction([&] {
                    const auto current = registry.readInteger(RegRoot::CurrentUser, "Race", "Counter");
                    registry.writeInteger(RegRoot::CurrentUser, "Race", "Counter", current.value_or(0) + 1);
                });
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
