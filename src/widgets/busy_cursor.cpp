/*
 * Plays an animated cursor on a widget. load() turns the parsed frames into QCursors and builds
 * m_sequence and m_delaysMs with equal lengths; showOn() sets the first step and step() rearms the
 * single-shot timer for each following one until hideFrom() stops it.
 */
#include "widgets/busy_cursor.h"

#include "widgets/ani_cursor.h"

#include <QImage>
#include <QPixmap>

#include <algorithm>

namespace qhkj::widgets {

std::unique_ptr<BusyCursor> BusyCursor::load(const std::filesystem::path& file) {
    auto ani = loadAniCursor(file);
    if (!ani || ani->frames.empty()) return nullptr;
    std::unique_ptr<BusyCursor> cursor(new BusyCursor);
    for (const auto& f : ani->frames) {
        QImage image(f.width, f.height, QImage::Format_ARGB32);
        for (int y = 0; y < f.height; ++y)
            std::copy_n(f.argb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(f.width), f.width,
                        reinterpret_cast<std::uint32_t*>(image.scanLine(y)));
        cursor->m_frames.emplace_back(QPixmap::fromImage(image), f.hotspotX, f.hotspotY);
    }
    // Indexes outside the frames are dropped, and an empty result falls back to file order, so
    // showOn() can rely on m_sequence[0].
    for (int index : ani->sequence)
        if (index >= 0 && static_cast<std::size_t>(index) < cursor->m_frames.size())
            cursor->m_sequence.push_back(index);
    if (cursor->m_sequence.empty())
        for (std::size_t i = 0; i < cursor->m_frames.size(); ++i)
            cursor->m_sequence.push_back(static_cast<int>(i));
    for (std::size_t i = 0; i < cursor->m_sequence.size(); ++i) {
        // Rates are in jiffies of 1/60 s.
        const int jiffies = i < ani->jiffies.size() ? ani->jiffies[i] : 6;
        // Six jiffies give 100 ms; a rate of 0 is raised to 16 ms so the timer does not spin.
        cursor->m_delaysMs.push_back(std::max(16, jiffies * 1000 / 60));
    }
    cursor->m_timer.setSingleShot(true);
    connect(&cursor->m_timer, &QTimer::timeout, cursor.get(), &BusyCursor::step);
    return cursor;
}

void BusyCursor::showOn(QWidget* widget) {
    // Repeated calls must not restart a running animation.
    if (m_widget == widget && m_timer.isActive()) return;
    m_widget = widget;
    m_step = 0;
    widget->setCursor(m_frames[static_cast<std::size_t>(m_sequence[0])]);
    if (m_sequence.size() > 1) m_timer.start(m_delaysMs[0]);
}

void BusyCursor::hideFrom(QWidget* widget) {
    if (m_widget != widget) return;
    m_timer.stop();
    widget->unsetCursor();
    m_widget = nullptr;
}

void BusyCursor::step() {
    // The QPointer is null once the widget is destroyed; returning without rearming ends the
    // animation.
    if (!m_widget) return;
    m_step = (m_step + 1) % m_sequence.size();
    m_widget->setCursor(m_frames[static_cast<std::size_t>(m_sequence[m_step])]);
    m_timer.start(m_delaysMs[m_step]);
}

} // namespace qhkj::widgets
