#pragma once

#include "analysis/standard_document.h"
#include "core/services.h"

#include <QDialog>

class QLabel;

namespace qhkj::widgets {
class ClickLabel;
}

namespace qhkj::analysis::ui {

// The standard-basis window (form F_red): the notice that introduced the data-format standard, and a
// link that hands out the standard itself. The document lives in the program's folder from the
// first click on the link until the window closes.
class StandardBasisWindow : public QDialog {
    Q_OBJECT
public:
    explicit StandardBasisWindow(core::Services services, QWidget* parent = nullptr);

    // Centres the window on the desktop and shows it modally; returns once it has closed.
    void showModal();
    const StandardDocument& document() const { return m_document; }

public slots:
    void handOutDocument();

protected:
    void done(int result) override;

private:
    void discardDocument();

    StandardDocument m_document;
    QLabel* m_image;
    QLabel* m_heading;
    widgets::ClickLabel* m_link;
};

} // namespace qhkj::analysis::ui
