// The Windows platform against the real system (or Wine): registry hives, kernel objects, the
// process snapshot and the shell. The program also serves as its own child process:
//
//   win32_platform_test --exit CODE                   ends with CODE
//   win32_platform_test --echo FILE ARGS...           writes its folder and ARGS, a line each, to FILE
//   win32_platform_test --hold-mutex NAME READY_FILE  holds the mutex; READY_FILE gets "held"/"existed"

#include "platform/gbk_text.h"
#include "platform/platform.h"
#include "platform/system_error_text.h"
#include "platform/this_process.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_registry.h"
#include "support/temp_dir.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

namespace fs = std::filesystem;
using namespace qhkj::platform;
using namespace std::chrono_literals;

namespace {

// Path of this executable, set in main before the tests run. Tests start it again as their child
// process.
fs::path g_self;

// Returns the file's raw bytes, or an empty string when it cannot be opened, so a test may poll
// for a file that does not exist yet.
std::string contentOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A safety net for other processes, not a timing check: a started program can take many seconds
// under wine on a busy machine.
template <class Condition> bool waitUntil(Condition condition) {
    // 3000 rounds of 20 ms give up after about a minute.
    for (int i = 0; i < 3000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(20ms);
    }
    // One more look, for a condition that came true during the last sleep.
    return condition();
}

class Win32PlatformTest : public ::testing::Test {
protected:
    qhkj::test::TempDir m_scratch;
    // Refers to the path held by m_scratch, so it must be declared after it.
    const fs::path& m_dir = m_scratch.path();
    std::unique_ptr<Platform> m_platform = makeNativePlatform();
};

TEST_F(Win32PlatformTest, TheUsersHiveKeepsWhatWasWrittenInThirtyTwoBitView) {
    // The process id keeps test runs going on at the same time out of each other's keys.
    const std::string key = "Software\\qhkj-test-" + std::to_string(::GetCurrentProcessId());
    Registry& registry = m_platform->registry();
    registry.createKey(RegRoot::CurrentUser, key + "\\子项");
    registry.writeString(RegRoot::CurrentUser, key + "\\子项", "名称", "造价");
    // This value needs 33 bits, one more than a REG_DWORD holds, which is why REG_QWORD is
    // expected below.
    registry.writeInteger(RegRoot::CurrentUser, key, "Big", 0x123456789LL);

    // Seen by the system's own functions too, with the types a 32-bit program would use.
    wchar_t text[64] = {};
    // RegGetValueW counts in bytes, not characters: 64 characters of 2 bytes make 128.
    DWORD size = sizeof text;
    ASSERT_EQ(::RegGetValueW(HKEY_CURRENT_USER, win32::widen(key + "\\子项").c_str(), L"名称", RRF_RT_REG_SZ, nullptr,
                             text, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(win32::narrow(text), "造价");
    DWORD type = 0;
    // Without a data buffer the call only reports the type of the value.
    ASSERT_EQ(::RegGetValueW(HKEY_CURRENT_USER, win32::widen(key).c_str(), L"Big", RRF_RT_ANY, &type, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_QWORD));

    // The key still has a subkey here, so the whole tree has to go.
    registry.deleteKey(RegRoot::CurrentUser, key);
    EXPECT_FALSE(registry.keyExists(RegRoot::CurrentUser, key));
}

TEST_F(Win32PlatformTest, APrivatePlatformLeavesNothingInTheRegistry) {
    std::string base;
    {
        // The block limits the life of the private platform. While it lives, its machine-wide key
        // must not show in the real registry, and its storage shows up under the user's Private
        // key.
        const auto sandbox = makePlatformInside(m_dir);
        sandbox->registry().createKey(RegRoot::LocalMachine, "SOFTWARE\\Probe");
        EXPECT_FALSE(m_platform->registry().keyExists(RegRoot::LocalMachine, "SOFTWARE\\Probe"));
        EXPECT_FALSE(m_platform->registry().subKeyNames(RegRoot::CurrentUser, "Software\\qhkj\\Private").empty());
    }
    // This key is shared by the user's programs, so the check needs a moment when no other private
    // platform is alive.
    EXPECT_TRUE(m_platform->registry().subKeyNames(RegRoot::CurrentUser, "Software\\qhkj\\Private").empty());
}

TEST_F(Win32PlatformTest, AMutexIsSharedWithAnotherProcessUntilItEnds) {
    const std::string name = "QHKJ-Win32-" + std::to_string(::GetCurrentProcessId());
    const fs::path ready = m_dir / "ready";
    auto holder = m_platform->shellExecute(
        {"open", g_self.string(), {"--hold-mutex", name, ready.string()}, ShowWindow::Hidden, {}});
    ASSERT_NE(holder, nullptr);
    ASSERT_TRUE(waitUntil([&] { return contentOf(ready) == "held"; })) << contentOf(ready);
    // Has to happen within the 1.5 seconds for which the child keeps the mutex after reporting
    // "held". Our own object lasts only for this statement, so it does not keep the name alive.
    EXPECT_TRUE(m_platform->createNamedMutex(name)->alreadyExisted());
    EXPECT_EQ(holder->wait(), 0);
    // Windows removes a named mutex with its last handle, so after the child's end the name is new
    // again.
    EXPECT_FALSE(m_platform->createNamedMutex(name)->alreadyExisted());
}

TEST_F(Win32PlatformTest, TheShellStartsAProgramWithItsArgumentsFolderAndExitCode) {
    auto child = m_platform->shellExecute({"open", g_self.string(), {"--exit", "7"}, ShowWindow::Hidden, {}});
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->wait(), 7);
    EXPECT_TRUE(child->hasFinished());

    const fs::path out = m_dir / "echo.txt";
    // Each of these trips up simple joining: a space splits an argument, an empty one disappears,
    // a quote ends the quoting, and a backslash at the end can escape the closing quote.
    const std::vector<std::string> arguments = {"plain", "with space", "", "quote\"inside", "trailing\\", "中文"};
    std::vector<std::string> request = {"--echo", out.string()};
    request.insert(request.end(), arguments.begin(), arguments.end());
    child = m_platform->shellExecute({"open", g_self.string(), request, ShowWindow::Minimized, m_dir});
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->wait(), 0);
    // The child writes its current folder first and then one line per argument, so the empty
    // argument shows as a blank line.
    std::string expected = fs::canonical(m_dir).string() + "\n";
    for (const std::string& argument : arguments)
        expected += argument + "\n";
    EXPECT_EQ(contentOf(out), expected);

    EXPECT_EQ(m_platform->shellExecute({"open", (m_dir / "missing.exe").string(), {}, ShowWindow::Normal, {}}),
              nullptr);
}

TEST_F(Win32PlatformTest, TheSnapshotFindsAStartedProgramUntilItEnds) {
    // A copy of this program under a name of its own, so that only the started one can match.
    const std::string image = "qhkj-started-" + std::to_string(::GetCurrentProcessId()) + ".exe";
    fs::copy_file(g_self, m_dir / image);
    const fs::path ready = m_dir / "ready";
    std::string upper = image;
    // toupper takes only values of unsigned char and EOF; without the cast, a byte above 0x7F
    // could arrive as a negative number.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_FALSE(m_platform->isProcessRunning(image));
    auto child = m_platform->shellExecute(
        {"open", (m_dir / image).string(), {"--hold-mutex", image, ready.string()}, ShowWindow::Hidden, {}});
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(waitUntil([&] { return contentOf(ready) == "held"; }));
    EXPECT_TRUE(m_platform->isProcessRunning(upper));
    EXPECT_EQ(child->wait(), 0);
    // Polled, because the process may stay in the snapshot for a moment after wait has returned.
    EXPECT_TRUE(waitUntil([&] { return !m_platform->isProcessRunning(image); }));
}

TEST_F(Win32PlatformTest, OurOwnImageIsRunningWhateverTheCase) {
    std::string image = g_self.filename().string();
    EXPECT_TRUE(m_platform->isProcessRunning(image));
    for (char& c : image)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(m_platform->isProcessRunning(image));
    EXPECT_FALSE(m_platform->isProcessRunning("qhkj-no-such-program.exe"));
}

TEST_F(Win32PlatformTest, TheSystemFoldersExist) {
    for (const fs::path& dir : {m_platform->windowsDir(), m_platform->systemDir(), m_platform->programFilesDir(),
                                m_platform->desktopDir(), m_platform->programDir()}) {
        SCOPED_TRACE(dir.string());
        EXPECT_TRUE(fs::is_directory(dir));
        // A trailing separator would also leave filename() empty, and the check of the system
        // folder below depends on it.
        EXPECT_NE(dir.native().back(), L'\\');
    }
    // Wine spells it "syswow64": file names compare without regard to case.
    std::string system = m_platform->systemDir().filename().string();
    for (char& c : system)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // On 64-bit Windows syswow64 holds the 32-bit system files, so the answer is the folder a
    // 32-bit program would be using.
    EXPECT_EQ(system, m_platform->isWin64() ? "syswow64" : "system32");
    EXPECT_TRUE(m_platform->isWin64()); // a 64-bit build runs on a 64-bit system only
}

TEST(WideTextTest, CodePage936RoundTrips) {
    const std::string gbk = "\xD4\xEC\xBC\xDB"; // 造价
    EXPECT_EQ(win32::fromCodePage(gbk, kCodePageGbk), "造价");
    EXPECT_EQ(win32::toCodePage("造价", kCodePageGbk), gbk);
    EXPECT_EQ(win32::narrow(win32::widen("路径 ✓")), "路径 ✓");
}

// A document in `encoding` whose element holds `bytes` reads as `text` and is written back as `bytes`.
void expectXmlRoundTrip(const char* encoding, const std::string& bytes, const char* text) {
    // The checks below are shared by several calls, so a failure needs the encoding and text to
    // tell which one it was.
    SCOPED_TRACE(std::string(encoding) + " " + text);
    // Must come before parsing. It runs again for each round trip, so repeated registration has to
    // work.
    registerGbkXmlEncodings();
    const std::string xml =
        std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>\n<a>" + bytes + "</a>\n";
    // No encoding is passed in, which leaves the parser to follow the one in the XML declaration.
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, XML_PARSE_NONET);
    // A failed assertion leaves only this helper; the calling test goes on with its next line.
    ASSERT_NE(doc, nullptr);
    xmlChar* content = xmlNodeGetContent(xmlDocGetRootElement(doc));
    // libxml2 keeps text as UTF-8 in memory whatever the document's encoding, so it compares
    // directly with the literal.
    EXPECT_STREQ(reinterpret_cast<const char*>(content), text);
    xmlFree(content);
    xmlChar* written = nullptr;
    int length = 0;
    xmlDocDumpMemoryEnc(doc, &written, &length, encoding);
    // libxml2 writes a character its encoder cannot express as a numeric reference, so finding the
    // original bytes shows that the encoder handled them all. A search is enough, since the
    // declaration is written anew.
    EXPECT_NE(std::string(reinterpret_cast<const char*>(written), static_cast<std::size_t>(length)).find(bytes),
              std::string::npos);
    xmlFree(written);
    xmlFreeDoc(doc);
}

TEST(XmlEncodingTest, ChineseDocumentsGoThroughCodePage936) {
    expectXmlRoundTrip("GBK", "\xd4\xcb\xd0\xd0 \x80", "运行 €");
    expectXmlRoundTrip("GB2312", "\xb9\xa4\xb3\xcc", "工程");
    expectXmlRoundTrip("GB18030", "\xd4\xcb\xd0\xd0", "运行");
}

TEST(XmlEncodingTest, Gb18030KeepsTheCharactersGbkLacks) {
    if (!::IsValidCodePage(54936)) GTEST_SKIP() << "no code page 54936 here (wine): GB18030 is read as the GBK in it";
    // 运 takes two bytes and each of the other two characters four. A second byte from 0x30 to
    // 0x39, here 0x39 and 0x32, marks the four-byte form.
    expectXmlRoundTrip("GB18030", "\xd4\xcb\x81\x39\xee\x39\x95\x32\x82\x36", "运㐀𠀀");
}

TEST_F(Win32PlatformTest, TheConsoleCodePageAndLocaleAreTheSystems) {
    const std::uint32_t earlier = m_platform->consoleOutputCodePage();
    m_platform->setConsoleOutputCodePage(kCodePageGbk);
    // Without a console there is nothing to set; with one the system reports what it took.
    if (::GetConsoleWindow() != nullptr) {
        EXPECT_EQ(m_platform->consoleOutputCodePage(), kCodePageGbk);
    }
    // The code page belongs to the console, which may be shared and can outlive this program, so
    // the earlier one is put back.
    m_platform->setConsoleOutputCodePage(earlier);
    m_platform->setThreadLocale(kLocaleChinesePrc);
    EXPECT_EQ(::GetThreadLocale(), kLocaleChinesePrc);
}

TEST_F(Win32PlatformTest, AFileGoesToTheRecycleBin) {
    const fs::path file = m_dir / fs::path(u8"废弃.txt");
    // The temporary stream closes at the end of this statement, so no open handle of ours is in
    // the way of the move.
    std::ofstream(file) << "x";
    EXPECT_TRUE(m_platform->moveToTrash(file));
    EXPECT_FALSE(fs::exists(file));
    // The file is gone by now, and a second attempt must report that nothing was moved.
    EXPECT_FALSE(m_platform->moveToTrash(file));
}

TEST_F(Win32PlatformTest, PrintersAndUsbDrivesAnswerWithoutTheServices) {
    // Wine has no spooler to list or set printers and no removable drives: only that asking is
    // harmless, and that a failed setting is reported, can be seen there.
    (void)m_platform->printers().printerNames();
    (void)m_platform->printers().defaultPrinterDevice();
    EXPECT_THROW(m_platform->printers().setDefaultPrinterDevice("qhkj-no-such-printer,winspool,Ne00:"),
                 std::system_error);
    m_platform->printers().broadcastSettingChange("windows");
    auto eject = m_platform->ejectUsbDrives();
    ASSERT_NE(eject, nullptr);
    EXPECT_EQ(eject->wait(), 0); // no drive on the USB bus: nothing refused
}

TEST(QuoteArgumentsTest, GivesTheArgumentsBackThroughCommandLineToArgv) {
    // Backslashes count as escapes only in front of a quote. The argument with two of them before
    // a quote therefore needs five there: each of the two doubled, and one more for the quote.
    const std::vector<std::string> cases[] = {
        {"a"}, {"a b", "c"}, {""}, {"x\"y"}, {"end\\"}, {"two\\\\\"q"}, {"tab\there", "中文 名"},
    };
    for (const auto& arguments : cases) {
        const std::wstring line = L"prog " + win32::quoteArguments(arguments);
        int count = 0;
        // The array and its strings come in one block, which a single LocalFree releases.
        LPWSTR* parsed = ::CommandLineToArgvW(line.c_str(), &count);
        ASSERT_NE(parsed, nullptr);
        std::vector<std::string> back;
        for (int i = 1; i < count; ++i)
            back.push_back(win32::narrow(parsed[i]));
        ::LocalFree(parsed);
        EXPECT_EQ(back, arguments) << win32::narrow(line);
    }
}

TEST(WindowsErrorTextTest, CommonSystemCodesHaveChinesePhrases) {
    struct Case {
        DWORD code;
        const char* phrase;
    };
    const Case cases[] = {
        {ERROR_FILE_NOT_FOUND, "文件或文件夹不存在"},
        {ERROR_PATH_NOT_FOUND, "文件或文件夹不存在"},
        {ERROR_ACCESS_DENIED, "没有访问权限"},
        {ERROR_SHARING_VIOLATION, "文件正被占用"},
        {ERROR_DISK_FULL, "磁盘空间不足"},
        {ERROR_ALREADY_EXISTS, "文件已经存在"},
        {ERROR_DIR_NOT_EMPTY, "文件夹不是空的"},
        {ERROR_INVALID_PRINTER_NAME, "打印机不存在"},
    };
    // The category decides how a number is read: 5 is "access denied" as a Windows code, but EIO
    // as an errno value.
    for (const Case& c : cases)
        EXPECT_EQ(errorPhrase(std::error_code(static_cast<int>(c.code), std::system_category())), c.phrase) << c.code;
    // Others keep the number and the system's own words.
    const std::string other = errorPhrase(std::error_code(ERROR_INVALID_FUNCTION, std::system_category()));
    // ERROR_INVALID_FUNCTION is 1. Only the beginning is compared, because the system's own words
    // depend on its language.
    EXPECT_TRUE(other.starts_with("系统错误 1（")) << other;
}

TEST(WindowsErrorTextTest, FileNamesInFileErrorsStayChinese) {
    const fs::path missing = fs::temp_directory_path() / fs::path(u8"不存在的文件夹") / "x.txt";
    try {
        (void)fs::file_size(missing);
        // Reached only if file_size did not throw; without it the test would pass without having
        // checked any text.
        ADD_FAILURE() << "no error";
    } catch (const fs::filesystem_error& error) {
        const std::string text = describeError(error);
        EXPECT_NE(text.find("不存在的文件夹"), std::string::npos) << text;
    }
}

// Does the one task named by args[0] and returns the exit code, 2 for an unknown option. The list
// must not be empty, which main makes sure of. at() throws on a missing argument instead of
// reading past the end.
int childMain(const std::vector<std::string>& args) {
    if (args[0] == "--exit") return std::atoi(args.at(1).c_str());
    if (args[0] == "--echo") {
        // Binary mode keeps each line end a single "\n", as the expected text in the test has it.
        std::ofstream out(fs::path(win32::widen(args.at(1))), std::ios::binary);
        out << fs::current_path().string() << "\n";
        for (std::size_t i = 2; i < args.size(); ++i)
            out << args[i] << "\n";
        return 0;
    }
    if (args[0] == "--hold-mutex") {
        const auto platform = makeNativePlatform();
        // The variable holds the mutex until the return, so the name exists during the whole sleep
        // below.
        const auto mutex = platform->createNamedMutex(args.at(1));
        const fs::path ready = win32::widen(args.at(2));
        // The report is written under another name and then renamed, so a polling parent finds
        // either no file or the complete word, not half of it.
        const fs::path partial = ready.native() + L".part";
        // The temporary stream is closed at the end of this statement, before the rename.
        std::ofstream(partial) << (mutex->alreadyExisted() ? "existed" : "held");
        fs::rename(partial, ready);
        // The time the parent has, once it sees the ready file, to find the mutex taken and the
        // process in the snapshot.
        std::this_thread::sleep_for(1500ms);
        return 0;
    }
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = commandLineArguments(argc, argv);
    // Options starting with --gtest belong to the test framework; any other option with two dashes
    // makes this a child process. It returns before the tests start, so a child does not run them
    // again.
    if (!args.empty() && args[0].starts_with("--") && !args[0].starts_with("--gtest")) return childMain(args);

    wchar_t self[MAX_PATH];
    // The function returns the number of characters it wrote, which becomes the length of the
    // string.
    g_self = fs::path(std::wstring(self, ::GetModuleFileNameW(nullptr, self, MAX_PATH)));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
