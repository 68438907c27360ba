#include "analysis/ui/notice_picture.h"

#include "widgets/cjk_fonts.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace qhkj::analysis::ui::pictures {

namespace {

constexpr QSize kPage{900, 740};
constexpr int kMargin = 56;
const QColor kRed{230, 0, 0};
const QColor kInk{30, 30, 30};

// Paragraphs of the body, each opened with two full-width spaces as a printed notice indents them.
const char* const kBody[] = {
    "为规范我市建设工程施工招投标活动中商务标电子询标文件的编制和使用，统一电子询标文件的数据格式，"
    "提高询标、评标工作的效率和质量，我委组织编制了《岚川市施工商务标电子询标文件数据格式标准》，"
    "现予发布，自2025年12月1日起施行。",
    "自施行之日起，我市建设工程施工招投标活动中招标人提供的招标控制价和投标人提供的投标报价，"
    "均应按本标准生成商务标电子询标文件（扩展名为.bsx）。计价软件的开发单位应按本标准调整相应软件。",
    "执行中的问题和建议，请及时反馈岚川市建设工程造价管理站。",
};

// Draws text wrapped into the width from x and answers the y below it.
int paragraph(QPainter& p, const QString& text, int x, int y, int width, int flags = Qt::AlignLeft) {
    const QRect box(x, y, width, 1000);
    const QRect used = p.boundingRect(box, flags | Qt::TextWordWrap, text);
    p.drawText(QRect(x, y, width, used.height()), flags | Qt::TextWordWrap, text);
    return y + used.height();
}

} // namespace

NoticePicture noticePicture() {
    NoticePicture notice;
    notice.page = QPixmap(kPage);
    notice.page.fill(Qt::white);
    QPainter p(&notice.page);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const int width = kPage.width() - 2 * kMargin;

    notice.heading = QRect(0, 18, kPage.width(), 70);

    // Document number, then the red rule with a star in its middle.
    p.setPen(kInk);
    p.setFont(widgets::songti(18));
    p.drawText(QRect(0, 100, kPage.width(), 26), Qt::AlignCenter, QStringLiteral("岚建委〔2025〕58号"));
    const int rule = 140;
    const int star = kPage.width() / 2;
    p.fillRect(QRect(kMargin - 16, rule - 1, star - 18 - (kMargin - 16), 3), kRed);
    p.fillRect(QRect(star + 18, rule - 1, kPage.width() - kMargin + 16 - (star + 18), 3), kRed);
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 == 0 ? 11.0 : 4.4;
        const double a = (i * 36.0 - 90.0) * 3.14159265358979 / 180.0;
        const QPointF pt(star + r * std::cos(a), rule + r * std::sin(a));
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    path.closeSubpath();
    p.fillPath(path, kRed);

    // Title.
    p.setFont(widgets::heiti(25));
    int y = paragraph(p, QStringLiteral("关于发布《岚川市施工商务标电子询标文件数据格式标准》的通知"), kMargin, 166,
                      width, Qt::AlignHCenter);

    // Addressees and body.
    const QFont body = widgets::songti(18);
    p.setFont(body);
    const int lineGap = 10;
    y = paragraph(p, QStringLiteral("各区县建设行政主管部门，各有关单位："), kMargin, y + 22, width) + lineGap;
    for (const char* text : kBody)
        y = paragraph(p, QStringLiteral("　　") + QString::fromUtf8(text), kMargin, y, width) + lineGap;

    // The attachment: its file name is the window's link, drawn over the picture.
    const QString attachment = QStringLiteral("　　附件：");
    const QFontMetrics metrics(body);
    y += 8;
    p.drawText(QPoint(kMargin, y + metrics.ascent()), attachment);
    notice.attachment = QPoint(kMargin + metrics.horizontalAdvance(attachment), y);
    notice.attachmentHeight = metrics.height();
    y += metrics.height() + 40;

    // Signature towards the right, the date centred under it.
    const QString signer = QStringLiteral("岚川市城乡建设委员会");
    const int signWidth = metrics.horizontalAdvance(signer);
    const QRect sign(kPage.width() - kMargin - 40 - signWidth, y, signWidth, metrics.height());
    p.drawText(sign, Qt::AlignCenter, signer);
    p.drawText(sign.translated(0, metrics.height() + 6), Qt::AlignCenter, QStringLiteral("2025年11月18日"));

    // The printing note between two rules at the foot of the page.
    const int foot = kPage.height() - 64;
    p.setPen(QPen(kInk, 1));
    p.drawLine(kMargin, foot, kPage.width() - kMargin, foot);
    p.drawLine(kMargin, foot + 34, kPage.width() - kMargin, foot + 34);
    p.setFont(widgets::songti(15));
    const QRect note(kMargin + 8, foot, width - 16, 34);
    p.drawText(note, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("岚川市城乡建设委员会办公室"));
    p.drawText(note, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("2025年11月18日印发"));
    return notice;
}

} // namespace qhkj::analysis::ui::pictures
