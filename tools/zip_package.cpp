/*
 * Writes and reads zip archives through libzip. writeZip checks the names, registers the entries
 * as sources and lets zip_close do the actual writing; readZip opens an archive held in memory and
 * returns every entry with its data. Failures are thrown as exceptions, and the archive handle is
 * released on those paths too. In both directions libzip works on the caller's memory without
 * copying it, so that memory must stay unchanged until the archive is closed.
 */
#include "zip_package.h"

#include <zip.h>

#include <memory>
#include <set>
#include <stdexcept>

namespace qhkj::tools {

namespace {

// 1980-01-01 00:00 local time is the earliest a zip time can say: any fixed time keeps rebuilds equal.
constexpr time_t kFixedTime = 315532800 + 12 * 3600;

// Returns a copy, because libzip's text belongs to the archive and is gone once that is discarded.
std::string errorText(zip_t* archive) {
    return zip_strerror(archive);
}

} // namespace

void writeZip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries) {
    // Names are checked before the archive is opened, so a bad list leaves an existing file
    // untouched.
    std::set<std::string> names;
    for (const ZipEntry& entry : entries)
        if (entry.name.empty() || !names.insert(entry.name).second)
            throw std::invalid_argument("empty or duplicate entry name \"" + entry.name + "\"");
    int error = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("cannot create " + file.string());
    try {
        for (const ZipEntry& entry : entries) {
            zip_source_t* source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
            if (!source) throw std::runtime_error(errorText(archive));
            const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
            if (index < 0) {
                // The archive takes over the source only when adding succeeds; after a failure it
                // still has to be freed here.
                zip_source_free(source);
                throw std::runtime_error(errorText(archive));
            }
            const auto at = static_cast<zip_uint64_t>(index);
            if (zip_set_file_compression(archive, at, ZIP_CM_DEFLATE, 9) < 0 ||
                zip_file_set_mtime(archive, at, kFixedTime, 0) < 0)
                throw std::runtime_error(errorText(archive));
        }
        // The data is read from `entries` while the archive is written, here.
        if (zip_close(archive) < 0) throw std::runtime_error(errorText(archive));
    } catch (...) {
        // A failed zip_close leaves the archive open, so it is discarded here like after any other
        // error. A successful one has already freed it, and nothing after it can throw.
        zip_discard(archive);
        throw;
    }
}

std::vector<ZipEntry> readZip(const std::string& bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) throw std::runtime_error(zip_error_strerror(&error));
    zip_t* archive = zip_open_from_source(source, ZIP_CHECKCONS | ZIP_RDONLY, &error);
    if (!archive) {
        // Opening takes over the source only on success, so it is freed here, and the error text
        // is copied before zip_error_fini releases it.
        zip_source_free(source);
        const std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw std::runtime_error(text);
    }
    // Declared before the entry handles in the loop, so each of them is closed before the archive
    // is discarded.
    const std::unique_ptr<zip_t, decltype(&zip_discard)> owner(archive, &zip_discard);
    std::vector<ZipEntry> entries;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto at = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        if (zip_stat_index(archive, at, 0, &stat) < 0) throw std::runtime_error(errorText(archive));
        const std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(zip_fopen_index(archive, at, 0), &zip_fclose);
        if (!file) throw std::runtime_error(errorText(archive));
        std::string data(static_cast<std::size_t>(stat.size), '\0');
        // Reading to the end makes libzip compare the CRC-32.
        const zip_int64_t read = zip_fread(file.get(), data.data(), stat.size);
        // One more byte is asked for after the stated size. It must return 0: for an entry of 5
        // bytes the reads give 5, then 0. A longer entry gives 1 and a wrong checksum gives -1,
        // and both are refused.
        char extra;
        if (read != static_cast<zip_int64_t>(stat.size) || zip_fread(file.get(), &extra, 1) != 0)
            throw std::runtime_error(std::string("cannot read ") + stat.name + ": " + zip_file_strerror(file.get()));
        entries.push_back({stat.name, std::move(data)});
    }
    return entries;
}

} // namespace qhkj::tools
