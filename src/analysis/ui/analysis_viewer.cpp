/*
 * Builds and runs the modal window that shows a parsed inquiry file as labels, grids and plain
 * text. The constructor creates all widgets; labels, specialty tabs, queries and text lines are
 * then filled in through the view methods, and the first showing selects the start page, loads the
 * first specialty and starts the content check on its own thread. The grids share one database
 * connection, so release() closes their models before the connection. Toolbar and group handlers
 * run through guarded(), which turns exceptions into a message box. The check reports back through
 * a locked channel that outlives the window if need be.
 */
#include "analysis/ui/analysis_viewer.h"

#include "analysis/detail_statements.h"
#include "analysis/ui/caption_label.h"
#include "analysis/ui/data_grid.h"
#include "analysis/ui/grid_columns.h"
#include "analysis/ui/lazy_query_model.h"
#include "analysis/ui/project_detail_text.h"
#include "analysis/ui/review_target.h"
#include "analysis/ui/side_tabs.h"
#include "analysis/ui/status_text.h"
#include "analysis/ui/viewer_pictures.h"
#include "analysis/ui/viewer_widgets.h"
#include "analysis/ui/xml_text_editor.h"
#include "bsx/document.h"
#include "platform/system_error_text.h"
#include "review/content_check.h"
#include "review/spreadsheet_export.h"
#include "review/ui/review_page.h"
#include "widgets/cjk_fonts.h"
#include "widgets/function_bar.h"
#include "widgets/grid_tools.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QEventLoop>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <atomic>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace qhkj::analysis::ui {

namespace {

// The literals in this source hold Chinese text as UTF-8, so they have to be decoded as such; both
// overloads do that, which lets literals and std::string values be passed alike.
QString q(const char* s) {
    return QString::fromUtf8(s);
}
QString q(const std::string& s) {
    return QString::fromStdString(s);
}

constexpr QSize kClientSize{1008, 668};
constexpr int kTopHeight = 46;
constexpr int kStatusHeight = 24;
constexpr int kGroupBarWidth = 183;
constexpr int kTitleHeight = 40;
// The window is laid out by absolute positions, and these sizes follow from one another: 668 - 46
// - 24 leaves 598 for the main area, 1008 - 183 gives pages 825 wide, and 598 - 40 makes them 558
// high. The literals 1008 and 668 repeat kClientSize and must change together with it.
constexpr int kMainHeight = 668 - kTopHeight - kStatusHeight;
constexpr int kPageWidth = 1008 - kGroupBarWidth;
constexpr int kPageHeight = kMainHeight - kTitleHeight;

// The label colour of the detail grid, 16244946 in the system's BGR notation.
const QColor kLabelColour{210, 224, 247};
const QColor kNavy{0, 0, 128};
constexpr int kDetailRowHeight = 46;
// The columns add up to 731 pixels, which with the border has to stay within the page width of
// 825, since the detail grid has its scroll bars switched off.
constexpr int kDetailWidths[4] = {159, 214, 155, 203};
constexpr QSize kTwoLinePanel{156, 40};

// Blink clock: the text shows for three ticks and hides for one.
constexpr int kBlinkTickMs = 250;
constexpr int kBlinkPeriod = 4;

struct Group {
    const char* caption;
    const char* item;
};
constexpr int kGroupCount = 7;
// The position in this table is what links a group to the rest: entry i belongs to group number i
// + 1, to handlers[i] in buildAnalysisPages() and to page i of m_informationPages. A new or moved
// group has to be changed in all three places.
constexpr Group kGroups[kGroupCount] = {
    {"信息1", "询标文件头信息"},
    {"信息2", "工程量清单总价汇总表"},
    {"信息3", "分部分项工程项目清单计价合计表"},
    {"信息4", "措施项目清单计价合计表"},
    {"信息5", "专业工程"},
    {"信息6", "计价工料机价格表"},
    {"复核", "复核结果"},
};
// Group numbers count from 1, so this is kGroups[6] and the seventh information page.
constexpr int kReviewGroup = 7;

constexpr const char* kExcelCaption = "导出Excel";
constexpr const char* kFindCaption = "查找";

// One row of the file information page: the label to fill, its painted caption, the badge with its
// colour and tooltip, and whether long values wrap.
struct InfoItem {
    const char* label;
    const char* caption;
    const char* badge;
    QColor colour;
    const char* hint;
    bool wrap;
};

// The label names must keep their "RzL_" start: the constructor registers labels by that prefix,
// and the icon's object name is made by cutting off those four characters. The page builder counts
// to 8 on its own, so the table's length and its loops go together.
const InfoItem kFileInformationItems[8] = {
    {"RzL_Ver", "XML文件版本", "XML", QColor(230, 120, 30),
     "XML（Extensible Markup Language，可扩展标记语言）：一种用标签描述数据结构的文本格式，"
     "电子询标文件即以XML书写。",
     false},
    {"RzL_encoding", "XML文件编码", "UTF", QColor(40, 150, 90),
     "UTF-8（8-bit Unicode Transformation Format）：Unicode的一种变长编码，"
     "每个字符用1至4个字节表示，与ASCII兼容。",
     false},
    {"RzL_CPU", "运行机器CPU ID号", "CPU", QColor(60, 110, 220), "中央处理器（CPU，Central Processing Unit）唯一序列号",
     false},
    {"RzL_NetCard", "运行机器网卡地址", "MAC", QColor(120, 80, 200),
     "MAC地址：网卡的物理地址，由六个字节组成，以十六进制书写，例如 00-1A-2B-3C-4D-5E。", false},
    {"RzL_SoftVer", "计价软件版本", "V", QColor(200, 60, 60), "岚川市建设工程计价系统的版本信息", true},
    {"RzL_CostFilename", "计价文件名称", "名", QColor(30, 140, 160), "生成BSX文件的计价文件名称", true},
    {"RzL_CostFilesize", "计价文件大小(字节)", "B", QColor(150, 120, 40),
     "字节单位：\n1 KB = 1024 B\n1 MB = 1024 KB\n1 GB = 1024 MB\n1 TB = 1024 GB\n1 PB = 1024 TB", false},
    {"RzL_CostFileLastmodi", "计价文件修改时间", "时", QColor(90, 90, 90), "计价文件最后一次编辑保存的时间", false},
};

struct ProjectItem {
    const char* label;
    const char* caption;
    bool wrap;
};
const ProjectItem kProjectItemsLeft[4] = {
    {"RzL_ProjName", "工程项目名称", true},
    {"RzL_InviteNum", "招标编号", false},
    {"RzL_ConstructUnit", "建设单位", false},
    {"RzL_EditUnit", "编制单位", false},
};
const ProjectItem kProjectItemsRight[3] = {
    {"RzL_TenderClass", "询标文件类型", false},
    {"RzL_QuotaVer", "预算基价版本", false},
    {"RzL_TaxMethod", "计税方法", false},
};

const char* const kMainTip = "解析文件功能与招投标活动无关，且不改动原询标文件，因此本公司不负任何责任。\r"
                             "电子询标文件的数据格式标准请参照相应的“标准依据”，本公司对此无解释权。";

// Paints the cells of `RzSD1` through the window's handler.
class DetailCellDelegate : public QStyledItemDelegate {
public:
    // The grid is the delegate's parent and so deletes it; setItemDelegate() takes no ownership.
    // The window pointer stays valid because the grid itself lives inside the window.
    DetailCellDelegate(const AnalysisViewer* window, QTableWidget* grid)
        : QStyledItemDelegate(grid), m_window(window), m_grid(grid) {}

    // The current cell is worked out here and passed on as a flag, because the handler receives
    // only the column and the text, not the index.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        m_window->paintDetailCell(painter, option, index.column(), index.data().toString(),
                                  index == m_grid->currentIndex());
    }

private:
    const AnalysisViewer* m_window;
    QTableWidget* m_grid;
};

} // namespace

// Order matters here. The pages and the status bar must exist before the labels are collected,
// since labels made later would be unknown to setLabel(), and before the first blinkTick(), which
// uses the clock and the key indicators without testing them.
AnalysisViewer::AnalysisViewer(core::Services services, ViewerOptions options, QWidget* parent)
    : QDialog(parent), m_services(services), m_options(std::move(options)) {
    setObjectName(QStringLiteral("F_openBSX"));
    setWindowTitle(q("解析电子询标文件"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(kClientSize);
    setModal(true);
    setFont(widgets::songti(12));

    buildTop();

    m_modePages = new QStackedWidget(this);
    m_modePages->setObjectName(QStringLiteral("RzPC_main"));
    m_modePages->setGeometry(0, kTopHeight, kClientSize.width(), kMainHeight);
    auto* analysisPage = new QWidget;
    analysisPage->setObjectName(QStringLiteral("TabSheet1"));
    auto* textPage = new QWidget;
    textPage->setObjectName(QStringLiteral("TabSheet2"));
    m_modePages->addWidget(analysisPage);
    m_modePages->addWidget(textPage);
    buildAnalysisPages(analysisPage);
    buildTextPage(textPage);
    buildStatusBar();

    // findChildren() searches the whole widget tree, so labels on hidden pages and on the detail
    // panel are found too. Only names starting with "RzL_" are registered; the status note and the
    // two panels over the detail grid are reached through their own members instead.
    for (auto* l : findChildren<CaptionLabel*>())
        if (l->objectName().startsWith(QStringLiteral("RzL_"))) m_labels.emplace(l->objectName().toStdString(), l);

    m_blink = new QTimer(this);
    m_blink->setInterval(kBlinkTickMs);
    connect(m_blink, &QTimer::timeout, this, &AnalysisViewer::blinkTick);
    m_blink->start();
    // The first tick is run by hand so that the clock and the lock lights are filled in at once
    // and not a quarter of a second later.
    blinkTick();

    // Installed on the application, the filter sees the events of all objects on the main thread,
    // including other windows, so eventFilter() has to pick out its own. Qt drops the filter by
    // itself when the window is destroyed.
    qApp->installEventFilter(this);
}

// The meeting point of the window and its check threads. Both sides hold it through a shared_ptr,
// so it lasts as long as the later of them; receiver is read and cleared only under the mutex, and
// null means that the window is gone.
struct AnalysisViewer::CheckChannel {
    std::mutex mutex;
    AnalysisViewer* receiver = nullptr;
};

AnalysisViewer::~AnalysisViewer() {
    if (m_checkChannel) {
        // A check still running finds nobody to deliver to and ends on its own.
        const std::lock_guard lock(m_checkChannel->mutex);
        m_checkChannel->receiver = nullptr;
    }
    // Covers a window that was never shown or not closed through done(); after a normal close
    // release() returns at once.
    release();
}

// ---------------------------------------------------------------------------------------------
// Building

CaptionLabel* AnalysisViewer::makeLabel(const char* name, QWidget* parent, const QRect& geometry, bool wrap) {
    auto* l = new CaptionLabel(q(name), parent);
    l->setGeometry(geometry);
    l->setWordWrap(wrap);
    l->setFont(widgets::songti(14));
    l->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    return l;
}

// Creates a grid with its query model and enters it in m_grids under its name. That entry is what
// openGrid(), openFind(), showFinding() and release() work from, so a data grid made in another
// way would keep its statement open when the connection closes. The model's name follows the
// grid's: "DBG_cshj" gives "ado_cshj".
DataGrid* AnalysisViewer::makeGrid(const char* gridName, QWidget* parent) {
    auto* model = new LazyQueryModel(m_connection, gridColumns(gridName), this);
    model->setObjectName(QString::fromUtf8(gridName).replace(QStringLiteral("DBG_"), QStringLiteral("ado_")));
    auto* grid = new DataGrid(q(gridName), model, parent);
    m_grids.emplace(gridName, grid);
    connect(grid->tools(), &widgets::GridTools::notFound, this, &AnalysisViewer::reportNotFound);
    connect(grid->tools(), &widgets::GridTools::exportRequested, this, [this] { guarded([this] { exportExcel(); }); });
    return grid;
}

void AnalysisViewer::buildTop() {
    auto* top = new QLabel(this);
    top->setObjectName(QStringLiteral("RzP_top"));
    top->setGeometry(0, 0, kClientSize.width(), kTopHeight);
    top->setPixmap(pictures::topStrip(top->size()));

    auto* toolbar = new QWidget(top);
    toolbar->setObjectName(QStringLiteral("RzToolbar1"));
    toolbar->setGeometry(2, 0, 206, kTopHeight);
    // Buttons are 66 wide and placed 68 apart, at 2, 70 and 138; the last one ends at 204, inside
    // the toolbar's 206.
    auto makeButton = [&](const char* name, const char* caption, const QPixmap& picture, int x) {
        auto* b = new QToolButton(toolbar);
        b->setObjectName(q(name));
        b->setText(q(caption));
        b->setIcon(QIcon(picture));
        b->setIconSize(QSize(20, 20));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(true);
        b->setFont(widgets::songti(12));
        b->setGeometry(x, 3, 66, 40);
        return b;
    };
    m_standardBasisButton = makeButton("RzTB_ref", "标准依据", pictures::bookGlyph({20, 20}), 2);
    m_reportButton = makeButton("RzTB_rpt", "解析报告", pictures::reportGlyph({20, 20}), 70);
    connect(m_standardBasisButton, &QToolButton::clicked, this, [this] { guarded([this] { openStandardBasis(); }); });
    connect(m_reportButton, &QToolButton::clicked, this, [this] { guarded([this] { openReport(); }); });
    m_excelButton =
        makeButton("RzTB_xlsx", kExcelCaption, style()->standardIcon(QStyle::SP_DialogSaveButton).pixmap(20, 20), 138);
    m_excelButton->setToolTip(q("将询标文件的各表导出为Excel工作簿"));
    connect(m_excelButton, &QToolButton::clicked, this, [this] { guarded([this] { exportExcel(); }); });

    auto* tip = new CaptionLabel(QStringLiteral("RzL_maintip"), top, q(kMainTip));
    tip->setGeometry(214, 2, 660, 42);
    tip->setFont(widgets::songti(12, true));
    tip->setStyleSheet(QStringLiteral("color: red;"));
    tip->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    // Blinking needs both steps: the label is marked as blinking, and the list is how blinkTick()
    // reaches it to pass on the phase.
    tip->setBlinking(true);
    m_blinkingLabels.push_back(tip);

    m_modeSwitch = new SliderSwitch(QStringLiteral("sSlider1"), q("解析模式"), q("文本模式"), top);
    m_modeSwitch->setGeometry(kClientSize.width() - 120, 10, 112, 26);
    connect(m_modeSwitch, &SliderSwitch::changing, this, &AnalysisViewer::setTextMode);
}

void AnalysisViewer::buildAnalysisPages(QWidget* page) {
    m_groupBar = new widgets::FunctionBar(page);
    m_groupBar->setGeometry(0, 0, kGroupBarWidth, kMainHeight);
    // Listed in the order of kGroups, as the loop below pairs them by index.
    const std::function<void()> handlers[kGroupCount] = {
        [this] { showFileInformation(); }, [this] { showProjectInformation(); }, [this] { showItemTotals(); },
        [this] { showMeasureTotals(); },   [this] { showSpecialties(); },        [this] { showPriceTable(); },
        [this] { showReview(); },
    };
    for (int i = 0; i < kGroupCount; ++i) {
        auto* item = m_groupBar->addGroup(i + 1, q(kGroups[i].caption), q(kGroups[i].item));
        // The longest item caption needs the width that the main window's indent takes.
        item->setStyleSheet(
            item->styleSheet().replace(QStringLiteral("padding-left: 18px"), QStringLiteral("padding-left: 3px")));
        item->setFont(widgets::songti(11, true));
        // The handler is copied into the connection because the handlers array is gone once this
        // method returns.
        connect(item, &QPushButton::clicked, this, [this, h = handlers[i]] { guarded(h); });
    }

    auto* top = new CaptionLabel(QStringLiteral("RzL_xx_top"), page);
    top->setGeometry(kGroupBarWidth, 0, kPageWidth, kTitleHeight);
    top->setFont(widgets::songti(15, true));
    top->setStyleSheet(QStringLiteral("color: blue;"));
    top->setAlignment(Qt::AlignCenter);

    m_informationPages = new QStackedWidget(page);
    m_informationPages->setObjectName(QStringLiteral("RzPC_xx"));
    m_informationPages->setGeometry(kGroupBarWidth, kTitleHeight, kPageWidth, kPageHeight);

    // Pages are created without a parent; the stack takes them over in addWidget(). The order of
    // those calls fixes the index that selectGroup() computes, so the specialty page must stay
    // fifth and the review page seventh.
    auto* info1 = new QWidget;
    buildFileInformationPage(info1);
    auto* info2 = new QWidget;
    buildProjectInformationPage(info2);
    auto* info5 = new QWidget;
    buildSpecialtyPage(info5);
    m_informationPages->addWidget(info1);
    m_informationPages->addWidget(info2);
    m_informationPages->addWidget(buildGridPage("RzL_TableName_fbfxhj", "DBG_fbfxhj"));
    m_informationPages->addWidget(buildGridPage("RzL_TableName_cshj", "DBG_cshj"));
    m_informationPages->addWidget(info5);
    m_informationPages->addWidget(buildGridPage("RzL_TableName_glj", "DBG_glj"));
    m_reviewPage = new review::ui::ReviewPage;
    m_informationPages->addWidget(m_reviewPage);
    // The finding is captured by reference only for the inner call, which guarded() runs before
    // the slot returns.
    connect(m_reviewPage, &review::ui::ReviewPage::findingActivated, this,
            [this](const review::Finding& f) { guarded([this, &f] { showFinding(f); }); });
    connect(m_reviewPage->tools(), &widgets::GridTools::notFound, this, &AnalysisViewer::reportNotFound);
    connect(m_reviewPage->tools(), &widgets::GridTools::exportRequested, this,
            [this] { guarded([this] { exportExcel(); }); });
    for (int i = 0; i < m_informationPages->count(); ++i)
        m_informationPages->widget(i)->setObjectName(QStringLiteral("TabSheet_xx%1").arg(i + 1));
}

void AnalysisViewer::buildFileInformationPage(QWidget* page) {
    constexpr int kFirstRow = 52;
    constexpr int kRowStep = 60;
    constexpr int kRowHeight = 44;
    // The captions are not widgets but are painted into the background picture, at the same
    // heights as the value labels created further down. Row i starts at 52 + i * 60, so the eighth
    // runs from 472 to 516 and stays within the page's 558.
    std::vector<std::pair<QRect, QString>> captions;
    for (int i = 0; i < 8; ++i)
        captions.push_back({QRect(40, kFirstRow + i * kRowStep, 212, kRowHeight), q(kFileInformationItems[i].caption)});
    // Created before the heading, icons and labels, because Qt stacks later siblings on top; made
    // last, it would cover them.
    auto* background = new QLabel(page);
    background->setObjectName(QStringLiteral("Image_info1"));
    background->setGeometry(0, 0, kPageWidth, kPageHeight);
    background->setPixmap(pictures::captionBoard(background->size(), q(kGroups[0].item), captions));

    auto* heading = new QLabel(q(kGroups[0].item), page);
    heading->setGeometry(0, 8, kPageWidth, 32);
    heading->setAlignment(Qt::AlignCenter);
    heading->setFont(widgets::heiti(20, true));
    heading->setStyleSheet(QStringLiteral("color: #000080;"));

    for (int i = 0; i < 8; ++i) {
        const InfoItem& item = kFileInformationItems[i];
        const int y = kFirstRow + i * kRowStep;
        auto* icon = new QLabel(page);
        // mid(4) cuts off "RzL_", so "RzL_CPU" gives the icon name "Image_CPU".
        icon->setObjectName(QStringLiteral("Image_") + q(item.label).mid(4));
        icon->setGeometry(264, y + (kRowHeight - 24) / 2, 24, 24);
        icon->setPixmap(pictures::badge(q(item.badge), item.colour));
        icon->setCursor(Qt::WhatsThisCursor);
        icon->setToolTip(q(item.hint));
        makeLabel(item.label, page, QRect(300, y, 500, kRowHeight), item.wrap);
    }
}

void AnalysisViewer::buildProjectInformationPage(QWidget* page) {
    auto* title = makeLabel("RzL_TableName_qdhz", page, QRect(0, 0, kPageWidth, 32));
    title->setFont(widgets::songti(16, true));
    title->setAlignment(Qt::AlignCenter);

    constexpr int kBoardTop = 32;
    constexpr int kBoardHeight = 152;
    constexpr int kRowStep = 36;
    constexpr int kRowHeight = 30;
    // These rectangles are relative to the board, whereas the value labels below are placed on the
    // page; the labels therefore add kBoardTop. The caption of the first row is at 8 in the
    // picture and its label at 40 on the page.
    std::vector<std::pair<QRect, QString>> captions;
    for (int i = 0; i < 4; ++i)
        captions.push_back({QRect(10, 8 + i * kRowStep, 124, kRowHeight), q(kProjectItemsLeft[i].caption)});
    for (int i = 0; i < 3; ++i)
        captions.push_back({QRect(446, 8 + i * kRowStep, 124, kRowHeight), q(kProjectItemsRight[i].caption)});
    auto* background = new QLabel(page);
    background->setObjectName(QStringLiteral("Image_info2"));
    background->setGeometry(0, kBoardTop, kPageWidth, kBoardHeight);
    background->setPixmap(pictures::captionBoard(background->size(), QString(), captions));
    for (int i = 0; i < 4; ++i) {
        auto* l = makeLabel(kProjectItemsLeft[i].label, page, QRect(140, kBoardTop + 8 + i * kRowStep, 298, kRowHeight),
                            kProjectItemsLeft[i].wrap);
        // The wrapping label gets a smaller font, as its row is only 30 pixels high.
        if (kProjectItemsLeft[i].wrap) l->setFont(widgets::songti(12));
    }
    for (int i = 0; i < 3; ++i)
        makeLabel(kProjectItemsRight[i].label, page, QRect(576, kBoardTop + 8 + i * kRowStep, 240, kRowHeight));

    auto* grid = makeGrid("DBG_qdhz", page);
    // The grid takes what the title and the board leave: it starts at 32 + 152 = 184 and is 558 -
    // 184 = 374 high.
    grid->setGeometry(0, kBoardTop + kBoardHeight, kPageWidth, kPageHeight - kBoardTop - kBoardHeight);
}

// Returns a page without a parent, which the caller must hand to a container. The title takes the
// upper 44 pixels and the grid the remaining 514.
QWidget* AnalysisViewer::buildGridPage(const char* titleName, const char* gridName) {
    auto* page = new QWidget;
    auto* title = makeLabel(titleName, page, QRect(0, 0, kPageWidth, 44));
    title->setFont(widgets::songti(15, true));
    title->setAlignment(Qt::AlignCenter);
    auto* grid = makeGrid(gridName, page);
    grid->setGeometry(0, 44, kPageWidth, kPageHeight - 44);
    return page;
}

void AnalysisViewer::buildSpecialtyPage(QWidget* page) {
    m_specialtyTabs = new MultiLineTabWidget(page);
    m_specialtyTabs->setObjectName(QStringLiteral("RzPC_zy"));
    m_specialtyTabs->setGeometry(0, 0, kPageWidth, kPageHeight);
    m_specialtyTabs->setFont(widgets::songti(12));
    m_specialtyTabs->setUsesScrollButtons(true);
    m_specialtyTabs->tabBar()->setElideMode(Qt::ElideNone);
    connect(m_specialtyTabs, &QTabWidget::currentChanged, this, [this] {
        // Tabs added while the loaders run do not load anything; the window's showing does.
        if (m_firstPagesShown) guarded([this] { showCurrentSpecialty(); });
    });
    buildDetailPanel();
}

// There is a single detail panel for all specialties, not one per tab. It starts out hidden as a
// child of the window, which also lets the constructor find its labels, and loadSpecialty() moves
// it into the tab being shown. The detail grid and both bill grids therefore hold the data of one
// specialty at a time.
void AnalysisViewer::buildDetailPanel() {
    m_detailPanel = new QFrame(this);
    m_detailPanel->setObjectName(QStringLiteral("RzPanel_insertpage"));
    m_detailPanel->hide();
    auto* layout = new QVBoxLayout(m_detailPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    m_specialtyDetailPages = new SideTabs(QStringLiteral("RzPC_xq"), m_detailPanel);
    layout->addWidget(m_specialtyDetailPages);

    // First page: the specialty's details.
    auto* details = new QWidget;
    details->setObjectName(QStringLiteral("TabSheet_xq1"));
    auto* dl = new QVBoxLayout(details);
    dl->setContentsMargins(4, 0, 4, 4);
    auto* title = new CaptionLabel(QStringLiteral("RzL_zyxq"), details, q("\r专 业 工 程 详 情"));
    title->setFont(widgets::heiti(18, true));
    title->setStyleSheet(QStringLiteral("color: #000080;"));
    title->setAlignment(Qt::AlignCenter);
    title->setFixedHeight(48);
    dl->addWidget(title);

    m_detailGrid = new QTableWidget(8, 4, details);
    m_detailGrid->setObjectName(QStringLiteral("RzSD1"));
    m_detailGrid->setFont(widgets::songti(14));
    m_detailGrid->horizontalHeader()->hide();
    m_detailGrid->verticalHeader()->hide();
    m_detailGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_detailGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_detailGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_detailGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_detailGrid->setFrameShape(QFrame::NoFrame);
    m_detailGrid->setStyleSheet(QStringLiteral("QTableWidget { gridline-color: #000080; border: 1px solid #000080; }"));
    m_detailGrid->setItemDelegate(new DetailCellDelegate(this, m_detailGrid));
    // Starts at 2 for a one-pixel border on either side, so the grid becomes 2 + 731 = 733 wide
    // and 8 * 46 + 2 = 370 high. Without scroll bars, a smaller size would cut off cells.
    int width = 2;
    for (int c = 0; c < 4; ++c) {
        m_detailGrid->setColumnWidth(c, kDetailWidths[c]);
        width += kDetailWidths[c];
    }
    // All 32 cells get an item now, because loadSpecialty() writes to item(r, c) without testing
    // for null.
    for (int r = 0; r < 8; ++r) {
        m_detailGrid->setRowHeight(r, kDetailRowHeight);
        for (int c = 0; c < 4; ++c)
            m_detailGrid->setItem(r, c, new QTableWidgetItem);
    }
    m_detailGrid->setFixedSize(width, 8 * kDetailRowHeight + 2);
    dl->addWidget(m_detailGrid, 0, Qt::AlignHCenter);
    dl->addStretch(1);

    // Two-line labels that a cell cannot show lie over column 0 of rows 4 and 5.
    auto makePanel = [&](const char* name, int row) {
        // As a child of the viewport, the panel uses the same coordinates as the cells. Row 4 puts
        // it at 4 * 46 + 2 = 186 and row 5 at 232; 156 by 40 within a cell of 159 by 46 leaves the
        // grid lines visible.
        auto* p = new CaptionLabel(q(name), m_detailGrid->viewport());
        p->setGeometry(1, row * kDetailRowHeight + 2, kTwoLinePanel.width(), kTwoLinePanel.height());
        p->setFont(widgets::songti(14, true));
        // A label is transparent by default, so without its own background the cell beneath would
        // show through. The palette colour is the one that paintDetailCell() uses for label
        // columns.
        p->setAutoFillBackground(true);
        QPalette pal = p->palette();
        pal.setColor(QPalette::Window, kLabelColour);
        p->setPalette(pal);
        p->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
        return p;
    };
    m_itemCountPanel = makePanel("RzP_Z1", 4);
    m_itemQuantityPanel = makePanel("RzP_Z2", 5);

    // Second and third pages: the specialty's two bills.
    auto billPage = [&](const char* pageName, const char* labelName, const char* gridName) {
        auto* page = new QWidget;
        page->setObjectName(q(pageName));
        auto* pl = new QVBoxLayout(page);
        pl->setContentsMargins(2, 0, 2, 2);
        pl->setSpacing(0);
        auto* label = new CaptionLabel(q(labelName), page);
        label->setFont(widgets::songti(14, true));
        label->setAlignment(Qt::AlignCenter);
        label->setFixedHeight(kTitleHeight);
        pl->addWidget(label);
        pl->addWidget(makeGrid(gridName, page), 1);
        return page;
    };
    // showFinding() selects these pages by index, so details, items and measures have to stay in
    // this order.
    m_specialtyDetailPages->addPage(details, q("专业工程详情"));
    m_specialtyDetailPages->addPage(billPage("TabSheet_xq2", "RzL_xx2", "DBG_xx2"), q("分部分项工程项目清单计价表"));
    m_specialtyDetailPages->addPage(billPage("TabSheet_xq3", "RzL_xx3", "DBG_xx3"), q("措施项目清单计价表"));
}

void AnalysisViewer::buildTextPage(QWidget* page) {
    m_textEditor = makeXmlTextEditor(QStringLiteral("RzMemo1"), page);
    m_textEditor->setGeometry(0, 0, kClientSize.width(), kMainHeight);
    m_textFindBar = new widgets::FindBar(m_textEditor);
    connect(m_textFindBar, &widgets::FindBar::findRequested, this, &AnalysisViewer::findInText);
}

void AnalysisViewer::buildStatusBar() {
    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("RzStatusBar1"));
    bar->setGeometry(0, kClientSize.height() - kStatusHeight, kClientSize.width(), kStatusHeight);
    bar->setFrameShape(QFrame::StyledPanel);
    bar->setFont(widgets::songti(12));

    m_numLock = new KeyIndicator(QStringLiteral("RzKeyStatus1"), QStringLiteral("Num Lock"), bar);
    m_numLock->setGeometry(2, 2, 86, 20);
    // This indicator is not in m_blinkingLabels; blinkTick() passes it the phase separately.
    m_numLock->setBlinking(true);
    m_capsLock = new KeyIndicator(QStringLiteral("RzKeyStatus2"), QStringLiteral("Caps Lock"), bar);
    m_capsLock->setGeometry(90, 2, 86, 20);
    m_insert = new KeyIndicator(QStringLiteral("RzKeyStatus3"), QStringLiteral("Insert"), bar);
    m_insert->setGeometry(178, 2, 70, 20);

    auto* fileCaption = new QLabel(q("当前文件:"), bar);
    fileCaption->setObjectName(QStringLiteral("RzStatusPane1"));
    fileCaption->setGeometry(252, 2, 64, 20);

    auto* file = m_fileLabel = new CaptionLabel(QStringLiteral("RzL_filename"), bar);
    file->setGeometry(316, 2, 470, 20);
    file->setStyleSheet(QStringLiteral("color: blue;"));
    file->setCursor(Qt::PointingHandCursor);
    file->setToolTip(q("单击找到文件"));
    connect(file, &CaptionLabel::clicked, this, [this] { guarded([this] { showFileInFolder(); }); });

    // Shown only when the user continued past structure problems; the file name then makes room.
    m_structureNote = new CaptionLabel(QStringLiteral("RzStatusPane2"), bar);
    // The note begins at 566, inside the room the file name normally has (316 to 786). setReview()
    // narrows the name to 246, ending at 562, whenever it shows the note.
    m_structureNote->setGeometry(566, 2, 222, 20);
    m_structureNote->setStyleSheet(QStringLiteral("color: #c00000;"));
    m_structureNote->setToolTip(q("问题列在“复核”页"));
    m_structureNote->setCursor(Qt::PointingHandCursor);
    m_structureNote->hide();
    connect(m_structureNote, &CaptionLabel::clicked, this, [this] { guarded([this] { showReview(); }); });

    m_clock = new CaptionLabel(QStringLiteral("RzClockStatus1"), bar);
    m_clock->setGeometry(790, 2, 214, 20);
    m_clock->setAlignment(Qt::AlignVCenter | Qt::AlignRight);
    m_clock->setBlinking(true);
    m_blinkingLabels.push_back(m_clock);
}

// ---------------------------------------------------------------------------------------------
// AnalysisView

void AnalysisViewer::setLabel(std::string_view name, const std::string& text) {
    // An unknown name is a programming error and throws, so that a misspelt label does not go
    // unnoticed. Known names are those of the "RzL_" labels that existed at the end of the
    // constructor.
    auto it = m_labels.find(name);
    if (it == m_labels.end()) throw std::invalid_argument("the analysis viewer has no label " + std::string(name));
    it->second->setCaption(q(text));
}

std::string AnalysisViewer::label(std::string_view name) const {
    auto it = m_labels.find(name);
    if (it == m_labels.end()) throw std::invalid_argument("the analysis viewer has no label " + std::string(name));
    return it->second->caption().toStdString();
}

int AnalysisViewer::specialtyTabCount() const {
    return m_specialtyTabs->count();
}

// The tab's position is also its key: loadSpecialty() passes the index to the queries as a
// parameter, so tabs have to be added in the order of the specialties' numbers, beginning with 0.
void AnalysisViewer::addSpecialtyTab(const std::string& caption) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet_zy%1").arg(m_specialtyTabs->count() + 1));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    m_specialtyCaptions.push_back(caption);
    QString text = displayText(q(caption));
    // A single "&" in a tab's text marks a shortcut letter and is not shown; doubled, it appears
    // as itself. m_specialtyCaptions keeps the caption as it was given.
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    m_specialtyTabs->addTab(page, text);
}

// Callers name a query, not a grid; gridForQuery() translates, and an empty answer is refused
// before any SQL is run.
void AnalysisViewer::openGrid(std::string_view query, const std::string& sql) {
    const std::string grid = gridForQuery(query);
    if (grid.empty()) throw std::invalid_argument("no grid shows the query " + std::string(query));
    gridModel(grid)->open(sql);
}

void AnalysisViewer::appendTextLine(std::string_view line) {
    // Lines collect in a buffer that goes into the editor in pieces: appending them one at a time
    // would make the editor re-measure its text for every line. The buffer keeps its room.
    constexpr std::size_t kFlushBytes = 4 << 20;
    // The 64 KB beyond the 4 MB limit leave room for the line that crosses it, so that line
    // normally causes no reallocation.
    if (m_textBuffer.capacity() < kFlushBytes) m_textBuffer.reserve(kFlushBytes + (64 << 10));
    // The break goes before a line, not after it, so "a" and "b" become "a\nb" with nothing
    // trailing. m_textLines is not reset by flushText(), which keeps the break when a new piece
    // starts.
    if (m_textLines > 0) m_textBuffer += '\n';
    m_textBuffer += line;
    ++m_textLines;
    if (m_textBuffer.size() >= kFlushBytes) flushText();
}

// SCI_ALLOCATE expects the total size of the document's buffer, not an increase, so the present
// length is added. Giving the size beforehand saves repeated growing while a long text is
// appended.
void AnalysisViewer::reserveText(std::size_t bytes) {
    const auto have = static_cast<std::size_t>(m_textEditor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    m_textEditor->SendScintilla(QsciScintillaBase::SCI_ALLOCATE, static_cast<unsigned long>(have + bytes));
}

// Moves the buffered lines into the editor. Text still in the buffer is invisible to the user and
// to the search, so this runs before the window shows and before a switch to text mode.
void AnalysisViewer::flushText() {
    if (m_textBuffer.empty()) return;
    // A read-only Scintilla document rejects appended text as well, so the lock is lifted for the
    // append and set again afterwards.
    m_textEditor->setReadOnly(false);
    // Without modification events: for each, the editor would make a UTF-16 copy of the piece and
    // count the characters before it, the whole text over again.
    const auto mask = m_textEditor->SendScintilla(QsciScintillaBase::SCI_GETMODEVENTMASK);
    m_textEditor->SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, 0UL);
    m_textEditor->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, static_cast<unsigned long>(m_textBuffer.size()),
                                m_textBuffer.data());
    m_textEditor->SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, static_cast<unsigned long>(mask));
    m_textEditor->setReadOnly(true);
    m_textBuffer.clear();
    // The line-number margin is measured by a string of zeros one longer than the number of
    // digits: 12345 lines give "000000".
    m_textEditor->setMarginWidth(0, QString(QString::number(m_textLines).size() + 1, QLatin1Char('0')));
}

// Only stored here; it enters the detail texts the next time loadSpecialty() runs, and a specialty
// already on show keeps its old texts.
void AnalysisViewer::setBaseEdition(const std::string& edition) {
    m_baseEdition = edition;
}

std::string AnalysisViewer::baseEdition() const {
    return m_baseEdition;
}

// Returns null for a name that makeGrid() has not registered.
LazyQueryModel* AnalysisViewer::gridModel(std::string_view gridName) const {
    auto it = m_grids.find(gridName);
    return it == m_grids.end() ? nullptr : it->second->queryModel();
}

// ---------------------------------------------------------------------------------------------
// Life of the window

void AnalysisViewer::showModal() {
    flushText();
    exec();
}

void AnalysisViewer::release() {
    // Both the closing of the window and the destructor come here, and the flag lets only the
    // first call through. It is set before the work, so a failure halfway is not followed by a
    // second attempt.
    if (m_released) return;
    m_released = true;
    // Statements on the connection must be gone before it closes.
    for (auto& [name, grid] : m_grids)
        grid->queryModel()->close();
    ReleaseWorkingCopy(&m_connection, m_connection.file());
}

void AnalysisViewer::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Show events can come again, for instance when a hidden window is shown once more; placing
    // the window and loading the first pages must happen just once.
    if (m_firstPagesShown) return;
    // With an available area of 1920 by 1040 at the origin, the centre (959, 519) minus the
    // window's own (503, 333) puts the corner at (456, 186).
    if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
    flushText();
    guarded([this] { showFirstPages(); });
    // The check starts once the window is up, so that it never delays its showing.
    QTimer::singleShot(0, this, [this] { guarded([this] { startCheck(); }); });
}

void AnalysisViewer::showFirstPages() {
    // Set before anything is selected, because the tabs' change handler loads nothing while the
    // flag is false, and the call to setCurrentIndex(0) below relies on that handler.
    m_firstPagesShown = true;
    showFileInformation();
    if (m_specialtyTabs->count() > 0) {
        // Qt sends currentChanged only when the index really changes. The first tab added usually
        // is current already, so that case needs the direct call.
        if (m_specialtyTabs->currentIndex() != 0)
            m_specialtyTabs->setCurrentIndex(0); // loads through the change handler
        else
            showCurrentSpecialty();
    }
}

void AnalysisViewer::releaseOnClose() {
    release();
    if (m_options.blockAutoOpen) m_options.blockAutoOpen();
}

// QDialog sends accept, reject and the close box through done(), which makes it the one place to
// release the data. The release is guarded so that an error is reported and the window still
// closes.
void AnalysisViewer::done(int result) {
    guarded([this] { releaseOnClose(); });
    QDialog::done(result);
}

void AnalysisViewer::keyPressEvent(QKeyEvent* event) {
    // The window closes by its close box only, not by Escape.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Handles two things for this window: Ctrl+F, the only key press it swallows, and the lock keys,
// which it merely observes. Other events go on unchanged.
bool AnalysisViewer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Ctrl+F anywhere in the window; taken where it arrives, so it is handled once.
    if (key->matches(QKeySequence::Find)) {
        // Key events also pass through the native window object, which is no QWidget; skipping it
        // leaves the event to the widget that receives it next. Comparing window() keeps out
        // dialogs and message boxes opened from here.
        const auto* widget = qobject_cast<const QWidget*>(watched);
        if (!widget || widget->window() != this) return false;
        guarded([this] { openFind(); });
        return true;
    }
    // A key event travels from the focus widget up to the window; count it once, where it starts.
    QWidget* focus = QApplication::focusWidget();
    QWidget* first = focus && focus->window() == this ? focus : this;
    if (watched != first) return false;
    // A key held down sends repeated presses, which would flip the indicator back and forth.
    if (key->isAutoRepeat()) return false;
    // Where the system's lights can be read, blinkTick() sets the indicators from them, and
    // toggling here as well could show the wrong state until the next tick. Only without a reading
    // is the state followed by counting key presses. Insert has no such light and is toggled each
    // time.
    const LockLights lights = readLockLights(m_options.ledRoot);
    switch (key->key()) {
    case Qt::Key_NumLock:
        if (!lights.numLock) m_numLock->toggle();
        break;
    case Qt::Key_CapsLock:
        if (!lights.capsLock) m_capsLock->toggle();
        break;
    case Qt::Key_Insert:
        m_insert->toggle();
        break;
    default:
        break;
    }
    return false;
}

void AnalysisViewer::blinkTick() {
    // Ticks 0, 1 and 2 show the text, tick 3 hides it and tick 4 shows it again. At 250 ms a tick,
    // that is a cycle of one second, a quarter of it dark.
    const bool shown = (m_blinkTicks++ % kBlinkPeriod) != kBlinkPeriod - 1;
    for (auto* l : m_blinkingLabels)
        l->setBlinkPhase(shown);
    m_numLock->setBlinkPhase(shown);
    m_clock->setCaption(statusClockText(QDateTime::currentDateTime()));
    const LockLights lights = readLockLights(m_options.ledRoot);
    // An empty value means that the light could not be read; the indicator then keeps what the key
    // presses made of it.
    if (lights.numLock) m_numLock->setOn(*lights.numLock);
    if (lights.capsLock) m_capsLock->setOn(*lights.capsLock);
}

// Exceptions must not escape from a slot into Qt's event loop, so handlers that may throw are run
// in here. What a handler did before it failed is not undone. Calls can nest: a tab change made by
// a guarded handler reports its own error, and the outer handler carries on.
void AnalysisViewer::guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        // The application's error box: the error's own text.
        m_services.prompts.message(platform::describeError(e), windowTitle().toStdString(), platform::MsgIcon::Error);
    }
}

// ---------------------------------------------------------------------------------------------
// Handlers

void AnalysisViewer::selectGroup(int number) {
    // number counts from 1 and must lie between 1 and 7, as it indexes kGroups without a check.
    // Group 1 selects page 0 and gives the heading "信息1 — 询标文件头信息".
    m_informationPages->setCurrentIndex(number - 1);
    const Group& g = kGroups[number - 1];
    setLabel("RzL_xx_top", std::string("\r\n") + g.caption + " — " + g.item);
}

void AnalysisViewer::showFileInformation() {
    selectGroup(1);
}
void AnalysisViewer::showProjectInformation() {
    selectGroup(2);
}
void AnalysisViewer::showItemTotals() {
    selectGroup(3);
}
void AnalysisViewer::showMeasureTotals() {
    selectGroup(4);
}
void AnalysisViewer::showSpecialties() {
    selectGroup(5);
}
void AnalysisViewer::showPriceTable() {
    selectGroup(6);
}
void AnalysisViewer::showReview() {
    // The status bar's note leads here in text mode too, where the review page is hidden. Going
    // through the switch, not m_modePages, keeps the slider and the page in step.
    if (m_modePages->currentIndex() != 0) m_modeSwitch->click();
    selectGroup(kReviewGroup);
}

void AnalysisViewer::setTextMode(bool on) {
    if (on) {
        // Lines added since the last flush are still in the buffer and have to reach the editor
        // before its page appears.
        flushText();
        m_modePages->setCurrentIndex(1);
    } else {
        m_modePages->setCurrentIndex(0);
    }
}

void AnalysisViewer::showCurrentSpecialty() {
    const int index = m_specialtyTabs->currentIndex();
    // The index is -1 while there are no tabs.
    if (index >= 0) loadSpecialty(index);
}

// Fills the shared detail panel for one tab: first the detail grid and its two panels, then both
// bills with their names, and finally the panel is moved into the tab. The tab's index is the key
// of all these queries, so the third tab asks for "2".
void AnalysisViewer::loadSpecialty(int index) {
    const std::string k = std::to_string(index);

    Query xx1(m_connection); // ado_xx1
    xx1.setSql(sql::kSelectXx1Ordered);
    xx1.setParam(0, k);
    xx1.open();
    // Only the first record is kept, by column name. Without a record the map stays empty and the
    // lookup below answers nullopt for each field, so the grid is still rewritten and does not
    // keep the previous specialty's values.
    std::map<std::string, std::optional<std::string>, std::less<>> row;
    if (xx1.next())
        for (int c = 0; c < xx1.columnCount(); ++c)
            row.emplace(xx1.columnName(c), xx1.value(c));
    xx1.close();
    // The lookup refers to row, so it may be used only while this call is running.
    const FieldLookup field = [&row](std::string_view name) -> std::optional<std::string> {
        auto it = row.find(name);
        return it == row.end() ? std::nullopt : it->second;
    };
    const DetailGridTexts texts = detailGridTexts(field, m_baseEdition);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 4; ++c)
            m_detailGrid->item(r, c)->setText(q(texts.cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]));
    m_itemCountPanel->setCaption(q(texts.itemCountPanel));
    m_itemQuantityPanel->setCaption(q(texts.itemQuantityPanel));

    // Finds the name of one bill of this specialty. Without a record, or with a null name, the
    // caption ends after "表名称：". The query object is local, so it is gone before the grid's next
    // query opens.
    auto billName = [&](const char* table) {
        Query select(m_connection); // ado_select
        select.setSql(sql::kSelectXxname);
        select.setParam(0, k);
        select.setParam(1, std::string_view(table));
        select.open();
        std::string name;
        if (select.next())
            for (int c = 0; c < select.columnCount(); ++c)
                if (select.columnName(c) == "表名称") name = select.value(c).value_or(std::string());
        return "\r\n表名称：" + name;
    };
    gridModel("DBG_xx2")->open(std::string(sql::kSelectXx2Ordered), {k});
    setLabel("RzL_xx2", billName("分项"));
    gridModel("DBG_xx3")->open(std::string(sql::kSelectXx3Ordered), {k});
    setLabel("RzL_xx3", billName("措施"));

    QWidget* page = m_specialtyTabs->widget(index);
    // A widget has one parent, so adding the panel here also takes it out of the previous tab.
    // When the same tab is loaded again it is already in place.
    if (m_detailPanel->parentWidget() != page) page->layout()->addWidget(m_detailPanel);
    // Needed because buildDetailPanel() hid the panel explicitly, and a widget hidden that way
    // does not appear along with its parent.
    m_detailPanel->show();
}

// Columns 0 and 2 hold the labels, bold and left-aligned on their own colour; columns 1 and 3 hold
// the values, centred. The label colour is applied after the selection colours, so it replaces the
// highlight as background.
void AnalysisViewer::paintDetailCell(QPainter* painter, const QStyleOptionViewItem& option, int column,
                                     const QString& text, bool current) const {
    const QPalette& pal = m_detailGrid->palette();
    const bool focused = m_detailGrid->hasFocus();
    QColor background = pal.color(QPalette::Base);
    QColor foreground = pal.color(QPalette::Text);
    if ((option.state & QStyle::State_Selected) && focused) {
        background = pal.color(QPalette::Highlight);
        foreground = pal.color(QPalette::HighlightedText);
    }
    if (!focused && current) {
        // No selection colour while the grid is unfocused.
        background = pal.color(QPalette::Base);
        foreground = pal.color(QPalette::Text);
    }
    QFont font = m_detailGrid->font();
    const bool labelColumn = column == 0 || column == 2;
    if (labelColumn) {
        font.setBold(true);
        background = kLabelColour;
    }
    // The view uses the same painter for its other cells, so font and pen must be restored
    // afterwards.
    painter->save();
    painter->fillRect(option.rect, background);
    painter->setFont(font);
    painter->setPen(foreground);
    const Qt::Alignment align = labelColumn ? Qt::AlignLeft : Qt::AlignHCenter;
    painter->drawText(option.rect, align | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter->restore();
}

void AnalysisViewer::showFileInFolder() {
    // The status bar label doubles as the store of the source file's path, and exportExcel() reads
    // it too; it has to hold the full path, not just a name. With an empty label or a vanished
    // file the click does nothing.
    const std::string path = label("RzL_filename");
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(std::filesystem::path(path), ec)) return;
    platform::ShellRequest request;
    request.verb = "open";
    request.file = "Explorer.exe";
    request.arguments = {"/n,/select," + path};
    request.show = platform::ShowWindow::Normal;
    m_services.platform.shellStart(request);
}

void AnalysisViewer::openStandardBasis() {
    // The standard-basis window is not part of the viewer; whoever creates the viewer supplies it.
    if (m_options.showStandardBasis) m_options.showStandardBasis();
}

void AnalysisViewer::openReport() {
    // Likewise the analysis report window.
    if (m_options.showReport) m_options.showReport();
}

// ---------------------------------------------------------------------------------------------
// Review, search and export

void AnalysisViewer::setReview(std::shared_ptr<const bsx::Document> document,
                               std::vector<std::string> structureProblems) {
    m_document = std::move(document);
    // Taken before the list is moved into the review page, as its size is needed for the caption
    // as well.
    const bool problems = !structureProblems.empty();
    m_structureNote->setCaption(
        problems ? q("结构检查发现%1个问题，已继续解析").arg(static_cast<qulonglong>(structureProblems.size()))
                 : QString());
    m_structureNote->setVisible(problems);
    m_fileLabel->setFixedWidth(problems ? 246 : 470);
    m_reviewPage->setStructureProblems(std::move(structureProblems));
    // A new document needs a new check. If the window is already up, it is started from the event
    // loop; otherwise showEvent() does it.
    m_checkStarted = false;
    if (isVisible()) QTimer::singleShot(0, this, [this] { guarded([this] { startCheck(); }); });
}

bool AnalysisViewer::reviewFinished() const {
    return m_reviewPage->checkFinished();
}

void AnalysisViewer::startCheck() {
    // Called from showEvent() and from setReview(), so the flag keeps one document from being
    // checked twice. Without a document there is nothing to do, and the flag stays clear for a
    // later one.
    if (m_checkStarted || !m_document) return;
    m_checkStarted = true;
    // Created with the first check and used again by later ones, so the destructor has a single
    // receiver to clear.
    if (!m_checkChannel) {
        m_checkChannel = std::make_shared<CheckChannel>();
        m_checkChannel->receiver = this;
    }
    m_reviewPage->setChecking();
    auto check = m_options.contentCheck ? m_options.contentCheck
                                        : std::function<std::vector<review::Finding>(const bsx::Document&)>(
                                              [](const bsx::Document& d) { return review::checkContent(d); });
    // The thread owns a share of the document and of the channel: closing the window neither waits
    // for it nor pulls the document from under it.
    std::thread([channel = m_checkChannel, document = m_document, check = std::move(check)] {
        std::vector<review::Finding> findings;
        std::string error;
        // An exception leaving a thread's function ends the whole program, so all kinds are caught
        // and travel to the window as text.
        try {
            findings = check(*document);
        } catch (const std::exception& e) {
            error = platform::describeError(e);
        } catch (...) {
            error = "未知错误";
        }
        // The lock is held until the call has been posted. The destructor takes the same lock, so
        // the window cannot vanish between the test of receiver and the posting. Qt discards a
        // call already queued if the window is destroyed before it is delivered.
        const std::lock_guard lock(channel->mutex);
        if (AnalysisViewer* viewer = channel->receiver)
            QMetaObject::invokeMethod(
                viewer,
                [viewer, findings = std::move(findings), error]() mutable {
                    viewer->checkDone(std::move(findings), error);
                },
                Qt::QueuedConnection);
    }).detach();
}

// Runs on the window's thread, because startCheck() queues the call; the review page may therefore
// be changed here directly. An empty error means that the check succeeded, with or without
// findings.
void AnalysisViewer::checkDone(std::vector<review::Finding> findings, const std::string& error) {
    if (!error.empty())
        m_reviewPage->setCheckFailed(q(error));
    else
        m_reviewPage->setFindings(std::move(findings));
}

void AnalysisViewer::exportExcel() {
    if (!m_document) {
        m_services.prompts.message("没有可导出的询标文件内容。", kExcelCaption, platform::MsgIcon::Warning);
        return;
    }
    const std::filesystem::path source(label("RzL_filename"));
    platform::FileDialogOptions dialog;
    dialog.title = kExcelCaption;
    dialog.filter = "Excel工作簿(*.xlsx)|*.xlsx";
    dialog.defaultExt = "xlsx";
    dialog.initialDir = source.parent_path();
    // Suggests the source's name with the new ending: "a.bsx" becomes "a.xlsx" in the same folder.
    dialog.fileName = source.stem().string() + ".xlsx";
    dialog.overwritePrompt = true;
    const std::optional<std::filesystem::path> target = m_services.prompts.saveFile(dialog);
    if (!target) return;
    // The findings go with it once the check has delivered them.
    const bool withFindings = reviewFinished();
    std::vector<review::Finding> findings;
    // Copied before the worker starts. The event loop keeps running during the export, so a check
    // could deliver its findings meanwhile and change the page's list under the worker.
    if (withFindings) findings = m_reviewPage->findings();

    // Written on a worker thread, so that the window stays painted while a large file is exported.
    QProgressDialog busy(QStringLiteral("正在导出Excel文件……"), QString(), 0, 0, this);
    busy.setObjectName(QStringLiteral("xlsxProgress"));
    busy.setWindowTitle(QString::fromUtf8(kExcelCaption));
    // The nested event loop below still handles input, and the modal progress window keeps it away
    // from the viewer, so no second export can be started there.
    busy.setWindowModality(Qt::WindowModal);
    busy.setCancelButton(nullptr);
    busy.setMinimumDuration(0);
    std::exception_ptr failure;
    // Tells the window's thread that the worker is already done, so that it does not enter the
    // loop for nothing. If the worker ends between the test and exec(), its queued quit waits and
    // ends the loop as soon as it runs.
    std::atomic<bool> finished = false;
    QEventLoop loop;
    // The other locals are captured by reference, so this method must not return before join().
    // The document is captured as a shared copy and stays alive even if setReview() replaces it
    // meanwhile.
    std::thread worker([&, document = m_document] {
        try {
            if (withFindings)
                review::exportSpreadsheet(*document, *target, std::span<const review::Finding>(findings));
            else
                review::exportSpreadsheet(*document, *target);
        } catch (...) {
            failure = std::current_exception();
        }
        finished = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    busy.show();
    if (!finished) loop.exec();
    // After the join, failure can be read without a lock, as the worker no longer exists.
    worker.join();
    busy.close();
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            m_services.prompts.message("导出Excel失败：" + platform::describeError(e), kExcelCaption,
                                       platform::MsgIcon::Error);
            return;
        }
    }
    m_services.prompts.message("已导出Excel文件：" + target->string(), kExcelCaption, platform::MsgIcon::Information);
}

// Leads from a finding to its cell: group, then specialty tab and detail page where there is one,
// then grid, row and column. It stops at the first step that cannot be resolved and leaves the
// steps before it in effect.
void AnalysisViewer::showFinding(const review::Finding& finding) {
    const std::optional<ReviewTarget> target = reviewTarget(finding);
    if (!target) return;
    selectGroup(target->group);
    // A negative tab means that the finding does not lie in a specialty.
    if (target->specialtyTab >= 0) {
        if (target->specialtyTab >= m_specialtyTabs->count()) return;
        if (m_specialtyTabs->currentIndex() != target->specialtyTab) {
            // Once the first pages have been shown, this loads the specialty through the change
            // handler, so the grid holds the right data before the row is looked up below.
            m_specialtyTabs->setCurrentIndex(target->specialtyTab);
            // Before the window's showing, changing tabs loads nothing.
            if (!m_firstPagesShown) loadSpecialty(target->specialtyTab);
        } else if (m_detailPanel->parentWidget() != m_specialtyTabs->widget(target->specialtyTab)) {
            loadSpecialty(target->specialtyTab);
        }
        m_specialtyDetailPages->setCurrentIndex(target->detailPage);
    }
    auto it = m_grids.find(target->grid);
    if (it == m_grids.end()) return;
    DataGrid* grid = it->second;
    grid->setFocus();
    // Without a record number, the finding concerns the table as a whole, and giving its grid the
    // focus is enough.
    if (target->record < 0) return;
    const int row = grid->queryModel()->rowOfRecord(target->record);
    if (row < 0) return;
    // A column outside the grid falls back to the first, so that the index stays valid and the row
    // is still scrolled into view.
    const int column = target->column >= 0 && target->column < grid->model()->columnCount() ? target->column : 0;
    const QModelIndex index = grid->model()->index(row, column);
    grid->clearSelection();
    grid->setCurrentIndex(index);
    grid->scrollTo(index, QAbstractItemView::PositionAtCenter);
    grid->tools()->markCell(row, target->column);
}

void AnalysisViewer::openFind() {
    if (m_modePages->currentIndex() == 1) {
        m_textFindBar->open();
        return;
    }
    // The grid with the focus, else the first one in view.
    QWidget* focus = QApplication::focusWidget();
    // Grids on pages that are not in front count as invisible, so the loop below considers only
    // those the user can see. The review page keeps its own grid outside m_grids and is added
    // last.
    std::vector<std::pair<QTableView*, widgets::GridTools*>> grids;
    for (auto& [name, grid] : m_grids)
        grids.emplace_back(grid, grid->tools());
    grids.emplace_back(m_reviewPage->grid(), m_reviewPage->tools());
    widgets::GridTools* chosen = nullptr;
    for (auto& [view, tools] : grids) {
        if (!view->isVisible()) continue;
        // The focus often lies in a child of the grid and not in the grid itself, hence the
        // ancestor test. A grid with the focus ends the search; until then the first visible one
        // is kept as the answer.
        if (focus && (focus == view || view->isAncestorOf(focus))) {
            chosen = tools;
            break;
        }
        if (!chosen) chosen = tools;
    }
    if (chosen) chosen->findBar()->open();
}

// The search wraps round at the end of the text, so the message appears only if the text occurs
// nowhere. Line and index of -1 make the editor start from its cursor.
void AnalysisViewer::findInText(const QString& text, bool forward, bool matchCase) {
    // Backwards the search starts before the current match, which would be found again otherwise.
    int line = -1;
    int index = -1;
    if (!forward && m_textEditor->hasSelectedText()) {
        int lineTo = 0;
        int indexTo = 0;
        m_textEditor->getSelection(&line, &index, &lineTo, &indexTo);
    }
    if (!m_textEditor->findFirst(text, false, matchCase, false, true, forward, line, index)) reportNotFound(text);
}

void AnalysisViewer::reportNotFound(const QString& text) {
    m_services.prompts.message(q("未找到“%1”。").arg(text).toStdString(), kFindCaption, platform::MsgIcon::Information);
}

} // namespace qhkj::analysis::ui
