/*
 * Compares bid files with each other and, if given, with a control price file. The command line
 * becomes one list of paths, the control file's index in it and two percentages;
 * review::compareFiles does the comparison, and its result is written as text or as one JSON
 * object. Errors and warnings about files go to the error stream in both forms. The exit status
 * starts from whether there are findings and can only rise from there, first for unusable files,
 * then for too few usable ones.
 */
#include "cli/compare_command.h"

#include "cli/command_line.h"
#include "platform/native_path.h"
#include "review/comparison.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

namespace qhkj::cli {

namespace {

// A percentage option: a non-negative number.
std::optional<review::Decimal> percent(const std::string& text) {
    // An option left out arrives here as empty text, so nullopt alone does not mean a usage error;
    // the caller looks at the option's count as well.
    const auto value = review::Decimal::parse(text);
    if (!value || value->negative()) return std::nullopt;
    return value;
}

std::string roleText(review::FileRole role) {
    return role == review::FileRole::Control ? "控制价" : "投标";
}

// A member without a value leaves its key out instead of writing null, and ordered_json keeps the
// keys in the order they are added here.
nlohmann::ordered_json findingJson(const review::CompareFinding& f) {
    nlohmann::ordered_json j = {{"rule", f.rule}, {"files", f.files}};
    if (f.value) j["value"] = *f.value;
    if (f.specialty) j["specialty"] = *f.specialty;
    if (f.code) j["code"] = *f.code;
    if (f.occurrence) j["occurrence"] = *f.occurrence;
    if (f.bidder) j["bidder"] = *f.bidder;
    if (f.control) j["control"] = *f.control;
    // The deviation can be present but empty. std::stod throws on empty text, so the key is left
    // out then; otherwise it is written as a JSON number.
    if (f.deviation && !f.deviation->empty()) j["deviation"] = std::stod(*f.deviation);
    if (f.share) j["share"] = std::stod(*f.share);
    if (f.rows) j["rows"] = *f.rows;
    j["message"] = f.message;
    return j;
}

void printText(const review::ComparisonResult& result, std::ostream& out) {
    out << "文件：\n";
    for (const review::ComparedFile& file : result.files) {
        out << "  " << file.number << " " << roleText(file.role) << " " << file.path.string();
        if (file.error)
            out << "（无法使用）\n";
        else
            out << " 编制单位“" << file.unit << "” 询标文件类型“" << file.type << "”\n";
    }
    // Prints the title just before the first finding that `keep` accepts, so a group without
    // findings leaves no heading behind.
    const auto section = [&](const std::string& title, auto keep) {
        bool first = true;
        for (const review::CompareFinding& f : result.findings) {
            if (!keep(f)) continue;
            if (first) out << title << "\n";
            first = false;
            out << "  " << f.rule << " " << f.message << '\n';
        }
    };
    // The first letter of the rule chooses the group, so a finding whose rule starts with anything
    // but F, P or U would not appear in the text, though it would still count for the exit status.
    section("相同的文件特征：", [](const review::CompareFinding& f) { return f.rule[0] == 'F'; });
    section("雷同的报价：", [](const review::CompareFinding& f) { return f.rule[0] == 'P'; });
    // A U finding is listed under the file whose number stands first in its `files`. The loop also
    // visits the control file; a file without such findings prints nothing.
    for (const review::ComparedFile& file : result.files)
        section("投标文件" + std::to_string(file.number) + "与控制价的差异：",
                [&](const review::CompareFinding& f) { return f.rule[0] == 'U' && f.files.front() == file.number; });
    if (result.findings.empty()) out << "未发现相同的文件特征、雷同的报价或与控制价的差异\n";
}

} // namespace

int compareCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    // The parser writes to these variables through references, so they are declared before it.
    std::vector<std::string> bidders;
    std::string controlFile;
    std::string band;
    std::string share;
    bool json = false;
    bool progress = false;
    const auto parser = makeParser("compare", bidders);
    // The option pointers are kept because only count() tells an option that was not given from
    // one given with an empty value.
    CLI::Option* control = parser->add_option("--control", controlFile);
    CLI::Option* bandOption = parser->add_option("--band", band);
    CLI::Option* shareOption = parser->add_option("--same-share", share);
    parser->add_flag("--json", json);
    parser->add_flag("--progress", progress);
    if (const auto status = parseWords(*parser, "compare", args, kCompareUnusable, out, err)) return *status;

    review::CompareOptions options;
    const std::optional<review::Decimal> bandValue = percent(band);
    const std::optional<review::Decimal> shareValue = percent(share);
    // A percentage matters only when its option was given. The share may be 0 to 100, while the
    // band has no upper limit, since a price can deviate by more than 100 percent. An empty name
    // for the control file is refused too.
    if ((bandOption->count() > 0 && !bandValue) ||
        (shareOption->count() > 0 && (!shareValue || *shareValue > review::Decimal::fromInteger(100))) ||
        (control->count() > 0 && controlFile.empty()))
        return usageError("compare", kCompareUnusable, err);
    // Options not given keep the defaults of CompareOptions.
    if (bandOption->count() > 0) options.bandPercent = *bandValue;
    if (shareOption->count() > 0) options.sameSharePercent = *shareValue;

    // The control file keeps its place among the files as the command line gives them.
    std::vector<std::filesystem::path> files;
    std::ranges::transform(bidders, std::back_inserter(files), platform::pathFromUtf8);
    std::optional<std::size_t> controlIndex;
    if (control->count() > 0) {
        const CLI::Option* positional = parser->get_option("files");
        const auto& order = parser->parse_order();
        const auto at = std::ranges::find(order, control);
        // The parse order has one entry per file word, so the entries before --control give the
        // control file's place. For "a.bsx --control k.bsx b.bsx" one file comes before it: the
        // index is 1 and the list becomes a, k, b.
        controlIndex = static_cast<std::size_t>(std::count(order.begin(), at, positional));
        files.insert(files.begin() + static_cast<std::ptrdiff_t>(*controlIndex), platform::pathFromUtf8(controlFile));
    }
    // Checked after the control file is inserted, so a control file alone gets past here and ends
    // with kCompareTooFew below.
    if (files.empty()) return usageError("compare", kCompareUnusable, err);

    StepProgress bar(err, progress && stderrIsTerminal(), static_cast<int>(files.size()));
    // The second argument of the callback is ignored, since the bar already has its total from the
    // list of files.
    const review::ComparisonResult result = *review::compareFiles(files, controlIndex, options, [&bar](int done, int) {
        bar.show(done, "已读取的文件");
        return true;
    });
    // The messages below go to the same stream and would otherwise continue the bar's line.
    bar.clear();
    int status = result.findings.empty() ? kCompareNothingFound : kCompareFindings;
    std::size_t usable = 0;
    for (const review::ComparedFile& file : result.files) {
        if (file.error) {
            err << "qhkj: " << file.path.string() << ": " << *file.error << '\n';
            // Raises the status but does not lower it: findings together with an unreadable file
            // give 2, not 1.
            status = std::max<int>(status, kCompareUnusable);
        } else {
            ++usable;
        }
        for (const std::string& warning : file.warnings)
            err << "qhkj: 警告：" << warning << '\n';
    }
    // Counts usable files, not named ones: of two files with one unreadable, the loop above sets 2
    // and this makes it 3. A plain assignment is enough because 3 is the highest status.
    if (usable < 2) {
        err << "qhkj: 可以比对的文件不足两个\n";
        status = kCompareTooFew;
    }

    // The JSON object is written even when too few files are usable, so a reading program still
    // gets each file's error; the text form is written only when there was something to compare.
    if (json) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const review::ComparedFile& file : result.files) {
            nlohmann::ordered_json entry = {{"n", file.number},
                                            {"path", file.path.string()},
                                            {"type", file.type},
                                            {"unit", file.unit},
                                            {"role", file.role == review::FileRole::Control ? "control" : "bidder"}};
            if (file.error) entry["error"] = *file.error;
            if (!file.warnings.empty()) entry["warnings"] = file.warnings;
            list.push_back(std::move(entry));
        }
        nlohmann::ordered_json findings = nlohmann::ordered_json::array();
        for (const review::CompareFinding& f : result.findings)
            findings.push_back(findingJson(f));
        const nlohmann::ordered_json document = {{"files", std::move(list)}, {"findings", std::move(findings)}};
        out << document.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
    } else if (usable >= 2) {
        printText(result, out);
    }
    return status;
}

} // namespace qhkj::cli
