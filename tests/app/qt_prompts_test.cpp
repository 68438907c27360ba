/*
 * Checks how filter strings of the form description|patterns|description|patterns reach Qt's file
 * dialog, and that Qt's dialog texts and file details come out in Chinese. The filter cases set up
 * a real QFileDialog and read the result back from its child objects, while one further test looks
 * at the converted string alone. The Chinese tests install the translation on the running
 * application object, which must therefore exist before they start. The last test feeds a real
 * folder through QFileSystemModel and a proxy model and compares the columns the proxy shows.
 */
#include "app/qt_prompts.h"
#include "app/qt_translation.h"
#include "support/qt_text.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qhkj::app {
namespace {

using test::q;

struct FilterCase {
    const char* name;
    std::string filter;
    std::vector<const char*> shown;    // the descriptions in the dialog's list, in order
    std::vector<const char*> patterns; // what the first entry lets through
};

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

// The parameterised tests run as Filters/FileFilterTest, so the plain TEST further down can share
// the name without mixing two fixture classes in one suite.
class FileFilterTest : public testing::TestWithParam<FilterCase> {};

TEST_P(FileFilterTest, ShowsEachDescriptionOnceAndAppliesItsPatterns) {
    const FilterCase& c = GetParam();
    QFileDialog dialog;
    // A native dialog would have no Qt child widgets, and the findChild calls below would come
    // back empty.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    setFileFilter(dialog, c.filter);

    // fileTypeCombo is the object name Qt's own dialog gives its list of filters.
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    QStringList shown;
    for (int i = 0; i < types->count(); ++i)
        shown << types->itemText(i);
    QStringList expectedShown;
    for (const char* s : c.shown)
        expectedShown << q(s);
    EXPECT_EQ(shown, expectedShown);

    // The model holds the patterns of the entry in use, which is the first one once the filters
    // are set; in the first case that is *.bsy, *.bsl and *.bsj, without the later entries.
    auto* model = dialog.findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    QStringList expectedPatterns;
    for (const char* p : c.patterns)
        expectedPatterns << q(p);
    EXPECT_EQ(model->nameFilters(), expectedPatterns);
}

// gtest takes only letters, digits and underscores in these names, and they must be unique within
// the table.
INSTANTIATE_TEST_SUITE_P(Filters, FileFilterTest, testing::ValuesIn(kFilterCases),
                         [](const testing::TestParamInfo<FilterCase>& info) { return info.param.name; });

TEST(FileFilterTest, ConversionKeepsDescriptionAndPutsPatternsLast) {
    // Qt reads the patterns from the last pair of brackets, so a description with brackets of its
    // own still gets a second pair. Entries are joined by two semicolons, and the semicolons
    // within an entry become spaces: *.bsl;*.bsq turns into (*.bsl *.bsq).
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
        // Part of the lookup key together with context and source; a text registered with one is
        // not found without it.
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
    for (const Case& c : cases)
        EXPECT_EQ(QCoreApplication::translate(c.context, c.source, c.disambiguation), q(c.chinese)) << c.source;
}

TEST(QtChineseTest, FileListShowsTypesSizesAndDatesInChinese) {
    installQtChineseTranslation(*QCoreApplication::instance());
    test::TempDir dir;
    std::filesystem::create_directory(dir / "子文件夹");
    // Binary contents, which no file type claims.
    test::writeFile(dir / "预算.bsy", std::string(100, '\0'));
    // 3000 bytes are 3000 / 1024 = 2.93 kB, while the 100 bytes above stay below the first unit
    // and are shown as plain bytes.
    test::writeFile(dir / "大文件.bsy", std::string(3000, '\0'));

    QFileSystemModel files;
    // The model lists the folder in the background, so its rows can be counted only after this
    // signal. The spy is connected before setRootPath so that the signal cannot be missed.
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
    const Case cases[] = {
        {"子文件夹", "", "文件夹"}, {"预算.bsy", "100 字节", "未知"}, {"大文件.bsy", "2.93 kB", "未知"}};
    ASSERT_EQ(files.rowCount(root), 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QModelIndex source = files.index(QString::fromStdString((dir / c.name).string()));
        ASSERT_TRUE(source.isValid());
        // Rows of the proxy belong to its own indexes, so the source index is mapped first.
        // Columns 1, 2 and 3 are size, type and date of modification.
        const QModelIndex shown = details.mapFromSource(source);
        EXPECT_EQ(details.index(shown.row(), 1, shown.parent()).data().toString(), q(c.size));
        EXPECT_EQ(details.index(shown.row(), 2, shown.parent()).data().toString(), q(c.type));
        const QString date = details.index(shown.row(), 3, shown.parent()).data().toString();
        EXPECT_EQ(date,
                  QLocale(QLocale::Chinese, QLocale::China).toString(files.lastModified(source), QLocale::ShortFormat));
        EXPECT_FALSE(date.contains(QStringLiteral("M"))) << date.toStdString(); // no AM/PM
    }
}

} // namespace
} // namespace qhkj::app
