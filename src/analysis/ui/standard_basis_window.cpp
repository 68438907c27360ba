/*
 * Shows the picture of a notice with a heading and a clickable link laid over it, and passes
 * clicks to the StandardDocument member. noticePicture() supplies the picture together with the
 * places of both labels, so they belong to the same coordinates. The link may be clicked
 * repeatedly while the window is open; done() then discards the document before the dialog
 * finishes.
 */
#include "analysis/ui/standard_basis_window.h"

#include "analysis/ui/notice_picture.h"
#include "widgets/cjk_fonts.h"
#include "widgets/click_label.h"

#include <QGridLayout>
#include <QLabel>
#include <QScreen>

namespace qhkj::analysis::ui {

StandardBasisWindow::StandardBasisWindow(core::Services services, QWidget* parent)
    : QDialog(parent), m_document(services) {
    setObjectName(QStringLiteral("F_red"));
    setWindowTitle(QStringLiteral("标准依据"));
    // Only the system menu: no minimise or maximise button.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(1052, 798);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    const pictures::NoticePicture notice = pictures::noticePicture();
    // The picture keeps its size and stays centred; heading and link lie over it at their places.
    auto* page = new QWidget(this);
    // Fixed to the picture's size, so the notice's coordinates can be used unchanged as positions
    // on this widget.
    page->setFixedSize(notice.page.size());
    // Created before the heading and the link: later siblings are stacked on top, and the picture
    // would otherwise cover them.
    m_image = new QLabel(page);
    m_image->setObjectName(QStringLiteral("Image_red"));
    m_image->setPixmap(notice.page);
    m_image->setGeometry(page->rect());

    m_heading = new QLabel(QStringLiteral("岚川市城乡建设委员会文件"), page);
    m_heading->setObjectName(QStringLiteral("RzLabel1"));
    QFont headingFont = widgets::songti(54, true);
    headingFont.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    m_heading->setFont(headingFont);
    // Starts from the label's own palette, so only the text colour changes.
    QPalette red = m_heading->palette();
    red.setColor(QPalette::WindowText, QColor(230, 0, 0));
    m_heading->setPalette(red);
    m_heading->setAlignment(Qt::AlignCenter);
    m_heading->setGeometry(notice.heading);

    m_link = new widgets::ClickLabel(
        QString::fromUtf8(kStandardDocumentFile.data(), static_cast<qsizetype>(kStandardDocumentFile.size())), page);
    m_link->setObjectName(QStringLiteral("RzURLLabel2"));
    QFont linkFont = widgets::songti(18, true);
    linkFont.setUnderline(true);
    m_link->setFont(linkFont);
    QPalette link = m_link->palette();
    // A label draws plain text in the WindowText colour, so the palette's link colour is copied
    // into that role.
    link.setColor(QPalette::WindowText, link.color(QPalette::Link));
    m_link->setPalette(link);
    m_link->setCursor(Qt::PointingHandCursor);
    // Must follow setFont() and precede move(): the size depends on the font, and the centring
    // uses the height. With an attachment height of 40 and a label 30 high, the link sits 5 pixels
    // below the attachment's y.
    m_link->adjustSize();
    m_link->move(notice.attachment.x(), notice.attachment.y() + (notice.attachmentHeight - m_link->height()) / 2);
    connect(m_link, &widgets::ClickLabel::clicked, this, &StandardBasisWindow::handOutDocument);

    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The alignment keeps the page in the middle of a larger window instead of at its top left.
    layout->addWidget(page, 0, 0, Qt::AlignCenter);
}

void StandardBasisWindow::showModal() {
    if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
    exec();
}

void StandardBasisWindow::handOutDocument() {
    m_document.handOut();
}

void StandardBasisWindow::done(int result) {
    // Discarded on every way of closing that ends in done(), and before finished() is emitted.
    discardDocument();
    QDialog::done(result);
}

void StandardBasisWindow::discardDocument() {
    m_document.discard();
}

} // namespace qhkj::analysis::ui
