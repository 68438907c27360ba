/*
 * Builds the download page: three titled groups of link labels stacked in one column, with a
 * stretch below that takes the spare height. A label carries the id of its link rather than an
 * address. A click hands that id to openLink, which looks the link up again and opens it through
 * the platform.
 */
#include "shell/downloads_panel.h"

#include "core/web_links.h"
#include "widgets/cjk_fonts.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace qhkj::shell {

namespace {

// A string_view need not end in a null character, so the length is passed along.
QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

DownloadsPanel::DownloadsPanel(platform::Platform& platform, QWidget* parent)
    : FunctionPanel(QStringLiteral("RP7"), QStringLiteral("RzL_all7"),
                    QStringLiteral("下载最新版本计价软件和造价信息数据文件。"), Qt::black, parent),
      m_platform(platform) {
    auto* body = new QWidget(this);
    body->setGeometry(20, 96, 630, 420);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);

    auto makeLink = [this](const core::WebLink& link, QWidget* parent) {
        auto* label = new QLabel(parent);
        label->setObjectName(qs(link.id));
        // The label shows rich text, so the caption is escaped; otherwise a < or & in it would be
        // read as markup. The href is what linkActivated reports.
        label->setText(QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:underline\">%3</a>")
                           .arg(qs(link.id), label->palette().color(QPalette::Highlight).name(),
                                qs(link.caption).toHtmlEscaped()));
        label->setFont(widgets::songti(14));
        label->setAlignment(Qt::AlignCenter);
        label->setCursor(Qt::PointingHandCursor);
        label->setMinimumHeight(36);
        connect(label, &QLabel::linkActivated, this, &DownloadsPanel::openLink);
        return label;
    };
    auto makeGroup = [](const QString& caption, QWidget* parent) {
        auto* box = new QGroupBox(caption, parent);
        box->setFont(widgets::songti(14, true));
        return box;
    };

    const auto links = core::downloadLinks();
    auto* software = makeGroup(QStringLiteral("下载计价软件"), body);
    auto* grid = new QGridLayout(software);
    // Fills column by column, three rows each: link 4 goes to row 1, column 1. downloadLinks must
    // supply at least six links.
    for (int i = 0; i < 6; ++i)
        grid->addWidget(makeLink(links[static_cast<std::size_t>(i)], software), i % 3, i / 3);
    column->addWidget(software);

    auto* info = makeGroup(QStringLiteral("下载造价信息数据文件"), body);
    (new QVBoxLayout(info))->addWidget(makeLink(core::webLink("RzURL_info"), info));
    column->addWidget(info);

    auto* index = makeGroup(QStringLiteral("阅读造价指数"), body);
    (new QVBoxLayout(index))->addWidget(makeLink(core::webLink("RzURL_index"), index));
    column->addWidget(index);
    column->addStretch(1);
}

// The name must be an id that core::webLink knows, as the labels' hrefs are.
void DownloadsPanel::openLink(const QString& linkName) {
    qhkj::core::openLink(m_platform, core::webLink(linkName.toStdString()));
}

} // namespace qhkj::shell
