/*
 * Lets the user choose report parts and, for one of them, single specialties, then builds the
 * report from the working copy and opens the preview on it. Showing the window opens the
 * connection, rereads the export name and fills the specialty list if it has no rows; done()
 * closes the connection again. buildAndPreview() takes the choice from items(), keeps the controls
 * disabled while build and preview run, and hands the engine's document to ReportPreview. An unset
 * specialties member means no restriction, and both items() and setItems() keep to that.
 */
#include "analysis/ui/report_window.h"

#include "analysis/analysis_driver.h"
#include "analysis/ui/report_preview.h"
#include "platform/system_error_text.h"
#include "widgets/cjk_fonts.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include <set>

namespace qhkj::analysis::ui {

namespace {

constexpr int kClientWidth = 354;
constexpr int kClientHeight = 384;

// Enables the controls again however the build ends.
class EnableOnExit {
public:
    explicit EnableOnExit(std::function<void()> enable) : m_enable(std::move(enable)) {}
    // Runs on every way out of the scope, an early return or an exception included. A destructor
    // is noexcept by default, so m_enable must not throw.
    ~EnableOnExit() { m_enable(); }
    // A copy would run m_enable a second time, so copying is ruled out.
    EnableOnExit(const EnableOnExit&) = delete;
    EnableOnExit& operator=(const EnableOnExit&) = delete;

private:
    std::function<void()> m_enable;
};

} // namespace

// Only builds the controls; the connection stays closed until the window is shown. buildReport is
// the builder unless setBuilder() replaces it.
ReportWindow::ReportWindow(core::Services services, std::filesystem::path workingCopy, QWidget* parent)
    : QDialog(parent), m_services(services), m_workingCopy(std::move(workingCopy)),
      m_exportFileName(kDefaultReportExportName), m_builder(report::buildReport) {
    setObjectName(QStringLiteral("F_report"));
    setWindowTitle(QString::fromUtf8(report::kReportWindowCaption));
    // Dialog frame: no minimise or maximise, no resizing.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(kClientWidth, kClientHeight);
    setModal(true);

    m_itemGroup = new QGroupBox(QString::fromUtf8(report::kItemGroupCaption), this);
    m_itemGroup->setObjectName(QStringLiteral("RzCB1"));
    m_itemGroup->setGeometry(16, 10, 322, 188);
    m_itemGroup->setFont(widgets::songti(13));
    // The initial check marks come from a default-constructed ReportItems, so the defaults are
    // kept in one place.
    const report::ReportItems initial;
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        auto* box = new QCheckBox(QString::fromUtf8(report::kReportItemCaptions[i].data(),
                                                    static_cast<qsizetype>(report::kReportItemCaptions[i].size())),
                                  m_itemGroup);
        // Object names count from 1, m_items from 0: m_items[4] is RzCB1_item5.
        box->setObjectName(QStringLiteral("RzCB1_item%1").arg(i + 1));
        // Rows are 26 pixels apart: the first starts at 26, the sixth at 156 and ends at 178,
        // inside the group's height of 188.
        box->setGeometry(18, 26 + static_cast<int>(i) * 26, 296, 22);
        box->setFont(widgets::songti(13));
        box->setChecked(initial.checked[i]);
        m_items[i] = box;
    }

    m_specialtyCaption = new QLabel(QString::fromUtf8(report::kSpecialtyListCaption), this);
    m_specialtyCaption->setGeometry(18, 204, 320, 18);
    m_specialtyCaption->setFont(widgets::songti(13));
    m_specialtyList = new QListWidget(this);
    m_specialtyList->setObjectName(QStringLiteral("RzCB_zy"));
    m_specialtyList->setGeometry(16, 224, 322, 100);
    m_specialtyList->setFont(widgets::songti(12));
    m_specialtyCaption->setBuddy(m_specialtyList);
    // Index 4 is information 5, the item that the specialty list narrows, so the list follows this
    // box.
    connect(m_items[4], &QCheckBox::toggled, this, &ReportWindow::updateSpecialtyListEnabled);

    m_buildButton = new QPushButton(QString::fromUtf8(report::kBuildButtonCaption), this);
    m_buildButton->setObjectName(QStringLiteral("RzB_rpt"));
    m_buildButton->setGeometry(122, 334, 110, 36);
    m_buildButton->setFont(widgets::songti(14, true));
    connect(m_buildButton, &QPushButton::clicked, this, &ReportWindow::buildAndPreview);
}

// Covers a window that is destroyed without having gone through done().
ReportWindow::~ReportWindow() {
    m_connection.close();
}

report::ReportItems ReportWindow::items() const {
    report::ReportItems items;
    for (std::size_t i = 0; i < m_items.size(); ++i)
        items.checked[i] = m_items[i]->isChecked();
    // An empty list (not shown yet) or every row checked leaves information 5 whole.
    std::set<int> chosen;
    for (int row = 0; row < m_specialtyList->count(); ++row) {
        const QListWidgetItem* entry = m_specialtyList->item(row);
        if (entry->checkState() == Qt::Checked) chosen.insert(entry->data(Qt::UserRole).toInt());
    }
    // With 3 rows, 2 checked give a set of 2, while 3 checked leave specialties unset. None
    // checked gives an empty set, which is not the same as unset: buildAndPreview() refuses it.
    // The comparison sets distinct indexes against rows, so each row must carry an index of its
    // own.
    if (static_cast<int>(chosen.size()) != m_specialtyList->count()) items.specialties = std::move(chosen);
    return items;
}

void ReportWindow::setItems(const report::ReportItems& items) {
    for (std::size_t i = 0; i < m_items.size(); ++i)
        m_items[i]->setChecked(items.checked[i]);
    // Only rows already in the list can take the choice. Before it is filled, the specialties
    // passed here have nowhere to go, and fillSpecialtyList() later checks every row.
    for (int row = 0; row < m_specialtyList->count(); ++row) {
        QListWidgetItem* entry = m_specialtyList->item(row);
        const bool chosen = !items.specialties || items.specialties->contains(entry->data(Qt::UserRole).toInt());
        entry->setCheckState(chosen ? Qt::Checked : Qt::Unchecked);
    }
}

// Needs the open connection. Rows are added only after the whole query has succeeded, so a failure
// leaves no half-filled list.
void ReportWindow::fillSpecialtyList() {
    m_specialtyList->clear();
    std::vector<report::Specialty> specialties;
    try {
        specialties = report::listSpecialties(m_connection);
    } catch (const std::exception&) {
        // Left empty: information 5 then covers every specialty, and "生成报告" reports what is wrong.
        return;
    }
    for (const report::Specialty& specialty : specialties) {
        const std::string text = specialty.code.empty() ? specialty.name : specialty.code + "  " + specialty.name;
        auto* entry = new QListWidgetItem(QString::fromStdString(text), m_specialtyList);
        entry->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        entry->setCheckState(Qt::Checked);
        // items() and setItems() identify a row by this index; the text is for display only.
        entry->setData(Qt::UserRole, specialty.index);
    }
}

void ReportWindow::updateSpecialtyListEnabled() {
    // Both conditions count: toggling information 5 while the controls are disabled must not
    // enable the list.
    const bool enabled = m_controlsEnabled && m_items[4]->isChecked();
    m_specialtyCaption->setEnabled(enabled);
    m_specialtyList->setEnabled(enabled);
}

void ReportWindow::showModal() {
    if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
    exec();
}

void ReportWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, not from a show() call in the program.
    if (event->spontaneous() && m_connection.isOpen()) return; // restored from minimised: nothing to do
    // Repeats the centring of showModal() for callers that show the window directly.
    if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
    // Errors are turned into a message here because an exception must not travel through Qt's
    // event dispatch.
    try {
        prepareForShowing();
    } catch (const std::exception& e) {
        // The application's error box: the error's own text.
        m_services.prompts.message(platform::describeError(e), windowTitle().toStdString(), platform::MsgIcon::Error);
    }
}

void ReportWindow::prepareForShowing() {
    // May be called repeatedly: a connection that is already open is kept.
    if (!m_connection.isOpen()) m_connection.open(BuildConnectionString(m_workingCopy));
    // Calling an empty std::function throws, hence the test before the call.
    std::string name = m_exportName ? m_exportName() : std::string();
    m_exportFileName = name.empty() ? std::string(kDefaultReportExportName) : std::move(name);
    // The working copy does not change while the window lives: the list keeps the user's choice between shows.
    if (m_specialtyList->count() == 0) fillSpecialtyList();
}

void ReportWindow::closeConnection() {
    m_connection.close();
}

// Accepting, rejecting and the close button all end here. The connection is closed first, so that
// whoever waits for finished() or for exec() to return finds the working copy released.
void ReportWindow::done(int result) {
    closeConnection();
    QDialog::done(result);
}

void ReportWindow::setControlsEnabled(bool enabled) {
    // Must be set before updateSpecialtyListEnabled(), which reads it. Disabling the group also
    // disables the check boxes inside it.
    m_controlsEnabled = enabled;
    m_itemGroup->setEnabled(enabled);
    m_buildButton->setEnabled(enabled);
    updateSpecialtyListEnabled();
}

void ReportWindow::buildAndPreview() {
    const report::ReportItems chosen = items();
    // Only a filled list with no row checked stops the build. An unset choice passes, and with
    // information 5 unchecked the list does not matter.
    if (chosen.checked[4] && chosen.specialties && chosen.specialties->empty()) {
        m_services.prompts.message(report::kNoSpecialtyChosen, windowTitle().toStdString(), platform::MsgIcon::Warning);
        return;
    }
    setControlsEnabled(false);
    // Lives until the function returns, so the controls stay disabled during the preview too. The
    // preview, declared later, is destroyed before they are enabled again.
    EnableOnExit enable([this] { setControlsEnabled(true); });
    try {
        m_builder(m_engine, m_connection, chosen, m_baseEdition);
    } catch (const std::exception& e) {
        // No preview after a failed build: the pages made so far are of no use.
        m_services.prompts.message(platform::describeError(e), report::kCaptionReportError, platform::MsgIcon::Warning);
        return;
    }
    // The preview keeps a reference to the engine's document, not a copy. The engine is a member
    // and so outlives this local dialog.
    ReportPreview preview(m_services, m_engine.document(), m_exportFileName, this);
    preview.exec();
}

} // namespace qhkj::analysis::ui
