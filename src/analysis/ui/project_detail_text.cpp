/*
 * Builds the strings of the project detail grid from a field lookup, each row holding label,
 * value, label, value. The name cell is cut to one line measured in GBK bytes while the text
 * itself stays UTF-8: characters() splits it, gbkBytes() weighs each piece and
 * shortenSpecialtyName() adds them up. Nothing is kept between calls.
 */
#include "analysis/ui/project_detail_text.h"

#include "platform/gbk_text.h"

#include <algorithm>
#include <vector>

namespace qhkj::analysis::ui {

namespace {

// Room for 13 two-byte characters or 26 ASCII ones; a 14th two-byte character would need 28.
constexpr std::size_t kNameLineBytes = 26;

// The bytes a character takes in GBK; one that GBK lacks is written as a single '?'.
std::size_t gbkBytes(std::string_view ch) {
    if (ch.size() == 1 && static_cast<unsigned char>(ch[0]) < 0x80) return 1;
    return std::max<std::size_t>(platform::utf8ToGbk(ch, "").size(), 1);
}

// Splits a UTF-8 text into characters; a byte that does not start a valid sequence stands alone.
std::vector<std::string_view> characters(std::string_view text) {
    std::vector<std::string_view> result;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t len = lead < 0x80           ? 1
                          : (lead >> 5) == 0x6  ? 2
                          : (lead >> 4) == 0xE  ? 3
                          : (lead >> 3) == 0x1E ? 4
                                                : 1;
        // A sequence cut off by the end of the text falls back to one byte, which keeps the check
        // below inside the text.
        if (i + len > text.size()) len = 1;
        for (std::size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                len = 1;
                break;
            }
        // The pieces join up to the whole text without gaps; shortenSpecialtyName() relies on this
        // when it sums their sizes into a cut position.
        result.push_back(text.substr(i, len));
        i += len;
    }
    return result;
}

std::string trimBlanks(std::string_view s) {
    // Blanks as the system trims them: spaces and control characters.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return std::string(s);
}

} // namespace

std::string shortenSpecialtyName(std::string_view name) {
    if (name.empty()) return {};
    const auto chars = characters(name);
    std::size_t used = 0;
    std::size_t taken = 0;
    std::size_t lineEnd = 0; // bytes of the UTF-8 text in the first line
    for (auto ch : chars) {
        const std::size_t b = gbkBytes(ch);
        // Stops at the first character that does not fit: after 25 letters a two-byte one would
        // make 27, so the line ends at 25.
        if (used + b > kNameLineBytes) break;
        used += b;
        lineEnd += ch.size();
        ++taken;
    }
    std::string first = trimBlanks(name.substr(0, lineEnd));
    if (taken == chars.size()) return first;
    return first + "...";
}

DetailGridTexts detailGridTexts(const FieldLookup& field, std::string_view baseEdition) {
    const bool is2020 = baseEdition == kEdition2020;
    auto value = [&](std::string_view name) { return field(name).value_or(std::string()); };

    DetailGridTexts t;
    auto& c = t.cells;
    c[0] = {" 专业工程编号", value("专业工程编号"), " 规费费率", value("规费费率")};
    c[1] = {" 专业工程类别名称", value("专业工程类别名称"), " 规费基价调整系数", value("规费基价调整系数")};
    c[2] = {" 专业工程类别简称", value("专业工程类别简称"), " 利润率", value("利润率")};
    c[3] = {" 专业工程名称", shortenSpecialtyName(value("专业工程名称")), " 材料采管费率", value("材料采管费率")};
    // The labels of rows 4 and 5 stay empty because the two panels lie over them.
    c[4] = {"", value("分部分项工程项目清单计价表记录数"), " 安全文明施工措施费", value("安全文明施工措施费")};
    c[5] = {"", value("分部分项工程项目清单计价表工程量合计"), " 规　费", value("规费")};
    c[6] = {is2020 ? " 企业管理费费率" : " 管理费调整系数", value("管理费调整系数"), " 税　金", value("税金")};
    c[7] = {is2020 ? " " : " 公式项目管理费率", is2020 ? " " : value("公式项目管理费率"), "", ""};
    t.itemCountPanel = " 分部分项工程项目清单\r\n 计价表记录数";
    t.itemQuantityPanel = " 分部分项工程项目清单\r\n 计价表工程量合计";
    return t;
}

} // namespace qhkj::analysis::ui
