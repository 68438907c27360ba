/*
 * Supplies a Chinese date and clock line, the state of the lock keys read from a directory of
 * LEDs, and captions with uniform line breaks. The functions share no state.
 */
#include "analysis/ui/status_text.h"

#include <fstream>
#include <string>
#include <system_error>

namespace qhkj::analysis::ui {

QString chineseWeekday(int dayOfWeek) {
    static const char* const kNames[] = {"星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期日"};
    // Counts as QDate::dayOfWeek() does, 1 for Monday to 7 for Sunday. An invalid date gives 0
    // there and so an empty name here.
    if (dayOfWeek < 1 || dayOfWeek > 7) return {};
    return QString::fromUtf8(kNames[dayOfWeek - 1]);
}

QString statusClockText(const QDateTime& time) {
    const QDate d = time.date();
    const QTime t = time.time();
    // Month and day are padded to two digits, so March gives "03" and the line keeps its length.
    return QStringLiteral("%1年%2月%3日 %4 %5")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'))
        .arg(chineseWeekday(d.dayOfWeek()), t.toString(QStringLiteral("HH:mm:ss")));
}

LockLights readLockLights(const std::filesystem::path& ledRoot) {
    LockLights lights;
    std::error_code ec;
    std::filesystem::directory_iterator it(ledRoot, ec);
    if (ec) return lights;
    // Several keyboards may each have a light: one that is on is enough. A light stays unset if
    // none of its files could be read.
    auto merge = [](std::optional<bool>& light, bool on) { light = light.value_or(false) || on; };
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        const bool num = name.ends_with("::numlock");
        const bool caps = name.ends_with("::capslock");
        if (!num && !caps) continue;
        std::ifstream in(entry.path() / "brightness");
        int brightness = 0;
        if (!(in >> brightness)) continue;
        merge(num ? lights.numLock : lights.capsLock, brightness > 0);
    }
    return lights;
}

QString displayText(const QString& caption) {
    QString text = caption;
    // The pairs go first; replacing single "\r" earlier would turn one "\r\n" into two line
    // breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace qhkj::analysis::ui
