#include "widgets/qt_translation.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <string_view>

namespace qhkj::widgets {

namespace {

// Texts of Qt 6 that its Chinese translation does not have yet.
struct Missing {
    std::string_view context;
    std::string_view source;
    std::string_view chinese;
};

constexpr Missing kMissing[] = {
    {"QAbstractFileIconProvider", "Folder", "文件夹"}, {"QAbstractFileIconProvider", "Drive", "驱动器"},
    {"QAbstractFileIconProvider", "Unknown", "未知"},  {"QAbstractFileIconProvider", "File Folder", "文件夹"},
    {"QAbstractFileIconProvider", "Alias", "替身"},    {"QAbstractFileIconProvider", "Shortcut", "快捷方式"},
};

class MissingTextsTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* sourceText, const char* /*disambiguation*/,
                      int /*n*/) const override {
        if (context == nullptr || sourceText == nullptr) return {};
        for (const Missing& m : kMissing)
            if (m.context == context && m.source == sourceText)
                return QString::fromUtf8(m.chinese.data(), static_cast<qsizetype>(m.chinese.size()));
        return {};
    }
    bool isEmpty() const override { return false; }
};

} // namespace

bool installQtChineseTranslation(QCoreApplication& application) {
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // The application owns the translators, so they live as long as any window that asks them.
    auto* qtTexts = new QTranslator(&application);
    const bool loaded =
        qtTexts->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    if (loaded)
        QCoreApplication::installTranslator(qtTexts);
    else
        delete qtTexts;
    // Installed last, asked first; it answers only what Qt's translation lacks.
    QCoreApplication::installTranslator(new MissingTextsTranslator(&application));
    return loaded;
}

} // namespace qhkj::widgets
