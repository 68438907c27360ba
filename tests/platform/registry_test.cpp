/*
 * Exercises a registry kept in an SQLite file: first the rules for keys and values, then the store
 * file under failure, contention and foreign content. The basic tests share a fixture that opens a
 * fresh store in a temporary folder. Later fixtures start the helper registry_writer on the same
 * file to play another process, and marker files in that folder order the steps between the two.
 * Plain SQLite calls bring a file into a state a test needs, and results are read back through the
 * class, through the helper or as raw file bytes.
 */
#include "platform/posix/posix_platform.h"
#include "platform/posix/sqlite_registry.h"
#include "support/child_programs.h"
#include "support/temp_dir.h"
#include "support/test_child.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <variant>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace qhkj::platform;
using qhkj::test::ProgramRun;
using qhkj::test::ScopedEnv;
using qhkj::test::TempDir;
using qhkj::test::TestChild;
using Names = std::vector<std::string>;
using Values = std::map<std::string, std::string>;
using namespace std::chrono_literals;

namespace {

// The tests that loop over the roots cover just the ones listed here, so a new root has to be
// added by hand.
constexpr RegRoot kRoots[] = {RegRoot::LocalMachine, RegRoot::CurrentUser, RegRoot::ClassesRoot};

class RegistryTest : public ::testing::Test {
protected:
    // Must stay ahead of m_registry, whose initializer takes its path from it; the reverse order
    // of destruction also closes the store before the folder goes.
    TempDir m_dir;
    SqliteRegistry m_registry{m_dir / "registry.db"};
};

// Runs fn and answers the RegistryError message it raised; fails the test when it raised none.
template <class Fn> std::string registryErrorOf(Fn&& fn) {
    try {
        fn();
    } catch (const RegistryError& error) {
        return error.what();
    }
    ADD_FAILURE() << "no RegistryError raised";
    // ADD_FAILURE does not stop the test, so the caller goes on with an empty message and its
    // searches for expected text fail too. Exceptions of other types are not caught here.
    return {};
}

TEST(RegRootNameTest, SpellsRootsAsTheSystemDoes) {
    EXPECT_STREQ(regRootName(RegRoot::LocalMachine), "HKEY_LOCAL_MACHINE");
    EXPECT_STREQ(regRootName(RegRoot::CurrentUser), "HKEY_CURRENT_USER");
    EXPECT_STREQ(regRootName(RegRoot::ClassesRoot), "HKEY_CLASSES_ROOT");
}

TEST_F(RegistryTest, RootKeysAlwaysExistAndCannotBeDeleted) {
    for (RegRoot root : kRoots) {
        SCOPED_TRACE(regRootName(root));
        EXPECT_TRUE(m_registry.keyExists(root, ""));
        EXPECT_TRUE(m_registry.keyExists(root, "\\"));
        EXPECT_EQ(m_registry.subKeyNames(root, ""), Names{});
        // All three spellings contain separators at most and no name, so they mean the root
        // itself. The refusal has to name that root.
        for (const char* spelling : {"", "\\", "\\\\"}) {
            const std::string message = registryErrorOf([&] { m_registry.deleteKey(root, spelling); });
            EXPECT_NE(message.find(regRootName(root)), std::string::npos) << message;
        }
        EXPECT_TRUE(m_registry.keyExists(root, ""));
    }
}

TEST_F(RegistryTest, CreatingAKeyCreatesItsParents) {
    m_registry.createKey(RegRoot::LocalMachine, "SOFTWARE\\Vendor\\App");

    EXPECT_TRUE(m_registry.keyExists(RegRoot::LocalMachine, "SOFTWARE"));
    EXPECT_TRUE(m_registry.keyExists(RegRoot::LocalMachine, "SOFTWARE\\Vendor"));
    EXPECT_TRUE(m_registry.keyExists(RegRoot::LocalMachine, "SOFTWARE\\Vendor\\App"));
    EXPECT_FALSE(m_registry.keyExists(RegRoot::LocalMachine, "SOFTWARE\\Vendor\\Other"));
    // Only direct children are listed: Vendor and App exist below SOFTWARE by now but do not
    // appear at the root.
    EXPECT_EQ(m_registry.subKeyNames(RegRoot::LocalMachine, ""), Names{"SOFTWARE"});
    EXPECT_EQ(m_registry.subKeyNames(RegRoot::LocalMachine, "SOFTWARE\\Vendor"), Names{"App"});
    EXPECT_EQ(m_registry.subKeyNames(RegRoot::LocalMachine, "SOFTWARE\\Vendor\\App"), Names{});
}

TEST_F(RegistryTest, SeparatorsAtTheEndsAndDoubledOnesAreIgnored) {
    m_registry.createKey(RegRoot::CurrentUser, "\\\\Software\\\\Vendor\\");
    for (const char* spelling : {"Software\\Vendor", "\\Software\\Vendor", "Software\\Vendor\\", "Software\\\\Vendor",
                                 "\\\\Software\\Vendor\\\\"}) {
        SCOPED_TRACE(spelling);
        EXPECT_TRUE(m_registry.keyExists(RegRoot::CurrentUser, spelling));
        // Every spelling writes the same value name. Had one of them led to a key of its own, the
        // listings below would show an extra key or the count of 1 would not hold.
        m_registry.writeString(RegRoot::CurrentUser, spelling, "Path", spelling);
    }
    EXPECT_EQ(m_registry.subKeyNames(RegRoot::CurrentUser, ""), Names{"Software"});
    EXPECT_EQ(m_registry.subKeyNames(RegRoot::CurrentUser, "Software"), Names{"Vendor"});
    EXPECT_EQ(m_registry.valueCount(RegRoot::CurrentUser, "Software\\Vendor"), 1u);
}

TEST_F(RegistryTest, KeyNamesIgnoreCaseAndKeepTheirFirstSpelling) {
    m_registry.createKey(RegRoot::LocalMachine, "Software\\MyApp");
    m_registry.createKey(RegRoot::LocalMachine, "SOFTWARE\\MYAPP\\Sub");
    m_registry.createKey(RegRoot::LocalMachine, "software\\Other");

    EXPECT_TRUE(m_registry.keyExists(RegRoot::LocalMachine, "sOfTwArE\\myapp\\SUB"));
    // The later calls spelled this parent "SOFTWARE" and "software". One entry proves that they
    // met the existing key, and its spelling is that of the first call.
    EXPECT_EQ(m_registry.subKeyNames(RegRoot::LocalMachine, ""), Names{"Software"});
    // A list with more than one element needs its own parentheses, because the macro would
    // otherwise take the comma in the braces as an argument separator.
    EXPECT_EQ(m_registry.subKeyNames(RegRoot::LocalMachine, "SOFTWARE"), (Names{"MyApp", "Other"}));
    EXPECT_EQ(m_registry.subKeyNames(RegRoot::LocalMachine, "software\\myapp"), Names{"Sub"});
}

TEST_F(RegistryTest, OnlyAsciiLettersAreFolded) {
    m_registry.createKey(RegRoot::CurrentUser, "Ärger");
    // Here the first letter differs in case and is not ASCII, so the names are different. In the
    // next line only "rger" differs, which folds.
    EXPECT_FALSE(m_registry.keyExists(RegRoot::CurrentUser, "äRGER"));
    EXPECT_TRUE(m_registry.keyExists(RegRoot::CurrentUser, "ÄRGER"));
}

TEST_F(RegistryTest, SubKeysAreListedByName) {
    for (const char* name : {"zeta", "Alpha", "mid", "beta"})
        m_registry.createKey(RegRoot::ClassesRoot, std::string("Root\\") + name);
    // The keys were created as zeta, Alpha, mid, beta, so creation order plays no part for keys.
    // Values behave differently: they keep the order in which they were first written.
    EXPECT_EQ(m_registry.subKeyNames(RegRoot::ClassesRoot, "Root"), (Names{"Alpha", "beta", "mid", "zeta"}));
}

TEST_F(RegistryTest, RootsAreKeptApart) {
    m_registry.createKey(RegRoot::LocalMachine, "Shared");
    m_registry.writeString(RegRoot::LocalMachine, "Shared", "Who", "machine");
    EXPECT_FALSE(m_registry.keyExists(RegRoot::CurrentUser, "Shared"));
    EXPECT_FALSE(m_registry.keyExists(RegRoot::ClassesRoot, "Shared"));

    m_registry.createKey(RegRoot::CurrentUser, "Shared");
    m_registry.writeString(RegRoot::CurrentUser, "Shared", "Who", "user");
    // This root has no such key. The call must neither raise an error nor touch the keys of the
    // same name under the other two roots, which the reads below confirm.
    m_registry.deleteKey(RegRoot::ClassesRoot, "Shared");
    EXPECT_EQ(m_registry.readString(RegRoot::LocalMachine, "Shared", "Who"), "machine");
    EXPECT_EQ(m_registry.readString(RegRoot::CurrentUser, "Shared", "Who"), "user");

    m_registry.deleteKey(RegRoot::CurrentUser, "Shared");
    EXPECT_TRUE(m_registry.keyExists(RegRoot::LocalMachine, "Shared"));
}

struct ValueCase {
    const char* name;
    // The alternative held decides which pair of write and read calls the test uses and which type
    // it expects.
    std::variant<std::string, std::int64_t> value;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the parameter in
// its output; without it the parameter would be printed in a generic form.
void PrintTo(const ValueCase& c, std::ostream* out) {
    *out << '"' << c.name << '"';
}

// Adds a parameter to the existing fixture, so these tests get the same fresh store while the
// plain RegistryTest tests stay unparameterized.
class RegistryValueTest : public RegistryTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(RegistryValueTest, ReadsBackWhatWasWritten) {
    const ValueCase& c = GetParam();
    m_registry.createKey(RegRoot::CurrentUser, "Software\\App");
    // get_if answers null when the variant holds the number, which leads to the else branch.
    if (const auto* text = std::get_if<std::string>(&c.value)) {
        m_registry.writeString(RegRoot::CurrentUser, "Software\\App", c.name, *text);
        EXPECT_EQ(m_registry.valueType(RegRoot::CurrentUser, "Software\\App", c.name), RegValueType::String);
        EXPECT_EQ(m_registry.readString(RegRoot::CurrentUser, "Software\\App", c.name), *text);
    } else {
        const std::int64_t number = std::get<std::int64_t>(c.value);
        m_registry.writeInteger(RegRoot::CurrentUser, "Software\\App", c.name, number);
        EXPECT_EQ(m_registry.valueType(RegRoot::CurrentUser, "Software\\App", c.name), RegValueType::Integer);
        EXPECT_EQ(m_registry.readInteger(RegRoot::CurrentUser, "Software\\App", c.name), number);
    }
    EXPECT_TRUE(m_registry.valueExists(RegRoot::CurrentUser, "Software\\App", c.name));
    // Holds for the empty name too: the list then has one element that is an empty string, not
    // zero elements.
    EXPECT_EQ(m_registry.valueNames(RegRoot::CurrentUser, "Software\\App"), Names{c.name});
}

// WithNul passes the length 3 because construction from the literal alone would stop at the NUL
// and keep just "a". Large is 1 << 40, or 1099511627776, which does not fit 32 bits. Test names
// may not be empty, so the case with the empty value name is called Default.
INSTANTIATE_TEST_SUITE_P(Values, RegistryValueTest,
                         ::testing::Values(ValueCase{"Plain", std::string("C:\\Program Files\\App")},
                                           ValueCase{"Empty", std::string()},
                                           ValueCase{"Chinese", std::string("清华 科技")},
                                           ValueCase{"Lines", std::string("line 1\nline 2\r\n")},
                                           ValueCase{"WithNul", std::string("a\0b", 3)},
                                           ValueCase{"", std::string("default value")},
                                           ValueCase{"Zero", std::int64_t{0}}, ValueCase{"Negative", std::int64_t{-1}},
                                           ValueCase{"Large", std::int64_t{1} << 40},
                                           ValueCase{"Min", std::numeric_limits<std::int64_t>::min()},
                                           ValueCase{"Max", std::numeric_limits<std::int64_t>::max()}),
                         [](const auto& info) { return *info.param.name ? std::string(info.param.name) : "Default"; });

TEST_F(RegistryTest, ValueNamesIgnoreCaseAndKeepTheirFirstSpelling) {
    m_registry.createKey(RegRoot::CurrentUser, "App");
    m_registry.writeString(RegRoot::CurrentUser, "App", "InstallPath", "first");
    m_registry.writeString(RegRoot::CurrentUser, "APP", "INSTALLPATH", "second");

    EXPECT_EQ(m_registry.readString(RegRoot::CurrentUser, "app", "installpath"), "second");
    // The second write replaced the data but not the name, so the list still shows the spelling of
    // the first write.
    EXPECT_EQ(m_registry.valueNames(RegRoot::CurrentUser, "App"), Names{"InstallPath"});
}

TEST_F(RegistryTest, TheEmptyNameIsTheDefaultValue) {
    m_registry.createKey(RegRoot::ClassesRoot, ".qhk");
    EXPECT_FALSE(m_registry.valueExists(RegRoot::ClassesRoot, ".qhk", ""));

    m_registry.writeString(RegRoot::ClassesRoot, ".qhk", "", "QhkFile");
    m_registry.writeString(RegRoot::ClassesRoot, ".qhk", "Content Type", "text/plain");

    EXPECT_EQ(m_registry.readString(RegRoot::ClassesRoot, ".qhk", ""), "QhkFile");
    // The default value takes part in the listing like any other, under an empty name and in its
    // place by first write.
    EXPECT_EQ(m_registry.valueNames(RegRoot::ClassesRoot, ".qhk"), (Names{"", "Content Type"}));
    m_registry.deleteValue(RegRoot::ClassesRoot, ".qhk", "");
    EXPECT_FALSE(m_registry.valueExists(RegRoot::ClassesRoot, ".qhk", ""));
    EXPECT_TRUE(m_registry.valueExists(RegRoot::ClassesRoot, ".qhk", "Content Type"));
}

TEST_F(RegistryTest, ValuesAreListedInTheOrderTheyWereFirstWritten) {
    m_registry.createKey(RegRoot::LocalMachine, "K");
    m_registry.writeString(RegRoot::LocalMachine, "K", "b", "1");
    m_registry.writeInteger(RegRoot::LocalMachine, "K", "a", 2);
    m_registry.writeString(RegRoot::LocalMachine, "K", "c", "3");
    EXPECT_EQ(m_registry.valueNames(RegRoot::LocalMachine, "K"), (Names{"b", "a", "c"}));

    // Rewriting keeps the place, even with another type; deleting and writing again moves to the end.
    m_registry.writeString(RegRoot::LocalMachine, "K", "A", "again");
    m_registry.deleteValue(RegRoot::LocalMachine, "K", "B");
    m_registry.writeInteger(RegRoot::LocalMachine, "K", "b", 4);

    // Traced through: the list starts as b, a, c. Writing "A" changes the second entry in place
    // and keeps its spelling "a"; deleting "B" leaves a, c; writing "b" anew appends it, giving a,
    // c, b.
    EXPECT_EQ(m_registry.valueNames(RegRoot::LocalMachine, "K"), (Names{"a", "c", "b"}));
    EXPECT_EQ(m_registry.valueCount(RegRoot::LocalMachine, "K"), 3u);
}

TEST_F(RegistryTest, WritingReplacesTheType) {
    m_registry.createKey(RegRoot::CurrentUser, "K");
    m_registry.writeString(RegRoot::CurrentUser, "K", "V", "text");
    m_registry.writeInteger(RegRoot::CurrentUser, "K", "v", 7);
    // Type and data have to change together. With the old type left behind, the integer read that
    // follows would raise an error instead of answering 7.
    EXPECT_EQ(m_registry.valueType(RegRoot::CurrentUser, "K", "V"), RegValueType::Integer);
    EXPECT_EQ(m_registry.readInteger(RegRoot::CurrentUser, "K", "V"), 7);

    m_registry.writeString(RegRoot::CurrentUser, "K", "V", "again");
    EXPECT_EQ(m_registry.valueType(RegRoot::CurrentUser, "K", "V"), RegValueType::String);
    EXPECT_EQ(m_registry.readString(RegRoot::CurrentUser, "K", "V"), "again");
}

TEST_F(RegistryTest, ReadingTheOtherTypeRaisesAnErrorNamingTheValue) {
    m_registry.createKey(RegRoot::CurrentUser, "Software\\App");
    m_registry.writeString(RegRoot::CurrentUser, "Software\\App", "Text", "x");
    m_registry.writeInteger(RegRoot::CurrentUser, "Software\\App", "Number", 1);

    // A value of the wrong type is an error, whereas a missing one answers no value, so callers
    // can tell the two apart. The message must hold both the full key path and the value name.
    const std::string asInteger =
        registryErrorOf([&] { m_registry.readInteger(RegRoot::CurrentUser, "Software\\App", "Text"); });
    const std::string asString =
        registryErrorOf([&] { m_registry.readString(RegRoot::CurrentUser, "Software\\App", "Number"); });

    EXPECT_NE(asInteger.find("HKEY_CURRENT_USER\\Software\\App"), std::string::npos) << asInteger;
    EXPECT_NE(asInteger.find("Text"), std::string::npos) << asInteger;
    EXPECT_NE(asString.find("HKEY_CURRENT_USER\\Software\\App"), std::string::npos) << asString;
    EXPECT_NE(asString.find("Number"), std::string::npos) << asString;
}

TEST_F(RegistryTest, ReadsOfMissingKeysAndValuesAnswerNoValue) {
    m_registry.createKey(RegRoot::LocalMachine, "Present");
    // Covers a key without the value, a missing key, and a missing child of an existing key. All
    // three must look the same to a reader.
    for (const char* key : {"Present", "Missing", "Present\\Missing"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(m_registry.valueExists(RegRoot::LocalMachine, key, "V"));
        EXPECT_EQ(m_registry.valueType(RegRoot::LocalMachine, key, "V"), std::nullopt);
        EXPECT_EQ(m_registry.readString(RegRoot::LocalMachine, key, "V"), std::nullopt);
        EXPECT_EQ(m_registry.readInteger(RegRoot::LocalMachine, key, "V"), std::nullopt);
    }
    m_registry.deleteValue(RegRoot::LocalMachine, "Present", "V"); // a missing value is no error
    EXPECT_EQ(m_registry.valueCount(RegRoot::LocalMachine, "Present"), 0u);
}

TEST_F(RegistryTest, OtherAccessToAMissingKeyRaisesAnErrorNamingTheKey) {
    m_registry.createKey(RegRoot::LocalMachine, "SOFTWARE");
    const std::string key = "SOFTWARE\\Missing";
    // Unlike the reads in the previous test, these calls cannot answer for a key that is not
    // there. Each lambda has a type of its own, hence std::function to put them into one array.
    const std::function<void()> operations[] = {
        [&] { m_registry.writeString(RegRoot::LocalMachine, key, "V", "x"); },
        [&] { m_registry.writeInteger(RegRoot::LocalMachine, key, "V", 1); },
        [&] { m_registry.deleteValue(RegRoot::LocalMachine, key, "V"); },
        [&] { m_registry.valueNames(RegRoot::LocalMachine, key); },
        [&] { m_registry.valueCount(RegRoot::LocalMachine, key); },
        [&] { m_registry.subKeyNames(RegRoot::LocalMachine, key); },
    };
    for (std::size_t i = 0; i < std::size(operations); ++i) {
        SCOPED_TRACE(i);
        const std::string message = registryErrorOf(operations[i]);
        EXPECT_NE(message.find("HKEY_LOCAL_MACHINE\\SOFTWARE\\Missing"), std::string::npos) << message;
    }
    // The failed writes must not have created the key as a side effect.
    EXPECT_FALSE(m_registry.keyExists(RegRoot::LocalMachine, key));
}

TEST_F(RegistryTest, DeletingAKeyRemovesItsSubtreeOnly) {
    // The neighbours of "a\\b" share its prefix but have another character where a child has the
    // separator. "]" directly follows the backslash in ASCII, while space and "!" sort before it,
    // so a range of names with a wrong bound, or a bare prefix match, would delete one of them.
    const Names keys = {"a\\b", "a\\b\\c", "a\\b\\c\\d", "a\\bc", "a\\b]", "a\\b!", "a\\b c", "ab", "a"};
    for (const std::string& key : keys) {
        m_registry.createKey(RegRoot::LocalMachine, key);
        m_registry.writeString(RegRoot::LocalMachine, key, "Name", key);
    }

    // Upper case and outer separators show that the subtree is found by the normalized path, not
    // by the text that created it.
    m_registry.deleteKey(RegRoot::LocalMachine, "\\A\\B\\");

    for (const std::string& key : keys) {
        SCOPED_TRACE(key);
        const bool inSubtree = key == "a\\b" || key.starts_with("a\\b\\");
        EXPECT_EQ(m_registry.keyExists(RegRoot::LocalMachine, key), !inSubtree);
        if (!inSubtree) {
            EXPECT_EQ(m_registry.readString(RegRoot::LocalMachine, key, "Name"), key);
        }
    }
    // The order follows the byte after "b": space is 0x20, "!" 0x21, "]" 0x5D and "c" 0x63.
    EXPECT_EQ(m_registry.subKeyNames(RegRoot::LocalMachine, "a"), (Names{"b c", "b!", "b]", "bc"}));

    // The values went with their keys rather than waiting for a key of the same name.
    m_registry.createKey(RegRoot::LocalMachine, "a\\b\\c");
    EXPECT_EQ(m_registry.valueCount(RegRoot::LocalMachine, "a\\b"), 0u);
    EXPECT_EQ(m_registry.valueCount(RegRoot::LocalMachine, "a\\b\\c"), 0u);
}

TEST_F(RegistryTest, DeletingAMissingKeyDoesNothing) {
    m_registry.createKey(RegRoot::CurrentUser, "Kept");
    m_registry.deleteKey(RegRoot::CurrentUser, "Missing\\Deeper");
    EXPECT_EQ(m_registry.subKeyNames(RegRoot::CurrentUser, ""), Names{"Kept"});
}

TEST_F(RegistryTest, ContentOutlivesTheConnectionAndIsSharedBetweenConnections) {
    m_registry.createKey(RegRoot::CurrentUser, "Software\\App");
    m_registry.writeInteger(RegRoot::CurrentUser, "Software\\App", "Runs", 3);

    // m_registry stays open, so two connections work on one file. Each must see what the other has
    // written, which rules out answers from contents remembered earlier.
    SqliteRegistry second(m_dir / "registry.db");
    EXPECT_EQ(second.readInteger(RegRoot::CurrentUser, "software\\app", "runs"), 3);
    second.writeString(RegRoot::CurrentUser, "Software\\App", "From", "second");
    EXPECT_EQ(m_registry.readString(RegRoot::CurrentUser, "Software\\App", "From"), "second");
}

TEST_F(RegistryTest, ATransactionCommitsAllOrNothing) {
    m_registry.createKey(RegRoot::CurrentUser, "T");
    // The exception has to do two things: undo both the value and the new key, and still reach the
    // caller.
    EXPECT_THROW(m_registry.transaction([&] {
        m_registry.writeInteger(RegRoot::CurrentUser, "T", "Partial", 1);
        m_registry.createKey(RegRoot::CurrentUser, "T\\Child");
        throw RegistryError("abandon");
    }),
                 RegistryError);
    EXPECT_FALSE(m_registry.valueExists(RegRoot::CurrentUser, "T", "Partial"));
    EXPECT_FALSE(m_registry.keyExists(RegRoot::CurrentUser, "T\\Child"));

    m_registry.transaction([&] {
        m_registry.writeInteger(RegRoot::CurrentUser, "T", "A", 1);
        // A failed call inside the transaction leaves the rest of it intact.
        EXPECT_THROW(m_registry.writeInteger(RegRoot::CurrentUser, "T\\Missing", "B", 2), RegistryError);
        m_registry.writeInteger(RegRoot::CurrentUser, "T", "C", 3);
    });
    EXPECT_EQ(m_registry.valueNames(RegRoot::CurrentUser, "T"), (Names{"A", "C"}));
}

TEST(RegistryStoreTest, CreatesTheFolderOfTheFile) {
    TempDir dir;
    const fs::path file = dir / "config" / "qhkj" / "registry.db";
    // Neither folder level exists yet. The file is looked for only after the first write, since
    // opening alone need not create anything.
    SqliteRegistry registry(file);
    registry.createKey(RegRoot::CurrentUser, "K");
    EXPECT_TRUE(fs::is_regular_file(file));
}

// One obstacle that keeps the store from being opened. prepare receives the store's path, whose
// parent folder exists at that point, and reason is the text the error must contain for it.
struct UnopenableCase {
    const char* label;
    void (*prepare)(const fs::path& file);
    const char* reason;
};

void PrintTo(const UnopenableCase& c, std::ostream* out) {
    *out << c.label;
}

class UnopenableStoreTest : public ::testing::TestWithParam<UnopenableCase> {};

TEST_P(UnopenableStoreTest, EveryOperationRaisesAnErrorNamingTheFile) {
    TempDir dir;
    const fs::path file = dir / "store" / "registry.db";
    fs::create_directories(file.parent_path());
    GetParam().prepare(file);
    // The variable is the only way in which the path reaches the platform here, so it has to be
    // set before the platform is made.
    ScopedEnv registryFile("QHKJ_REGISTRY", file.string());

    auto platform = makeNativePlatform();
    // The second round makes sure that a failed opening leaves nothing half open behind: the next
    // call must fail with the same full message.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::string message =
            registryErrorOf([&] { platform->registry().keyExists(RegRoot::LocalMachine, "SOFTWARE"); });
        // The message is built from three parts: the path, the statement that the registry store
        // cannot be opened, and the cause of this case.
        EXPECT_NE(message.find(file.string()), std::string::npos) << message;
        EXPECT_NE(message.find("无法打开注册表存储"), std::string::npos) << message;
        EXPECT_NE(message.find(GetParam().reason), std::string::npos) << message;
    }
    EXPECT_THROW(platform->registry().createKey(RegRoot::CurrentUser, "K"), RegistryError);
}

INSTANTIATE_TEST_SUITE_P(Stores, UnopenableStoreTest,
                         ::testing::Values(UnopenableCase{"Directory",
                                                          [](const fs::path& file) { fs::create_directory(file); },
                                                          "这是一个文件夹"},
                                           UnopenableCase{"Garbage",
                                                          [](const fs::path& file) {
                                                              std::string garbage;
                                                              // The line has 29 bytes, so the loop ends after 283
                                                              // copies with 8207 bytes. That is well beyond the
                                                              // fixed header text with which an SQLite file
                                                              // starts, so the content is at fault and not the
                                                              // length.
                                                              while (garbage.size() < 8192)
                                                                  garbage += "this is not a registry store\n";
                                                              qhkj::test::writeFile(file, garbage);
                                                          },
                                                          "文件已损坏，或不是注册表存储文件"},
                                           UnopenableCase{"ParentIsAFile",
                                                          [](const fs::path& file) {
                                                              // The test has already made this folder. It is still
                                                              // empty and must go before a file can take its name;
                                                              // the store's path then runs through something that
                                                              // is not a folder.
                                                              fs::remove(file.parent_path());
                                                              qhkj::test::writeFile(file.parent_path(),
                                                                                    "a file, not a folder");
                                                          },
                                                          "路径中有一部分不是文件夹"}),
                         [](const auto& info) { return std::string(info.param.label); });

// Two processes hammer the same file at once; the test checks that no write went missing.
class ConcurrentWritersTest : public ::testing::Test {
protected:
    // Answers 0 only if both children ended with 0. An optional without a value also differs from
    // 0, so a child that gave no exit code counts as a failure. With codes 0 and 3 the answer is
    // 3.
    std::optional<int> runTwoWriters(const std::string& mode, int count) {
        const fs::path go = m_dir / "go";
        TestChild first(QHKJ_REGISTRY_WRITER,
                        {"registry_writer", m_file.string(), mode, "first", std::to_string(count), go.string()});
        TestChild second(QHKJ_REGISTRY_WRITER,
                         {"registry_writer", m_file.string(), mode, "second", std::to_string(count), go.string()});
        // Written only after both children have been started, so neither can see it before the
        // other exists. That makes the two runs overlap instead of following each other.
        qhkj::test::writeFile(go, "");
        // Both children are waited for before either code is judged; returning early would leave
        // the second one still at work on the file.
        const auto firstCode = first.waitFor();
        const auto secondCode = second.waitFor();
        if (firstCode != 0) return firstCode;
        return secondCode;
    }

    TempDir m_dir;
    fs::path m_file = m_dir / "registry.db";
};

TEST_F(ConcurrentWritersTest, NoValueWrittenByEitherProcessIsLost) {
    constexpr int kCount = 200;
    ASSERT_EQ(runTwoWriters("values", kCount), 0);

    SqliteRegistry registry(m_file);
    const Names names = registry.valueNames(RegRoot::CurrentUser, "Race");
    const std::set<std::string> unique(names.begin(), names.end());
    // The total of 400 shows that no value is missing, and the same size for the set shows that no
    // name is listed twice.
    EXPECT_EQ(names.size(), 2u * kCount);
    EXPECT_EQ(unique.size(), 2u * kCount);
    // A step of 37 samples the indexes 0, 37, 74, 111, 148 and 185 of each writer, enough to see
    // that the data belongs to its name.
    for (int i = 0; i < kCount; i += 37) {
        EXPECT_EQ(registry.readInteger(RegRoot::CurrentUser, "Race", "first-" + std::to_string(i)), i);
        EXPECT_EQ(registry.readInteger(RegRoot::CurrentUser, "Race", "second-" + std::to_string(i)), i);
    }
}

TEST_F(ConcurrentWritersTest, ReadModifyWriteInATransactionLosesNoIncrement) {
    constexpr int kCount = 200;
    ASSERT_EQ(runTwoWriters("increment", kCount), 0);

    SqliteRegistry registry(m_file);
    // Were reading and writing not one unit, both processes could read 5 and both write 6, and the
    // total would fall short of 400.
    EXPECT_EQ(registry.readInteger(RegRoot::CurrentUser, "Race", "Counter"), 2 * kCount);
}

// Other instances of the tool on the same store, each a process of its own (registry_writer).
class SharedStoreTest : public ::testing::Test {
protected:
    // asNobody: as a user who may not write the store (root would write anyway).
    ProgramRun other(std::vector<std::string> args, bool asNobody = false) {
        // Both insertions go to the front, so the option ends up ahead of the file: "--as-nobody",
        // store path, command. In contrast to the TestChild calls, the program's name is not among
        // the arguments.
        args.insert(args.begin(), m_file.string());
        if (asNobody) args.insert(args.begin(), "--as-nobody");
        return qhkj::test::runProgram(QHKJ_REGISTRY_WRITER, args, m_dir.path());
    }
    // The values under HKCU\Race as a process that starts afterwards sees them.
    Values valuesSeenAfterwards() {
        // A process of its own has to open the file afresh, so it shows what was really stored and
        // not what a connection in this process believes.
        const ProgramRun run = other({"list"});
        EXPECT_EQ(run.status, 0) << run.out;
        return parseValues(run.out);
    }
    static Values parseValues(const std::string& out) {
        Values values;
        std::size_t start = 0;
        // Takes only lines that end in a newline; text after the last one is dropped. The split is
        // at the first "=", so "a=b=c" gives a the value "b=c", a line without "=" gets an empty
        // value, and a repeated name keeps its last value.
        for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string line = out.substr(start, end - start);
            const std::size_t eq = line.find('=');
            values[line.substr(0, eq)] = eq == std::string::npos ? std::string() : line.substr(eq + 1);
        }
        return values;
    }

    TempDir m_dir;
    fs::path m_file = m_dir / "registry.db";
};

// What a Qt file dialog does to the store when it lists its folder: open it and close it again.
// Closing any descriptor of a file drops every POSIX lock this process holds on it.
void openAndCloseAsAFileDialogWould(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    // ASSERT macros return from the enclosing function and therefore need one that returns void. A
    // failure here ends this helper, not the calling test.
    ASSERT_GE(fd, 0);
    char header[16];
    EXPECT_EQ(::read(fd, header, sizeof header), static_cast<ssize_t>(sizeof header));
    ::close(fd);
}

TEST_F(SharedStoreTest, AnotherDescriptorClosedInThisProcessLosesNoWrite) {
    {
        // The inner scope closes this connection before the last checks, so those see the file
        // once its long-running user has left.
        SqliteRegistry registry(m_file);
        registry.createKey(RegRoot::CurrentUser, "Race");
        registry.writeString(RegRoot::CurrentUser, "Race", "before", "1");
        ASSERT_EQ(other({"touch"}).status, 0);

        // After this call SQLite's own locks no longer tell other processes that the store is in
        // use here. The writes that follow, on both sides, must arrive all the same.
        openAndCloseAsAFileDialogWould(m_file);
        registry.writeString(RegRoot::CurrentUser, "Race", "between", "2");
        // Another instance starts and ends while this one runs.
        ASSERT_EQ(other({"touch"}).status, 0);
        registry.writeString(RegRoot::CurrentUser, "Race", "after", "3");
        EXPECT_EQ(valuesSeenAfterwards(), (Values{{"before", "1"}, {"between", "2"}, {"after", "3"}}));

        const ProgramRun outside = other({"set", "outside", "4"});
        ASSERT_EQ(outside.status, 0) << outside.out;
        // The connection has been open all along and must still notice what another process wrote
        // in the meantime.
        EXPECT_EQ(registry.readString(RegRoot::CurrentUser, "Race", "outside"), "4");
    }

    EXPECT_EQ(valuesSeenAfterwards(), (Values{{"before", "1"}, {"between", "2"}, {"after", "3"}, {"outside", "4"}}));
    EXPECT_EQ(other({"check"}).out, "ok\n");
}

TEST_F(SharedStoreTest, AWriteLockOutlivesAnotherDescriptorClosedDuringATransaction) {
    const fs::path waiting = m_dir / "waiting";
    SqliteRegistry registry(m_file);
    registry.createKey(RegRoot::CurrentUser, "Race");
    // Lives outside the lambda because the child outlasts the transaction: it can write only once
    // the lock is released.
    std::optional<TestChild> writer;
    registry.transaction([&] {
        registry.writeString(RegRoot::CurrentUser, "Race", "first", "1");
        openAndCloseAsAFileDialogWould(m_file);
        writer.emplace(QHKJ_REGISTRY_WRITER, std::vector<std::string>{"registry_writer", m_file.string(), "set",
                                                                      "outside", "2", waiting.string()});
        // SQLite's own locks of this process are gone now; the other instance must still wait.
        ASSERT_TRUE(qhkj::test::waitUntil([&] { return fs::exists(waiting); }, 30s));
        registry.writeString(RegRoot::CurrentUser, "Race", "second", "3");
    });
    ASSERT_TRUE(writer);
    // Must come after the transaction. Inside it, this process would wait for the child while the
    // child waits for the lock.
    EXPECT_EQ(writer->waitFor(), 0);
    EXPECT_EQ(valuesSeenAfterwards(), (Values{{"first", "1"}, {"second", "3"}, {"outside", "2"}}));
    EXPECT_EQ(other({"check"}).out, "ok\n");
}

// SQLite itself, as another program would use the file.
void runSql(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    // Runs all statements in the string, separated by semicolons, which the foreign store cases
    // rely on. error stays null on success, hence the fallback for the output, and sqlite3_free
    // accepts null.
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

std::string journalMode(const fs::path& file) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_stmt* stmt = nullptr;
    std::string mode;
    if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        mode = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    // The column text belongs to the statement and is gone after this call, so it has been copied
    // into mode before.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return mode;
}

TEST_F(SharedStoreTest, AStoreLeftInWalModeGoesBackToARollbackJournal) {
    {
        SqliteRegistry registry(m_file);
        registry.createKey(RegRoot::CurrentUser, "Race");
        registry.writeString(RegRoot::CurrentUser, "Race", "kept", "1");
    }
    // WAL mode is recorded in the file itself and survives closing, so the next connection finds
    // it there. The check below makes sure that the switch took place, as the rest would prove
    // nothing otherwise.
    runSql(m_file, "PRAGMA journal_mode=WAL");
    ASSERT_EQ(journalMode(m_file), "wal");

    {
        // An instance of an older version still has the file open: it stays in WAL mode for now.
        sqlite3* older = nullptr;
        ASSERT_EQ(sqlite3_open(m_file.c_str(), &older), SQLITE_OK);
        // sqlite3_open alone does not touch the file yet; this first query makes the connection a
        // real user of it. Leaving WAL mode needs exclusive access, so the store has to keep the
        // mode, and writing must work in it nonetheless.
        ASSERT_EQ(sqlite3_exec(older, "SELECT count(*) FROM reg_keys", nullptr, nullptr, nullptr), SQLITE_OK);
        SqliteRegistry registry(m_file);
        registry.writeString(RegRoot::CurrentUser, "Race", "during", "2");
        EXPECT_EQ(journalMode(m_file), "wal");
        sqlite3_close(older);
    }

    // Now nobody else has the file open and the mode can change. The value written while it was
    // still WAL must have moved into the main file, because the -wal file has to be gone.
    SqliteRegistry registry(m_file);
    registry.writeString(RegRoot::CurrentUser, "Race", "after", "3");
    EXPECT_EQ(journalMode(m_file), "delete");
    EXPECT_FALSE(fs::exists(m_file.string() + "-wal"));
    EXPECT_EQ(valuesSeenAfterwards(), (Values{{"kept", "1"}, {"during", "2"}, {"after", "3"}}));
}

TEST_F(SharedStoreTest, AReadOnlyStoreCanBeReadButNotWritten) {
    {
        SqliteRegistry registry(m_file);
        registry.createKey(RegRoot::CurrentUser, "Race");
        registry.writeString(RegRoot::CurrentUser, "Race", "kept", "1");
    }
    // The bytes are kept for comparison, since a refused write must leave the file exactly as it
    // was.
    const std::string before = qhkj::test::readFile(m_file);
    fs::permissions(m_file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Root writes whatever the permissions say; the helper then runs as nobody, in a folder it may not write.
    const bool asNobody = ::geteuid() == 0;
    // Others get the right to list and enter the folder, added to what its owner has. They get no
    // write permission, so the helper can create no journal there either.
    if (asNobody) fs::permissions(m_dir.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);

    const ProgramRun read = other({"list"}, asNobody);
    EXPECT_EQ(read.status, 0) << read.out;
    EXPECT_EQ(parseValues(read.out), (Values{{"kept", "1"}}));

    const ProgramRun write = other({"set", "new", "2"}, asNobody);
    EXPECT_EQ(write.status, 1);
    // Looks for the text saying that the registry store is read-only and cannot be written.
    EXPECT_NE(write.out.find("注册表存储是只读的，不能写入"), std::string::npos) << write.out;
    EXPECT_EQ(qhkj::test::readFile(m_file), before);
}

// Another program (the sqlite3 shell, a database browser) in the middle of a write transaction.
class HeldStoreTest : public SharedStoreTest {
protected:
    // Fills the store and closes it first, then starts the holder and waits for its ready file.
    // Each test body thus begins with the holder in place, and ends by calling release and waiting
    // for exit code 0.
    void SetUp() override {
        {
            SqliteRegistry registry(m_file);
            registry.createKey(RegRoot::CurrentUser, "Race");
            registry.writeString(RegRoot::CurrentUser, "Race", "kept", "1");
        }
        m_holder.emplace(QHKJ_REGISTRY_WRITER, std::vector<std::string>{"registry_writer", m_file.string(), "hold",
                                                                        m_ready.string(), m_stop.string()});
        ASSERT_TRUE(qhkj::test::waitUntil([&] { return fs::exists(m_ready); }));
    }
    // The mere existence of the file is the signal; the holder was given its path when it was
    // started.
    void release() { qhkj::test::writeFile(m_stop, ""); }

    fs::path m_ready = m_dir / "ready";
    fs::path m_stop = m_dir / "stop";
    std::optional<TestChild> m_holder;
};

TEST_F(HeldStoreTest, ReadsDoNotWait) {
    SqliteRegistry registry(m_file);
    registry.setWaitLimits({0ms, 0ms}); // any wait fails at once
    EXPECT_EQ(registry.readString(RegRoot::CurrentUser, "Race", "kept"), "1");
    // If the lower-case name were not recognized as the existing key, this would turn into a
    // write, and with both limits at zero it would fail at once.
    registry.createKey(RegRoot::CurrentUser, "race"); // there already: nothing to write
    Names names;
    // Grouping reads in a snapshot must get by without waiting too. The names leave the lambda
    // through the captured variable.
    registry.snapshot([&] { names = registry.valueNames(RegRoot::CurrentUser, "Race"); });
    EXPECT_EQ(names, Names{"kept"});
    release();
    EXPECT_EQ(m_holder->waitFor(), 0);
}

TEST_F(HeldStoreTest, AWriteWaitsWithNoticeAndGoesOnWhenReleased) {
    SqliteRegistry registry(m_file);
    // The first limit is the delay before the notifier is called, the second the time after which
    // the write gives up. Only the notifier releases the holder here, so the write can succeed
    // only if it is called during the wait.
    registry.setWaitLimits({100ms, 60s});
    std::vector<bool> heard;
    std::string fromNotifier;
    registry.setWaitNotifier([&](bool waiting) {
        heard.push_back(waiting);
        if (heard.size() == 1) {
            // Calls the registry again while its own write is still waiting. That must end in an
            // error, saying the store is waiting for another program, and must not hang or disturb
            // the outer write. It is done on the first call only, together with the release.
            fromNotifier = registryErrorOf([&] { registry.keyExists(RegRoot::CurrentUser, "Race"); });
            release();
        }
    });
    registry.writeString(RegRoot::CurrentUser, "Race", "new", "2");

    ASSERT_GE(heard.size(), 2u);
    EXPECT_TRUE(heard.front());
    EXPECT_FALSE(heard.back());
    // The notice may be repeated while the wait lasts, but its end is told once: true, true, false
    // passes, while true, false, true, false does not.
    EXPECT_EQ(std::count(heard.begin(), heard.end(), false), 1);
    EXPECT_NE(fromNotifier.find("注册表存储正在等待其他程序释放"), std::string::npos) << fromNotifier;
    EXPECT_EQ(m_holder->waitFor(), 0);
    EXPECT_EQ(valuesSeenAfterwards(), (Values{{"kept", "1"}, {"new", "2"}}));
}

TEST_F(HeldStoreTest, AWriteGivesUpWithAChineseMessage) {
    SqliteRegistry registry(m_file);
    // The notice is due at once and the write gives up after 300 ms. The holder is released only
    // after the checks, so this write cannot get through.
    registry.setWaitLimits({0ms, 300ms});
    std::vector<bool> heard;
    registry.setWaitNotifier([&](bool waiting) { heard.push_back(waiting); });

    const std::string message =
        registryErrorOf([&] { registry.writeString(RegRoot::CurrentUser, "Race", "new", "2"); });
    EXPECT_NE(message.find("HKEY_CURRENT_USER\\Race"), std::string::npos) << message;
    EXPECT_NE(message.find("注册表存储正被其他程序占用"), std::string::npos) << message;
    ASSERT_FALSE(heard.empty());
    EXPECT_TRUE(heard.front());
    // The end of the wait is told on failure as well, so a notice on display can be taken down
    // either way.
    EXPECT_FALSE(heard.back());

    release();
    EXPECT_EQ(m_holder->waitFor(), 0);
    EXPECT_EQ(valuesSeenAfterwards(), (Values{{"kept", "1"}}));
}

struct ForeignCase {
    const char* label;
    const char* sql;
};

void PrintTo(const ForeignCase& c, std::ostream* out) {
    *out << c.label;
}

// Each parameter is SQL that builds a valid SQLite database which is not a store of this program.
class ForeignStoreTest : public ::testing::TestWithParam<ForeignCase> {};

TEST_P(ForeignStoreTest, IsRefusedAndLeftAsItWas) {
    TempDir dir;
    const fs::path file = dir / "registry.db";
    runSql(file, GetParam().sql);
    const std::string before = qhkj::test::readFile(file);

    SqliteRegistry registry(file);
    // Includes a read and the deletion of a missing key, calls that would otherwise do nothing.
    // Each must be refused with the same message, and a refusal must not let a later call through.
    const std::function<void()> operations[] = {
        [&] { registry.keyExists(RegRoot::CurrentUser, "Software"); },
        [&] { registry.createKey(RegRoot::CurrentUser, "Software"); },
        [&] { registry.deleteKey(RegRoot::CurrentUser, "Software"); },
        [&] { registry.transaction([&] { registry.writeString(RegRoot::CurrentUser, "", "V", "x"); }); },
    };
    for (std::size_t i = 0; i < std::size(operations); ++i) {
        SCOPED_TRACE(i);
        const std::string message = registryErrorOf(operations[i]);
        EXPECT_NE(message.find(file.string()), std::string::npos) << message;
        EXPECT_NE(message.find("不是本程序的注册表存储，未作任何改动"), std::string::npos) << message;
    }
    EXPECT_EQ(qhkj::test::readFile(file), before);
    // The registry is still open here, so side files that SQLite removes on closing would still be
    // there. An unchanged main file alone would not show that a write had been started or a WAL
    // file created.
    EXPECT_FALSE(fs::exists(file.string() + "-journal"));
    EXPECT_FALSE(fs::exists(file.string() + "-wal"));
}

// The cases cover another application id with a table, a table without any id, the same kind of
// file in WAL mode, and an id alone with no table. The last shows that a file without tables is
// not taken for a fresh store.
INSTANTIATE_TEST_SUITE_P(
    Stores, ForeignStoreTest,
    ::testing::Values(ForeignCase{"OtherApplicationId",
                                  "PRAGMA application_id=1234;"
                                  "CREATE TABLE notes(text); INSERT INTO notes VALUES('theirs');"},
                      ForeignCase{"NoApplicationIdButTables", "CREATE TABLE notes(text);"
                                                              "INSERT INTO notes VALUES('theirs');"},
                      ForeignCase{"OtherApplicationIdInWalMode", "PRAGMA journal_mode=WAL; PRAGMA application_id=1234;"
                                                                 "CREATE TABLE notes(text);"},
                      ForeignCase{"OnlyAnApplicationId", "PRAGMA application_id=1234;"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(RegistryStoreTest, AMissingStoreReadsAsEmptyAndIsNotCreated) {
    TempDir dir;
    SqliteRegistry registry(dir / "config" / "qhkj" / "registry.db");
    for (RegRoot root : kRoots) {
        SCOPED_TRACE(regRootName(root));
        EXPECT_TRUE(registry.keyExists(root, ""));
        EXPECT_EQ(registry.subKeyNames(root, ""), Names{});
        EXPECT_EQ(registry.valueCount(root, ""), 0u);
    }
    EXPECT_FALSE(registry.keyExists(RegRoot::CurrentUser, "Software"));
    EXPECT_EQ(registry.readString(RegRoot::CurrentUser, "Software", "V"), std::nullopt);
    registry.snapshot([&] { EXPECT_FALSE(registry.valueExists(RegRoot::CurrentUser, "Software", "V")); });
    // Even without a file, listing the values of a missing key raises the same kind of error as in
    // an existing store: the registry key does not exist.
    const std::string message = registryErrorOf([&] { registry.valueNames(RegRoot::CurrentUser, "Software"); });
    EXPECT_NE(message.find("注册表项不存在"), std::string::npos) << message;
    // Checks the topmost folder, so a read that created just part of the path would be noticed as
    // well. Compare the test above in which the first write does create the folders.
    EXPECT_FALSE(fs::exists(dir / "config"));
}

TEST_F(RegistryTest, ASnapshotRefusesToWrite) {
    m_registry.createKey(RegRoot::CurrentUser, "K");
    m_registry.snapshot([&] {
        m_registry.createKey(RegRoot::CurrentUser, "K"); // there already: a read
        // The error is caught inside the snapshot, which therefore ends normally. It is the write
        // itself that has to be refused, with the text that nothing can be written during a
        // read-only pass.
        const std::string message =
            registryErrorOf([&] { m_registry.writeString(RegRoot::CurrentUser, "K", "V", "x"); });
        EXPECT_NE(message.find("只读的读取过程中不能写入"), std::string::npos) << message;
    });
    EXPECT_FALSE(m_registry.valueExists(RegRoot::CurrentUser, "K", "V"));
}

TEST(StoreFailureReasonTest, SqliteFailuresAreToldInChinese) {
    // systemError is an errno value, 0 standing for none, and reason is the beginning that the
    // text must have.
    struct Case {
        int code;
        int systemError;
        const char* reason;
    };
    // Some codes are extended ones, which carry the primary code in their low 8 bits:
    // SQLITE_READONLY_DBMOVED is 1032, and 1032 & 0xFF is 8, SQLITE_READONLY. The 60 seconds
    // passed below appear in the text for SQLITE_BUSY, and a code without a text of its own, such
    // as 20, is told by its number.
    const Case cases[] = {
        {SQLITE_BUSY, 0, "注册表存储正被其他程序占用，等待 60 秒后仍未释放"},
        {SQLITE_LOCKED, 0, "注册表存储正被其他程序占用"},
        {SQLITE_READONLY, EROFS, "注册表存储是只读的，不能写入"},
        {SQLITE_READONLY_DBMOVED, 0, "注册表存储是只读的，不能写入"},
        {SQLITE_FULL, 0, "磁盘空间不足"},
        {SQLITE_IOERR_WRITE, ENOSPC, "读写注册表存储时出错：磁盘空间不足"},
        {SQLITE_IOERR_READ, 0, "读写注册表存储时出错：读写设备时出错"},
        {SQLITE_NOTADB, 0, "文件已损坏，或不是注册表存储文件"},
        {SQLITE_CORRUPT, 0, "文件已损坏，或不是注册表存储文件"},
        {SQLITE_CANTOPEN, EACCES, "无法打开文件：没有访问权限"},
        {SQLITE_CANTOPEN, 0, "无法打开文件"},
        {SQLITE_PERM, 0, "没有访问权限"},
        {SQLITE_NOMEM, 0, "内存不足"},
        {SQLITE_MISMATCH, 0, "数据库错误（代码 20）"},
    };
    for (const Case& c : cases) {
        const std::string reason = storeFailureReason(c.code, c.systemError, 60s);
        // rfind from position 0 can match only at the start, so this is a prefix test that allows
        // further text to follow.
        EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << c.code << ": " << reason;
        // No Latin letter may occur, so no English text from SQLite or the system has slipped in;
        // digits are allowed. The cast matters because the bytes of Chinese characters can be
        // negative as char, which isalpha does not accept.
        EXPECT_TRUE(std::none_of(reason.begin(), reason.end(),
                                 [](char ch) { return std::isalpha(static_cast<unsigned char>(ch)); }))
            << c.code << ": " << reason;
    }
}

} // namespace
