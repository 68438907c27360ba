// Build tool: turns the detail database's SQL into the template that the payload store packs.
//   make_detail_db SQL_FILE OUT_FILE [LAYOUT_FILE...]
// Each LAYOUT_FILE, named layout_<ID>.xml, becomes the xxreport row of that ID.
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

bool readFile(const char* path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// The ID in a name of the form layout_<ID>.xml, or -1.
int layoutId(const std::filesystem::path& file) {
    const std::string stem = file.stem().string();
    if (file.extension() != ".xml" || !stem.starts_with("layout_") || stem.size() == 7) return -1;
    int id = 0;
    for (const char c : stem.substr(7)) {
        if (c < '0' || c > '9' || id > 9999) return -1;
        id = id * 10 + (c - '0');
    }
    return id;
}

// Inserts the layouts as BLOBs; the message of the first failure, or empty.
std::string insertLayouts(sqlite3* db, const std::vector<const char*>& files) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "insert into xxreport(ID, rpt) values(?1, ?2)", -1, &stmt, nullptr) != SQLITE_OK)
        return sqlite3_errmsg(db);
    std::string error;
    for (const char* file : files) {
        const int id = layoutId(file);
        std::string bytes;
        if (id < 0)
            error = std::string(file) + ": not named layout_<ID>.xml";
        else if (!readFile(file, bytes))
            error = std::string("cannot read ") + file;
        if (!error.empty()) break;
        sqlite3_reset(stmt);
        sqlite3_bind_int(stmt, 1, id);
        sqlite3_bind_blob(stmt, 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(stmt) != SQLITE_DONE) {
            error = std::string(file) + ": " + sqlite3_errmsg(db);
            break;
        }
    }
    sqlite3_finalize(stmt);
    return error;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: make_detail_db SQL_FILE OUT_FILE [LAYOUT_FILE...]\n", stderr);
        return 2;
    }
    const std::vector<const char*> layouts(argv + 3, argv + argc);
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "make_detail_db: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string sql((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    // Written beside the target and renamed, so that a failed run never leaves a half-made template.
    // The names stay as the command line gives them: SQLite takes a name as its bytes.
    const std::string outName = argv[2];
    const std::string tempName = outName + ".tmp";
    const std::filesystem::path out = outName;
    const std::filesystem::path temp = tempName;
    std::error_code ec;
    std::filesystem::remove(temp, ec);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(tempName.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "make_detail_db: %s: %s\n", tempName.c_str(), db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return 1;
    }
    char* message = nullptr;
    const std::string script = "PRAGMA page_size=4096; PRAGMA journal_mode=DELETE; BEGIN;\n" + sql;
    int rc = sqlite3_exec(db, script.c_str(), nullptr, nullptr, &message);
    std::string layoutError;
    if (rc == SQLITE_OK) {
        layoutError = insertLayouts(db, layouts);
        if (layoutError.empty()) rc = sqlite3_exec(db, "COMMIT; VACUUM;", nullptr, nullptr, &message);
    }
    if (rc != SQLITE_OK || !layoutError.empty()) {
        if (layoutError.empty())
            std::fprintf(stderr, "make_detail_db: %s: %s\n", argv[1], message ? message : sqlite3_errstr(rc));
        else
            std::fprintf(stderr, "make_detail_db: %s\n", layoutError.c_str());
        sqlite3_free(message);
        sqlite3_close(db);
        std::filesystem::remove(temp, ec);
        return 1;
    }
    if (sqlite3_close(db) != SQLITE_OK) {
        std::fprintf(stderr, "make_detail_db: cannot close %s\n", tempName.c_str());
        return 1;
    }
    std::filesystem::rename(temp, out, ec);
    if (ec) {
        std::fprintf(stderr, "make_detail_db: %s: %s\n", outName.c_str(), ec.message().c_str());
        return 1;
    }
    return 0;
}
