// Build tool: turns the detail database's SQL into the template that the payload store packs.
//   make_detail_db SQL_FILE OUT_FILE
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: make_detail_db SQL_FILE OUT_FILE\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "make_detail_db: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string sql((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    // Written beside the target and renamed, so that a failed run never leaves a half-made template.
    const std::filesystem::path out = argv[2];
    const std::filesystem::path temp = out.string() + ".tmp";
    std::error_code ec;
    std::filesystem::remove(temp, ec);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "make_detail_db: %s: %s\n", temp.c_str(), db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return 1;
    }
    char* message = nullptr;
    const std::string script =
        "PRAGMA page_size=4096; PRAGMA journal_mode=DELETE; BEGIN;\n" + sql + "\nCOMMIT; VACUUM;";
    const int rc = sqlite3_exec(db, script.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        std::fprintf(stderr, "make_detail_db: %s: %s\n", argv[1], message ? message : sqlite3_errstr(rc));
        sqlite3_free(message);
        sqlite3_close(db);
        std::filesystem::remove(temp, ec);
        return 1;
    }
    if (sqlite3_close(db) != SQLITE_OK) {
        std::fprintf(stderr, "make_detail_db: cannot close %s\n", temp.c_str());
        return 1;
    }
    std::filesystem::rename(temp, out, ec);
    if (ec) {
        std::fprintf(stderr, "make_detail_db: %s: %s\n", out.c_str(), ec.message().c_str());
        return 1;
    }
    return 0;
}
