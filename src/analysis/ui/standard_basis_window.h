#pragma once

#include "analysis/standard_document.h"
#include "core/services.h"

#include <QDialog>

class QLabel;

namespace qhkj::widgets {
class ClickLabel;
}

namespace qhkj::analysis::ui {

// The standard-basis window `TF_red`: the notice that introduced the data-format standard, and a
// link that hands out the standard itself. The document lives in the program's folder from the
// first click on the link until the window closes.
class TF_red : public QDialog {
    Q_OBJECT
public:
    explicit TF_red(core::Services services, QWidget* parent = nullptr);

    // Centres the window on the desktop and shows it modally; returns once it has closed.
    void showModal();
    const StandardDocument& document() const { return m_document; }

public slots:
    void RzURLLabel2Click();

protected:
    void done(int result) override;

private:
    void FormClose();

    StandardDocument m_document;
    QLabel* m_image;
    QLabel* m_heading;
    widgets::ClickLabel* m_link;
};

} // namespace qhkj::analysis::ui
