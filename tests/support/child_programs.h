#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qhkj::test {

// The body of a "#!" script (for writeScript or a stub payload) that appends a line to `log` when it
// starts, "TAG|$#|$1" or "$#|$1" without a tag, then runs until the test writes `release`. Lets a
// test act while a started program is still running, without guessing how long it runs. It also
// ends once the folder of `release` is gone.
std::string heldProgram(const std::filesystem::path& log, const std::filesystem::path& release,
                        const std::string& tag = {});

// A file that lets go only the held runs whose first argument is `argument` ("" for none), so that two
// runs of one program can end one after the other; `release` itself lets go every run.
std::filesystem::path releaseRunWith(const std::filesystem::path& release, const std::string& argument);

struct ProgramRun {
    int status = -1; // exit status; -1 when it could not start or did not exit normally
    std::string out;
    std::string err;
};

// Runs `program` with `args` (in the folder `cwd` when given) and waits for it; its standard output and
// error are kept in files of `outputDir` and answered. A non-empty `environment` ("NAME=value" entries)
// replaces the test's own.
ProgramRun runProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::filesystem::path& outputDir, const std::filesystem::path& cwd = {},
                      const std::vector<std::string>& environment = {});

} // namespace qhkj::test
