// Build tool: packs files into a zip archive (how the standard document, a Word file, is assembled
// from its XML parts).
//   pack_zip OUT_FILE ROOT_FOLDER PART...
// Each PART is a '/'-separated path below ROOT_FOLDER and becomes the entry of that name, in the
// order given (a Word document lists "[Content_Types].xml" first).
#include "zip_package.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: pack_zip OUT_FILE ROOT_FOLDER PART...\n", stderr);
        return 2;
    }
    const fs::path out = argv[1];
    const fs::path root = argv[2];
    std::vector<qhkj::tools::ZipEntry> entries;
    for (int i = 3; i < argc; ++i) {
        std::ifstream in(root / argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "pack_zip: cannot read %s\n", (root / argv[i]).c_str());
            return 1;
        }
        entries.push_back({argv[i], std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
    }
    // Written beside the target and renamed, so that a failed run never leaves half an archive.
    const fs::path temp = out.string() + ".tmp";
    try {
        qhkj::tools::writeZip(temp, entries);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pack_zip: %s\n", e.what());
        fs::remove(temp);
        return 1;
    }
    std::error_code ec;
    fs::rename(temp, out, ec);
    if (ec) {
        std::fprintf(stderr, "pack_zip: cannot rename %s: %s\n", temp.c_str(), ec.message().c_str());
        return 1;
    }
    return 0;
}
