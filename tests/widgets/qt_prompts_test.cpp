/*
 * Checks the file dialogs of the prompts: their filter lists, their Chinese texts and the way they
 * find file types and icons. Filters arrive as description and pattern pairs separated by '|' and
 * are checked both in a real QFileDialog and as the converted string. The translation tests
 * install the Chinese texts themselves, so they do not depend on another test having run first.
 * The icon tests use an inotify watch on a temporary folder to prove that FileIconsByName opens
 * none of the listed files.
 */
#include "support/qt_text.h"
#include "support/temp_dir.h"
#include "widgets/qt_prompts.h"
#include "widgets/qt_translation.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace qhkj::widgets {
namespace {

using test::q;

struct FilterCase {
    const char* name;
    std::string filter;
    std::vector<const char*> shown;    // the descriptions in the dialog's list, in order
    std::vector<const char*> patterns; // what the first entry lets through
};

// Descriptions and patterns alternate, so "数据文件|*.dll" is one entry. Brackets in a description may
// repeat the patterns, differ from them or hold ordinary text; what is applied comes from the part
// after the '|'. Names must be unique and made of letters and digits, since they become test
// names.
const FilterCase kFilterCases[] = {
    {"PatternsInTheDescription",
     "所有启衡计价文件(*.bsy; *.bsl; *.bsj)|*.bsy;*.bsl;*.bsj|预算文件(*.bsy)|*.bsy|量单文件(*.bsl)|*.bsl|"
     "标书文件或标书结算文件(*.bsj)|*.bsj",
     {"所有启衡计价文件(*.bsy; *.bsl; *.bsj)", "预算文件(*.bsy)", "量单文件(*.bsl)", "标书文件或标书结算文件(*.bsj)"},
     {"*.bsy", "*.bsl", "*.bsj"}},
    {"DescriptionWithoutPatterns", "数据文件|*.dll", {"数据文件"}, {"*.dll"}},
    {"PatternsDifferFromDescription", "文本(*.txt)|*.txt;*.log", {"文本(*.txt)"}, {"*.txt", "*.log"}},
    {"BracketsInsideTheDescription", "报表(2025版)|*.pdf", {"报表(2025版)"}, {"*.pdf"}},
    {"AllFiles", "所有文件(*.*)|*.*", {"所有文件(*.*)"}, {"*.*"}},
    {"TrailingSeparatorIgnored", "备份文件(*.bak)|*.bak|", {"备份文件(*.bak)"}, {"*.bak"}},
};

class FileFilterTest : public testing::TestWithParam<FilterCase> {};

TEST_P(FileFilterTest, ShowsEachDescriptionOnceAndAppliesItsPatterns) {
    const FilterCase& c = GetParam();
    QFileDialog dialog;
    // The combo box and the file model looked up below belong to Qt's own dialog, so a native one
    // would leave nothing to inspect.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    setFileFilter(dialog, c.filter);

    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    QStringList shown;
    for (int i = 0; i < types->count(); ++i)
        shown << types->itemText(i);
    QStringList expectedShown;
    for (const char* s : c.shown)
        expectedShown << q(s);
    EXPECT_EQ(shown, expectedShown);

    // The model holds the patterns of the selected entry, which is the first one in a dialog
    // nobody has touched.
    auto* model = dialog.findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    QStringList expectedPatterns;
    for (const char* p : c.patterns)
        expectedPatterns << q(p);
    EXPECT_EQ(model->nameFilters(), expectedPatterns);
}

INSTANTIATE_TEST_SUITE_P(Filters, FileFilterTest, testing::ValuesIn(kFilterCases),
                         [](const testing::TestParamInfo<FilterCase>& info) { return info.param.name; });

TEST(FileFilterTest, ConversionKeepsDescriptionAndPutsPatternsLast) {
    // The patterns are added in brackets of their own even when the description already ends in
    // some. Entries are joined by ";;", and patterns within an entry by spaces: "*.bsl;*.bsq"
    // becomes "(*.bsl *.bsq)".
    EXPECT_EQ(toQtFilter("预算文件(*.bsy)|*.bsy|量单文件(*.bsl)|*.bsl;*.bsq"),
              q("预算文件(*.bsy) (*.bsy);;量单文件(*.bsl) (*.bsl *.bsq)"));
    EXPECT_EQ(toQtFilter(""), QString());
}

// Qt's texts of a file dialog and a message box, in Chinese after the program's start-up step.
TEST(QtChineseTest, DialogTextsOfQtAreChinese) {
    ASSERT_TRUE(installQtChineseTranslation(*QCoreApplication::instance()));
    struct Case {
        const char* context;
        const char* source;
        const char* disambiguation;
        const char* chinese;
    };
    const Case cases[] = {
        {"QFileDialog", "Look in:", nullptr, "查找范围："},
        {"QFileDialog", "Files of type:", nullptr, "文件类型："},
        {"QPlatformTheme", "Cancel", nullptr, "取消"},
        {"QPlatformTheme", "&Yes", nullptr, "是(&Y)"},
        {"QFileSystemModel", "Name", nullptr, "名称"},
        // Not in Qt's own translation.
        {"QAbstractFileIconProvider", "Folder", "All other platforms", "文件夹"},
        {"QAbstractFileIconProvider", "Unknown", nullptr, "未知"},
    };
    // A translation is found by context, source text and disambiguation together, so each case
    // must give all three as Qt's code does.
    for (const Case& c : cases)
        EXPECT_EQ(QCoreApplication::translate(c.context, c.source, c.disambiguation), q(c.chinese)) << c.source;
}

TEST(QtChineseTest, FileListShowsTypesSizesAndDatesInChinese) {
    installQtChineseTranslation(*QCoreApplication::instance());
    test::TempDir dir;
    std::filesystem::create_directory(dir / "子文件夹");
    // Binary contents, which no file type claims.
    test::writeFile(dir / "预算.bsy", std::string(100, '\0'));
    test::writeFile(dir / "大文件.bsy", std::string(3000, '\0'));

    QFileSystemModel files;
    // The model reads folders in the background, so the spy is set up before setRootPath starts
    // the loading. Rows counted before the signal could be incomplete.
    QSignalSpy loaded(&files, &QFileSystemModel::directoryLoaded);
    const QModelIndex root = files.setRootPath(QString::fromStdString(dir.path().string()));
    ASSERT_TRUE(loaded.wait());
    ChineseFileDetails details;
    details.setSourceModel(&files);

    struct Case {
        const char* name;
        const char* size;
        const char* type;
    };
    // Sizes are divided by 1024: 3000 / 1024 = 2.93, while 100 stays in bytes. A folder shows no
    // size.
    const Case cases[] = {
        {"子文件夹", "", "文件夹"}, {"预算.bsy", "100 字节", "未知"}, {"大文件.bsy", "2.93 kB", "未知"}};
    ASSERT_EQ(files.rowCount(root), 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QModelIndex source = files.index(QString::fromStdString((dir / c.name).string()));
        ASSERT_TRUE(source.isValid());
        // Lookup by path works on the source model only; the index is then mapped to the proxy,
        // whose columns 1, 2 and 3 are size, type and date.
        const QModelIndex shown = details.mapFromSource(source);
        EXPECT_EQ(details.index(shown.row(), 1, shown.parent()).data().toString(), q(c.size));
        EXPECT_EQ(details.index(shown.row(), 2, shown.parent()).data().toString(), q(c.type));
        // The expected date is built from the file's own time with an explicit Chinese locale, so
        // the result does not hang on the machine's settings.
        const QString date = details.index(shown.row(), 3, shown.parent()).data().toString();
        EXPECT_EQ(date,
                  QLocale(QLocale::Chinese, QLocale::China).toString(files.lastModified(source), QLocale::ShortFormat));
        EXPECT_FALSE(date.contains(QStringLiteral("M"))) << date.toStdString(); // no AM/PM
    }
}

// The names of the files in a folder that were opened since the watch began.
class OpenWatch {
public:
    // Non-blocking, so that reading an empty queue returns an error at once instead of waiting for
    // the next event.
    explicit OpenWatch(const std::filesystem::path& folder) : m_fd(::inotify_init1(IN_NONBLOCK)) {
        ::inotify_add_watch(m_fd, folder.c_str(), IN_OPEN);
    }
    ~OpenWatch() { ::close(m_fd); }
    // Not copyable, because two objects would close the same descriptor.
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    // The kernel queues the event within the open call, so nothing is missed by reading now.
    std::vector<std::string> opened() {
        // Reading takes the events out of the queue, so a second call returns only what was opened
        // since the first. A file opened twice is listed twice.
        std::vector<std::string> names;
        alignas(inotify_event) char buffer[4096];
        // One read can return several events, and reading goes on until the queue is empty. The
        // buffer must hold at least one event with the longest file name, or the read fails.
        for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // Events about the watched folder itself carry no name and are skipped.
                if (event->len > 0) names.emplace_back(event->name);
                // Events vary in length: `len` counts the name with its padding zeros.
                // "registry.db" takes 11 characters plus a zero, padded to 16, so the next event
                // starts 32 bytes further on.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        return names;
    }

private:
    int m_fd;
};

TEST(FileIconsTest, TypesAndIconsNeverOpenAListedFile) {
    installQtChineseTranslation(*QCoreApplication::instance());
    test::TempDir dir;
    // A database (the registry store), a pricing file no type claims, a known type.
    test::writeFile(dir / "registry.db", std::string("SQLite format 3") + std::string(100, '\0'));
    test::writeFile(dir / "预算.bsy", std::string(100, '\0'));
    test::writeFile(dir / "说明.txt", "text");
    const QFileInfo files[] = {QFileInfo(QString::fromStdString((dir / "registry.db").string())),
                               QFileInfo(QString::fromStdString((dir / "预算.bsy").string())),
                               QFileInfo(QString::fromStdString((dir / "说明.txt").string()))};

    // The watch sees what Qt's own provider does.
    {
        // Serves as the control: if the watch saw nothing here either, the empty list expected
        // below would prove nothing.
        OpenWatch watch(dir.path());
        QFileIconProvider qtOwn;
        for (const QFileInfo& info : files) {
            qtOwn.type(info);
            qtOwn.icon(info);
        }
        EXPECT_FALSE(watch.opened().empty());
    }
    // A fresh watch starts with an empty queue, so the opens made by Qt's provider are not counted
    // against FileIconsByName.
    OpenWatch watch(dir.path());
    FileIconsByName byName;
    QStringList types;
    for (const QFileInfo& info : files) {
        types << byName.type(info);
        byName.icon(info);
    }
    EXPECT_EQ(watch.opened(), std::vector<std::string>{});
    // With the contents unread, the type can rest only on the name: the unknown ending gives "未知",
    // while .txt is recognised.
    EXPECT_EQ(types[1], q("未知"));
    EXPECT_EQ(types[2], q("纯文本文档"));
}

TEST(FileIconsTest, DialogsOfThePromptsUseThemAndTheChineseDetails) {
    QFileDialog dialog;
    // The icon provider and the proxy take effect in Qt's own dialog, so the native one must be
    // switched off along with setting them.
    prepareFileDialog(dialog);
    EXPECT_NE(dynamic_cast<const FileIconsByName*>(dialog.iconProvider()), nullptr);
    EXPECT_NE(dynamic_cast<const ChineseFileDetails*>(dialog.proxyModel()), nullptr);
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
}

} // namespace
} // namespace qhkj::widgets
