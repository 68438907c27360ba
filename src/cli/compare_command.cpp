#include "cli/compare_command.h"

#include "review/comparison.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <vector>

namespace qhkj::cli {

namespace {

constexpr const char* kCompareUsage =
    "用法: qhkj compare [--control 控制价文件] [--band 百分比] [--same-share 百分比] [--json] 文件...\n";

// A percentage option: a non-negative number.
std::optional<review::Decimal> percent(const std::string& text) {
    const auto value = review::Decimal::parse(text);
    if (!value || value->negative()) return std::nullopt;
    return value;
}

std::string roleText(review::FileRole role) {
    return role == review::FileRole::Control ? "控制价" : "投标";
}

nlohmann::ordered_json findingJson(const review::CompareFinding& f) {
    nlohmann::ordered_json j = {{"rule", f.rule}, {"files", f.files}};
    if (f.value) j["value"] = *f.value;
    if (f.specialty) j["specialty"] = *f.specialty;
    if (f.code) j["code"] = *f.code;
    if (f.occurrence) j["occurrence"] = *f.occurrence;
    if (f.bidder) j["bidder"] = *f.bidder;
    if (f.control) j["control"] = *f.control;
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
    const auto section = [&](const std::string& title, auto keep) {
        bool first = true;
        for (const review::CompareFinding& f : result.findings) {
            if (!keep(f)) continue;
            if (first) out << title << "\n";
            first = false;
            out << "  " << f.rule << " " << f.message << '\n';
        }
    };
    section("相同的文件特征：", [](const review::CompareFinding& f) { return f.rule[0] == 'F'; });
    section("雷同的报价：", [](const review::CompareFinding& f) { return f.rule[0] == 'P'; });
    for (const review::ComparedFile& file : result.files)
        section("投标文件" + std::to_string(file.number) + "与控制价的差异：",
                [&](const review::CompareFinding& f) { return f.rule[0] == 'U' && f.files.front() == file.number; });
    if (result.findings.empty()) out << "未发现相同的文件特征、雷同的报价或与控制价的差异\n";
}

} // namespace

int compareCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    bool json = false;
    review::CompareOptions options;
    std::vector<std::filesystem::path> files;
    std::optional<std::size_t> control;
    bool band = false;
    bool share = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = arg == "--control" || arg == "--band" || arg == "--same-share";
        if (hasValue && i + 1 >= args.size()) {
            err << kCompareUsage;
            return kCompareUnusable;
        }
        if (arg == "--json") {
            json = true;
        } else if (arg == "--control") {
            if (control || args[i + 1].empty()) {
                err << kCompareUsage;
                return kCompareUnusable;
            }
            control = files.size();
            files.emplace_back(args[++i]);
        } else if (arg == "--band" || arg == "--same-share") {
            bool& given = arg == "--band" ? band : share;
            const auto value = percent(args[++i]);
            if (given || !value || (arg == "--same-share" && *value > review::Decimal::fromInteger(100))) {
                err << kCompareUsage;
                return kCompareUnusable;
            }
            given = true;
            (arg == "--band" ? options.bandPercent : options.sameSharePercent) = *value;
        } else if (arg.starts_with("--")) {
            err << kCompareUsage;
            return kCompareUnusable;
        } else {
            files.emplace_back(arg);
        }
    }
    if (files.empty()) {
        err << kCompareUsage;
        return kCompareUnusable;
    }

    const review::ComparisonResult result = *review::compareFiles(files, control, options);
    int status = result.findings.empty() ? kCompareNothingFound : kCompareFindings;
    std::size_t usable = 0;
    for (const review::ComparedFile& file : result.files) {
        if (file.error) {
            err << "qhkj: " << file.path.string() << ": " << *file.error << '\n';
            status = std::max<int>(status, kCompareUnusable);
        } else {
            ++usable;
        }
        for (const std::string& warning : file.warnings)
            err << "qhkj: 警告：" << warning << '\n';
    }
    if (usable < 2) {
        err << "qhkj: 可以比对的文件不足两个\n";
        status = kCompareTooFew;
    }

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
