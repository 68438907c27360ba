#pragma once

#include <QCursor>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <memory>
#include <vector>

namespace qhkj::widgets {

// An animated cursor loaded from an .ani file, shown on one widget at a time.
class BusyCursor : public QObject {
    Q_OBJECT
public:
    // Null when the file cannot be read as an animated cursor.
    static std::unique_ptr<BusyCursor> load(const std::filesystem::path& file);

    void showOn(QWidget* widget);
    void hideFrom(QWidget* widget);
    std::size_t frameCount() const { return m_frames.size(); }

private:
    BusyCursor() = default;
    void step();

    std::vector<QCursor> m_frames;
    std::vector<int> m_sequence;
    std::vector<int> m_delaysMs;
    std::size_t m_step = 0;
    QTimer m_timer;
    QPointer<QWidget> m_widget;
};

} // namespace qhkj::widgets
