// What every command of qhkj shares: its own --help, status 64 and a usage line for an unknown
// option, no English text from the parser, and --progress that draws only on a terminal.
#include "support/child_programs.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qhkj::test::ProgramRun;
using qhkj::test::TempDir;

// The loops over all commands run from this list, so a new command is covered only once it is
// added here. If it needs more than one input file to run, completeWords needs a branch for it
// too.
const std::vector<std::string> kCommands = {"validate", "check",  "compare",  "analyze",
                                            "report",   "export", "identify", "restore"};

class Conventions : public testing::Test {
protected:
    ProgramRun run(const std::vector<std::string>& args) {
        // The captured streams go to m_output, not m_work; otherwise the checks that m_work is
        // still empty would fail on the capture itself.
        return qhkj::test::runProgram(QHKJ_CLI, args, m_output.path());
    }
    // The words after the command that make a complete run of it, writing into the work folder.
    std::vector<std::string> completeWords(const std::string& command) const {
        const std::string in = QHKJ_SAMPLE_BSX;
        if (command == "compare") return {in, in};
        if (command == "analyze") return {in, "--db", (m_work / "out.sqlite").string()};
        if (command == "report") return {in, "--pdf", (m_work / "out.pdf").string()};
        if (command == "export") return {in, "--xlsx", (m_work / "out.xlsx").string()};
        return {in};
    }
    // Puts the command first and the extra words last: with("compare", {in, in}, {"--help"}) gives
    // compare, in, in, --help. The words are taken by value because they are changed in place.
    static std::vector<std::string> with(std::string command, std::vector<std::string> words,
                                         const std::vector<std::string>& more) {
        words.insert(words.begin(), std::move(command));
        words.insert(words.end(), more.begin(), more.end());
        return words;
    }
    TempDir m_work;
    TempDir m_output;
};

// Splits without keeping the line breaks. "a\nb\n" gives two entries, since a final line break
// opens no further line, while an empty line in the middle is kept as an empty entry; empty text
// gives none.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        result.push_back(text.substr(start, end - start));
        // Needed before the next statement: npos + 1 wraps round to 0 and the loop would start
        // over. The last piece is already stored, as substr cuts an overlong count at the end of
        // the text.
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return result;
}

TEST_F(Conventions, EachCommandHasItsOwnHelp) {
    for (const std::string& command : kCommands)
        for (const std::vector<std::string>& args : {std::vector<std::string>{command, "--help"},
                                                     {command, "-h"},
                                                     with(command, completeWords(command), {"--help"})}) {
            // The third form asks for help after an otherwise complete run, so it also shows that
            // --help wins over doing the work.
            SCOPED_TRACE(args.back() + " " + command);
            const ProgramRun r = run(args);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            // rfind with position 0 can match only at the start, which makes it a "starts with"
            // test. The space after the command keeps a longer name from matching.
            EXPECT_EQ(r.out.rfind("用法: qhkj " + command + " ", 0), 0u) << r.out;
            EXPECT_NE(r.out.find("-h, --help"), std::string::npos) << r.out;
            // Only this command's usage, and none of the parser's English.
            for (const std::string& other : kCommands) {
                if (other != command) {
                    EXPECT_EQ(r.out.find("qhkj " + other + " "), std::string::npos) << other;
                }
            }
            for (const char* english : {"Usage", "OPTIONS", "Options", "Positionals"})
                EXPECT_EQ(r.out.find(english), std::string::npos) << english;
        }
    // Writing nothing, not even for the commands that write files.
    EXPECT_TRUE(fs::is_empty(m_work.path()));
}

TEST_F(Conventions, AnUnknownOptionIsStatus64WithTheUsageLine) {
    struct Case {
        std::string command;
        std::string option;
    };
    std::vector<Case> cases;
    for (const std::string& command : kCommands)
        cases.push_back({command, "--frobnicate"});
    cases.push_back({"validate", "-z"});
    cases.push_back({"report", "--frobnicate=1"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command + " " + c.option);
        // The rest of the command line is complete, so the unknown option is the only thing left
        // to complain about.
        const ProgramRun r = run(with(c.command, completeWords(c.command), {c.option}));
        EXPECT_EQ(r.status, 64);
        EXPECT_EQ(r.out, "");
        const std::vector<std::string> err = lines(r.err);
        // An ASSERT, because err[0] and err[1] are read next; a failure here ends the whole test,
        // including the remaining cases.
        ASSERT_EQ(err.size(), 2u) << r.err;
        // The option is echoed as typed, so "--frobnicate=1" must appear together with its value.
        EXPECT_EQ(err[0], "qhkj " + c.command + ": 未知的选项“" + c.option + "”");
        EXPECT_EQ(err[1].rfind("用法: qhkj " + c.command, 0), 0u) << err[1];
    }
    EXPECT_TRUE(fs::is_empty(m_work.path()));
}

// The parser finds these itself; the user still sees only the command's usage line.
TEST_F(Conventions, ParserErrorsShowOnlyTheUsageLine) {
    const std::string in = QHKJ_SAMPLE_BSX;
    const std::string pdf = (m_work / "out.pdf").string();
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // Covers an option without its value, an option given twice, a bad value for a flag, one input
    // too many and no input at all. These end with status 2, unlike the 64 of an unknown option.
    const Case cases[] = {
        {{"analyze", in, "--db"}, 2},
        {{"analyze", in, "--db", "a.sqlite", "--db", "b.sqlite"}, 2},
        {{"report", in, "--pdf", pdf, "--items", "1", "--items", "2"}, 2},
        {{"report", in, "--pdf", pdf, "--specialty", "01", "--specialty", "02"}, 2},
        {{"export", in, "--xlsx"}, 2},
        {{"compare", in, in, "--same-share"}, 2},
        {{"validate", "--json=maybe", in}, 2},
        {{"identify", in, in}, 2},
        {{"restore"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        const ProgramRun r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        // One line only: an unknown option gets a line of explanation before the usage, these
        // errors do not.
        EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
        EXPECT_EQ(r.err.rfind("用法: qhkj " + c.args.front(), 0), 0u) << r.err;
    }
    EXPECT_TRUE(fs::is_empty(m_work.path()));
}

TEST_F(Conventions, ProgressDrawsNothingWithoutATerminal) {
    // Each element is a string literal, so the loop variable is a std::string made from it; that
    // also makes the comparison with "report" below compare text, not pointers.
    for (const std::string command : {"validate", "check", "compare", "analyze", "report", "export"}) {
        SCOPED_TRACE(command);
        const ProgramRun plain = run(with(command, completeWords(command), {}));
        const ProgramRun progress = run(with(command, completeWords(command), {"--progress"}));
        // Compared with the plain run instead of with 0, so the test does not depend on what
        // status the sample file earns.
        EXPECT_EQ(progress.status, plain.status);
        EXPECT_EQ(progress.out, plain.out);
        // Carriage return and escape are what redrawing a line in place needs; finding neither
        // shows that no bar was drawn.
        EXPECT_EQ(progress.err.find_first_of("\r\033"), std::string::npos) << progress.err;
        // The report's page lines are a log of the export, written wherever standard error goes.
        if (command != "report") {
            EXPECT_EQ(progress.err, plain.err);
        }
    }
}

// On a terminal (script(1) gives the program one) the bar is drawn, and cleared again.
TEST_F(Conventions, ProgressDrawsABarOnATerminal) {
    const std::string in = QHKJ_SAMPLE_BSX;
    struct Case {
        std::vector<std::string> args;
        std::string step; // a part of the drawn line
    };
    const Case cases[] = {
        {{"validate", in, in, "--progress"}, "1/2"},
        {{"check", "--progress", in, in}, "1/2"},
        {{"compare", "--progress", in, in}, "/2"},
        {{"export", in, "--xlsx", (m_work / "t.xlsx").string(), "--with-check", "--progress"}, "2/3"},
        {{"analyze", in, "--db", (m_work / "t.sqlite").string(), "--progress"}, "总体进度"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        // script takes the command as one string for a shell, so each word is put in single quotes
        // to keep paths with spaces whole. A word that itself contains a single quote would break
        // this.
        std::string line = std::string("'") + QHKJ_CLI + "'";
        for (const std::string& word : c.args)
            line += " '" + word + "'";
        // With -e script returns the program's own exit status, and the typescript goes to
        // /dev/null. Both streams of the program end up on the one terminal, so the bar is looked
        // for in r.out, not r.err.
        const ProgramRun r = qhkj::test::runProgram("/usr/bin/script", {"-qec", line, "/dev/null"}, m_output.path());
        EXPECT_LE(r.status, 1) << r.out;
        // Back to the start of the line, then erase to its end: the sequence that clears the bar.
        EXPECT_NE(r.out.find("\r\033[K"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("#"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.step), std::string::npos) << r.out;
    }
}

} // namespace
