// Uses a registry file from its own process, for the tests of a store shared between processes.
//
//   registry_writer FILE values TAG COUNT GOFILE     writes values "TAG-0".."TAG-<COUNT-1>" under HKCU\Race
//   registry_writer FILE increment TAG COUNT GOFILE  adds 1 to HKCU\Race\Counter COUNT times
//   registry_writer FILE touch                       reads once, as an instance that starts and ends
//   registry_writer FILE set NAME VALUE [WAITFILE]   writes the string value NAME under HKCU\Race; when it
//                                                    has to wait for the store, it creates WAITFILE at once
//   registry_writer FILE list                        prints "name=value" of every value under HKCU\Race
//   registry_writer FILE check                       prints SQLite's integrity check of the file
//   registry_writer FILE hold READYFILE STOPFILE     as another program: holds a write transaction on the
//                                                    file from creating READYFILE until STOPFILE appears
//
// With "--as-nobody" first, a helper started as root runs as the user nobody.
// values and increment wait for GOFILE to appear first, so that concurrent writers start together.
// A failure prints the error's text and ends with status 1.

#include "platform/posix/sqlite_registry.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

using qhkj::platform::RegRoot;

namespace {

int integrityCheck(const char* file) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::printf("cannot open: %s\n", sqlite3_errmsg(db));
        sqlite3_close(db);
        return 1;
    }
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr);
    while (rc == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        std::printf("%s\n", reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    if (rc != SQLITE_OK) std::printf("%s\n", sqlite3_errmsg(db));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return 0;
}

int holdWriteTransaction(const char* file, const std::filesystem::path& ready, const std::filesystem::path& stop) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::printf("cannot hold: %s\n", sqlite3_errmsg(db));
        sqlite3_close(db);
        return 1;
    }
    std::fclose(std::fopen(ready.c_str(), "w"));
    for (int i = 0; i < 6000 && !std::filesystem::exists(stop); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK ? 0 : 1;
}

bool becomeNobody() {
    if (::getuid() != 0) return true;
    const passwd* nobody = ::getpwnam("nobody");
    return nobody && ::setgroups(0, nullptr) == 0 && ::setgid(nobody->pw_gid) == 0 && ::setuid(nobody->pw_uid) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--as-nobody") {
        if (!becomeNobody()) {
            std::printf("cannot become nobody\n");
            return 2;
        }
        --argc;
        ++argv;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: registry_writer FILE MODE ...\n");
        return 2;
    }
    const std::string mode = argv[2];
    if (mode == "check") return integrityCheck(argv[1]);
    if (mode == "hold" && argc == 5) return holdWriteTransaction(argv[1], argv[3], argv[4]);

    try {
        qhkj::platform::SqliteRegistry registry(argv[1]);
        if (mode == "touch") {
            registry.keyExists(RegRoot::CurrentUser, "Race");
            return 0;
        }
        if (mode == "set" && (argc == 5 || argc == 6)) {
            if (argc == 6) {
                const std::filesystem::path waitFile = argv[5];
                registry.setWaitLimits({std::chrono::milliseconds(0), std::chrono::milliseconds(60000)});
                registry.setWaitNotifier([waitFile](bool waiting) {
                    if (waiting && !std::filesystem::exists(waitFile)) std::fclose(std::fopen(waitFile.c_str(), "w"));
                });
            }
            registry.createKey(RegRoot::CurrentUser, "Race");
            registry.writeString(RegRoot::CurrentUser, "Race", argv[3], argv[4]);
            return 0;
        }
        if (mode == "list") {
            if (!registry.keyExists(RegRoot::CurrentUser, "Race")) return 0;
            for (const std::string& name : registry.valueNames(RegRoot::CurrentUser, "Race"))
                std::printf("%s=%s\n", name.c_str(),
                            registry.readString(RegRoot::CurrentUser, "Race", name).value_or("").c_str());
            return 0;
        }
        if ((mode != "values" && mode != "increment") || argc != 6) {
            std::fprintf(stderr, "unknown mode or wrong arguments\n");
            return 2;
        }

        const std::string tag = argv[3];
        const int count = std::stoi(argv[4]);
        const std::filesystem::path goFile = argv[5];
        for (int i = 0; i < 6000 && !std::filesystem::exists(goFile); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));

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
        std::printf("%s\n", error.what());
        return 1;
    }
    return 0;
}
