#pragma once

#include "analysis/analysis_driver.h"
#include "analysis/detail_database.h"
#include "analysis/headless_view.h"
#include "platform/native_path.h"
#include "support/sandbox_machine.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qhkj::analysis::test {

using Row = std::vector<std::optional<std::string>>;
using Rows = std::vector<Row>;

// Every row of a statement, with its parameters :q0, :q1, … .
inline Rows query(Connection& connection, std::string_view sql, const std::vector<std::string>& params = {}) {
    Query q(connection);
    q.setSql(sql);
    for (std::size_t i = 0; i < params.size(); ++i)
        q.setParam(static_cast<int>(i), params[i]);
    q.open();
    Rows rows;
    while (q.next()) {
        Row row;
        for (int c = 0; c < q.columnCount(); ++c)
            row.push_back(q.value(c));
        rows.push_back(std::move(row));
    }
    return rows;
}

// One column of every row, NULL written as "<NULL>".
inline std::vector<std::string> column(const Rows& rows, std::size_t c) {
    std::vector<std::string> values;
    for (const Row& row : rows)
        values.push_back(row.at(c).value_or("<NULL>"));
    return values;
}

inline Rows queryFile(const std::filesystem::path& file, std::string_view sql,
                      const std::vector<std::string>& params = {}) {
    Connection connection;
    connection.open(BuildConnectionString(file));
    return query(connection, sql, params);
}

// Every file left in a folder, by name.
inline std::vector<std::string> filesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The bars and the stage text as a list of events: "stage 正在…", "current 10", "parts 7", "step",
// "overall 30" ("pump" is counted, not listed).
class RecordingProgress : public AnalysisProgress {
public:
    void setStage(const std::string& text) override { m_events.push_back("stage " + text); }
    void setCurrentPercent(int percent) override { m_events.push_back("current " + std::to_string(percent)); }
    void setCurrentParts(long long parts) override { m_events.push_back("parts " + std::to_string(parts)); }
    void stepCurrent() override { m_events.push_back("step"); }
    void setOverallPercent(int percent) override { m_events.push_back("overall " + std::to_string(percent)); }
    void pump() override { ++m_pumps; }

    const std::vector<std::string>& events() const { return m_events; }
    long long pumps() const { return m_pumps; }
    void clear() {
        m_events.clear();
        m_pumps = 0;
    }
    // The events from the stage `first` up to, not including, the next stage.
    std::vector<std::string> stageEvents(const std::string& stage) const {
        std::vector<std::string> found;
        bool inside = false;
        for (const std::string& e : m_events) {
            if (e.starts_with("stage "))
                inside = e == "stage " + stage;
            else if (inside)
                found.push_back(e);
        }
        return found;
    }
    // The overall percentages set, in order.
    std::vector<int> overallMoves() const {
        std::vector<int> moves;
        for (const std::string& e : m_events)
            if (e.starts_with("overall ")) moves.push_back(std::stoi(e.substr(8)));
        return moves;
    }
    std::vector<std::string> stages() const {
        std::vector<std::string> found;
        for (const std::string& e : m_events)
            if (e.starts_with("stage ")) found.push_back(e.substr(6));
        return found;
    }

private:
    std::vector<std::string> m_events;
    long long m_pumps = 0;
};

// Where "steps" of a stage were when the overall bar moved: {steps so far, percent}.
inline std::vector<std::pair<int, int>> overallAtStep(const std::vector<std::string>& events) {
    std::vector<std::pair<int, int>> moves;
    int steps = 0;
    for (const std::string& e : events) {
        if (e == "step")
            ++steps;
        else if (e.starts_with("overall "))
            moves.emplace_back(steps, std::stoi(e.substr(8)));
    }
    return moves;
}

class TestPanel : public DriverPanel {
public:
    void setRunning(bool running) override { m_running.push_back(running); }
    AnalysisProgress& progress() override { return m_progress; }
    std::string abortMarker() const override { return m_abort; }
    void setAbortMarker(const std::string& text) override { m_abort = text; }

    RecordingProgress m_progress;
    std::string m_abort;
    std::vector<bool> m_running;
};

// The problem list answered by the test: "继续解析", or "终止解析" as the window does it.
class TestProblems : public ProblemPresenter {
public:
    void showProblems(const std::vector<std::string>& lines) override {
        m_shown.push_back(lines);
        if (m_stop) {
            m_panel->setAbortMarker("abort");
            m_driver->closeDocument();
        }
    }

    bool m_stop = false;
    TestPanel* m_panel = nullptr;
    AnalysisDriver* m_driver = nullptr;
    std::vector<std::vector<std::string>> m_shown;
};

// What a viewer held when it was shown.
struct ShownViewer {
    std::map<std::string, std::string, std::less<>> labels;
    std::vector<std::string> tabs;
    std::map<std::string, std::string, std::less<>> grids;
    std::vector<std::string> text;
    std::string baseEdition;
    std::filesystem::path database; // a copy of the working copy as it was shown
    std::vector<std::string> programFiles;
    // What the driver handed over for the review: the document's root and the structure problems.
    std::string reviewRoot;
    std::vector<std::string> reviewProblems;
};

// The base-price edition outlives a viewer: the report window reads it.
struct SharedEdition {
    std::string value;
};

class TestViewer : public ViewerHandle {
public:
    TestViewer(const std::filesystem::path& programDir, std::function<void(ShownViewer)> shown, SharedEdition& edition)
        : m_programDir(programDir), m_shown(std::move(shown)), m_view(edition) {}
    AnalysisView& view() override { return m_view; }
    Connection& connection() override { return m_connection; }
    void showModal() override {
        ShownViewer s;
        s.labels = m_view.labels();
        s.tabs = m_view.tabs();
        s.grids = m_view.grids();
        s.text = m_view.textLines();
        s.baseEdition = m_view.baseEdition();
        s.programFiles = filesIn(m_programDir);
        if (m_reviewDocument) s.reviewRoot = std::string(m_reviewDocument->documentElement().name());
        s.reviewProblems = m_reviewProblems;
        s.database = m_programDir.parent_path() / ("shown" + std::to_string(++counter()) + ".sqlite");
        m_connection.backupTo(s.database);
        m_shown(std::move(s));
        // As the window's closing does.
        ReleaseWorkingCopy(&m_connection, m_connection.file());
    }
    void setReview(std::shared_ptr<const bsx::Document> document, std::vector<std::string> problems) override {
        m_reviewDocument = std::move(document);
        m_reviewProblems = std::move(problems);
    }
    static int& counter() {
        static int n = 0;
        return n;
    }

private:
    class View : public HeadlessView {
    public:
        explicit View(SharedEdition& edition) : HeadlessView(true), m_edition(edition) {}
        void setBaseEdition(const std::string& edition) override { m_edition.value = edition; }
        std::string baseEdition() const override { return m_edition.value; }

    private:
        SharedEdition& m_edition;
    };

    std::filesystem::path m_programDir;
    std::function<void(ShownViewer)> m_shown;
    View m_view;
    Connection m_connection;
    std::shared_ptr<const bsx::Document> m_reviewDocument;
    std::vector<std::string> m_reviewProblems;
};

class TestViewers : public ViewerFactory {
public:
    explicit TestViewers(std::filesystem::path programDir) : m_programDir(std::move(programDir)) {}
    std::unique_ptr<ViewerHandle> createViewer() override {
        ++m_created;
        return std::make_unique<TestViewer>(
            m_programDir, [this](ShownViewer s) { m_shown.push_back(std::move(s)); }, m_edition);
    }

    std::filesystem::path m_programDir;
    int m_created = 0;
    std::vector<ShownViewer> m_shown;
    SharedEdition m_edition;
};

// A machine with a program folder, the panel, the problem list and the viewer factory around one driver.
struct DriverRig {
    qhkj::test::SandboxMachine machine;
    TestPanel panel;
    TestProblems problems;
    TestViewers viewers{machine.programDir()};
    AnalysisDriver driver;

    // pureMode: the instance keeps a working copy of its own.
    explicit DriverRig(bool pureMode = false)
        : driver(machine.services(), panel, problems, viewers, workingCopyPath(machine.programDir(), pureMode)) {
        problems.m_panel = &panel;
        problems.m_driver = &driver;
    }
    std::filesystem::path programDir() const { return machine.programDir(); }
    std::filesystem::path write(const std::string& name, const std::string& content) const {
        const auto file = machine.dir.path() / platform::pathFromUtf8(name);
        std::filesystem::create_directories(file.parent_path());
        qhkj::test::writeFile(file, content);
        return file;
    }
    AnalysisOutcome analyse(const std::filesystem::path& file) {
        std::filesystem::path fileName = file;
        return driver.analyseFile(fileName);
    }
};

} // namespace qhkj::analysis::test
