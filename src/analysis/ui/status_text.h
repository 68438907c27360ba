#pragma once

#include <QDateTime>
#include <QString>

#include <filesystem>
#include <optional>

namespace qhkj::analysis::ui {

// "星期一" … "星期日" for Qt's day of the week (1 = Monday … 7 = Sunday).
QString chineseWeekday(int dayOfWeek);

// The status bar clock: "YYYY年MM月DD日 dddd hh:mm:ss" with the Chinese weekday, 24-hour time.
QString statusClockText(const QDateTime& time);

// A lock key's light as the kernel shows it; nullopt when no keyboard exposes that light.
struct LockLights {
    std::optional<bool> numLock;
    std::optional<bool> capsLock;
};

// Reads the keyboard lights under a sysfs LED folder ("/sys/class/leds": entries such as
// "input3::numlock" with a "brightness" file). A light counts as on when any keyboard has it on.
LockLights readLockLights(const std::filesystem::path& ledRoot = "/sys/class/leds");

// A label or tab caption as written by the system ("\r\n", "\n\r" or a lone "\r" break the line),
// turned into the text Qt shows.
QString displayText(const QString& caption);

} // namespace qhkj::analysis::ui
