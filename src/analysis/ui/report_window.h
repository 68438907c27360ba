#pragma once

#include "analysis/detail_database.h"
#include "analysis/report/report_builder.h"
#include "core/services.h"

#include <QDialog>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace qhkj::analysis::ui {

// The analysis report window (form F_report): chooses the informations, builds the report from the working
// copy and previews it. Its own connection is open only while the window is shown.
class ReportWindow : public QDialog {
    Q_OBJECT
public:
    // What "生成报告" runs between disabling and enabling the controls.
    using Builder = std::function<void(report::ReportEngine&, Connection&, const report::ReportItems&,
                                       std::string_view baseEdition)>;

    ReportWindow(core::Services services, std::filesystem::path workingCopy, QWidget* parent = nullptr);
    ~ReportWindow() override;

    // The base-price edition of the analysed file ("2020" switches two captions).
    void setBaseEdition(std::string edition) { m_baseEdition = std::move(edition); }
    const std::string& baseEdition() const { return m_baseEdition; }
    // The export file name the save dialog proposes, read each time the window is shown; unset or empty keeps
    // "解析报告".
    void setExportName(std::function<std::string()> exportName) { m_exportName = std::move(exportName); }
    void setBuilder(Builder builder) { m_builder = std::move(builder); }

    // Centres the window and shows it modally; returns once it has closed.
    void showModal();

    Connection& connection() { return m_connection; }
    report::ReportEngine& engine() { return m_engine; }
    const std::string& exportFileName() const { return m_exportFileName; }
    // The checked informations and, when the specialty list is filled and not all checked, its checked rows.
    report::ReportItems items() const;
    void setItems(const report::ReportItems& items);
    QCheckBox* item(int index) const { return m_items.at(static_cast<std::size_t>(index)); }
    QGroupBox* itemGroup() const { return m_itemGroup; }
    QPushButton* buildButton() const { return m_buildButton; }
    // The file's specialties (code and name, the index in Qt::UserRole), filled on the first show.
    QListWidget* specialtyList() const { return m_specialtyList; }

public slots:
    void prepareForShowing();
    void closeConnection();
    void buildAndPreview();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void setControlsEnabled(bool enabled);
    void fillSpecialtyList();
    void updateSpecialtyListEnabled();

    core::Services m_services;
    std::filesystem::path m_workingCopy;
    std::string m_baseEdition;
    std::function<std::string()> m_exportName;
    std::string m_exportFileName;
    Builder m_builder;
    Connection m_connection;
    report::ReportEngine m_engine; // frxReport1

    QGroupBox* m_itemGroup = nullptr;
    std::array<QCheckBox*, 6> m_items{};
    QLabel* m_specialtyCaption = nullptr;
    QListWidget* m_specialtyList = nullptr;
    QPushButton* m_buildButton = nullptr;
    bool m_controlsEnabled = true;
};

} // namespace qhkj::analysis::ui
