/*
 * Compares several bid files with each other and with an optional control price file. compareFiles
 * lets worker threads run readFile, which reduces each document to a FileData: heading
 * fingerprints, rows and sorted indexes. Rows get their numeric keys from one KeyTable shared by
 * all files, so equal keys mean matching rows and join can merge two indexes. Only when the
 * workers have ended does Comparer run over the results, first for values shared between files,
 * then for bidder pairs, then for each bidder against the control.
 */
#include "review/comparison.h"

#include "bsx/catalogue.h"
#include "bsx/document.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace qhkj::review {

namespace {

using bsx::Node;

constexpr std::string_view kCpuAttribute = "运行机器CPUID号";
constexpr std::string_view kMacAttribute = "运行机器网卡地址";
constexpr std::string_view kPricingNameAttribute = "计价文件名称";
constexpr std::string_view kPricingSizeAttribute = "计价文件大小";
constexpr std::string_view kPricingTimeAttribute = "计价文件修改时间";
constexpr std::string_view kUnitAttribute = "编制单位";
constexpr std::string_view kTypeAttribute = "询标文件类型";
constexpr std::string_view kSpecialtyCodeAttribute = "专业工程编号";
constexpr std::string_view kBidderType = "投标报价";
// Below this number of comparable rows a pair gives no P1 or P2 finding, however many prices
// agree.
constexpr std::size_t kMinComparedRows = 10;

// A piece of a file's text store.
struct Text {
    // An offset and not a pointer, since the store moves in memory as it grows. Being 32 bits
    // wide, it requires one file's store to stay below 4 GiB.
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

// What a sub-item row is matched and compared on; its texts live in the file's store.
struct ItemRow {
    std::uint32_t key = 0; // (specialty code, 项目编码, occurrence) among all files
    Text quantity;
    Text price;
    // Filled only when priceNumeric is set; otherwise it is an empty piece, so test the flag
    // before comparing.
    Text priceValue; // the price as a canonical number; equal texts are equal numbers
    Text amount;
    bool priceNumeric = false;
    bool slip = false; // K15: 合价 is not 工程量 × 单价
};

struct PriceRow {
    std::uint32_t key = 0; // (编号, 名称规格, occurrence) among all files
    Text quoteValue;
    bool numeric = false;
};

// What is kept of one file once it has been read: fingerprints and the rows that are matched on.
struct FileData {
    // Set last, after everything else has been read. An entry that is not usable is empty, and the
    // comparison has to skip it.
    bool usable = false;
    std::array<std::string, 6> heading; // cpu, mac, name, size, time; [5] the SHA-256
    std::string store;
    std::vector<ItemRow> items;
    std::vector<PriceRow> prices;
    // (key, row) sorted by key, for matching with another file.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> itemIndex;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> priceIndex;

    // The view points into the store, so it holds only until the store next grows or is shrunk.
    std::string_view text(Text t) const { return std::string_view(store).substr(t.offset, t.size); }
    Text keep(std::string_view value) {
        const Text t{static_cast<std::uint32_t>(store.size()), static_cast<std::uint32_t>(value.size())};
        store += value;
        return t;
    }
};

struct KeyInfo {
    std::string specialty;
    std::string code;
    int occurrence = 0;
};

// Keys of matched rows, shared by all files; files read at the same time add to it under a lock.
class KeyTable {
public:
    // Gives the same number for the same triple, whichever file asks first. The NUL separators
    // keep ("A", "B1") apart from ("AB", "1"), as XML text cannot contain that character. A new
    // number is the size of m_itemInfo before the entry is appended, hence its index there; both
    // steps must stay under the one lock.
    std::uint32_t itemKey(std::string_view specialty, std::string_view code, int occurrence) {
        std::string key;
        key.reserve(specialty.size() + code.size() + 12);
        key.append(specialty).append(1, '\0').append(code).append(1, '\0').append(std::to_string(occurrence));
        const std::lock_guard lock(m_mutex);
        const auto [it, added] = m_items.try_emplace(std::move(key), static_cast<std::uint32_t>(m_itemInfo.size()));
        if (added) m_itemInfo.push_back({std::string(specialty), std::string(code), occurrence});
        return it->second;
    }
    // Numbered separately from the items: a price key may equal an item key and must not be passed
    // to item().
    std::uint32_t priceKey(std::string_view number, std::string_view name, int occurrence) {
        std::string key;
        key.append(number).append(1, '\0').append(name).append(1, '\0').append(std::to_string(occurrence));
        const std::lock_guard lock(m_mutex);
        return m_prices.try_emplace(std::move(key), static_cast<std::uint32_t>(m_prices.size())).first->second;
    }
    // Takes no lock and returns a reference into a vector that itemKey may reallocate, so call it
    // only after all reading threads have ended.
    const KeyInfo& item(std::uint32_t key) const { return m_itemInfo[key]; }

private:
    std::mutex m_mutex;
    std::unordered_map<std::string, std::uint32_t> m_items;
    std::vector<KeyInfo> m_itemInfo;
    std::unordered_map<std::string, std::uint32_t> m_prices;
};

// Reads in 64 KiB pieces, so the size of the file does not matter for memory, and returns
// lowercase hex digits.
std::string sha256Hex(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw bsx::FileError("无法读取文件");
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (!context) throw std::runtime_error("无法计算SHA-256");
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> owner(context, EVP_MD_CTX_free);
    if (EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) throw std::runtime_error("无法计算SHA-256");
    std::vector<char> buffer(1 << 16);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last read usually comes up short and sets the fail state, yet its bytes still count.
        // gcount tells how many there are; the loop ends afterwards.
        if (in.gcount() > 0) EVP_DigestUpdate(context, buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    // Reaching the end also leaves the stream failed; only bad() tells a real read error from it.
    if (in.bad()) throw bsx::FileError("读取文件时出错");
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, digest, &length);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0x3F gives "3f".
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 0xF];
    }
    return out;
}

// Looks at direct children only and takes the first match. Without one it returns an empty Node,
// which callers test before use.
Node childElement(Node parent, std::string_view name) {
    for (Node child : parent.children())
        if (child.type() == bsx::NodeType::Element && child.name() == name) return child;
    return {};
}

// A number's canonical text ("12.50" and "12.5" give "12.5"); nullopt for text that is not a number.
std::optional<std::string> canonical(std::string_view text) {
    const auto value = Decimal::parse(text);
    if (!value) return std::nullopt;
    return value->toString();
}

const Decimal kSlipTolerance = *Decimal::parse("0.01");

// The content check's K15: 合价 differs from 工程量 × 单价 by more than 0.01, or cannot be checked.
bool isSlip(std::string_view quantity, std::string_view price, std::string_view amount) {
    const auto q = Decimal::parse(quantity);
    const auto p = Decimal::parse(price);
    const auto a = Decimal::parse(amount);
    // A row with a text that is not a number is no slip. For numbers, 3 × 2.50 against 7.52 is
    // one, being off by 0.02; a product that cannot be represented counts as one too.
    if (!q || !p || !a) return false;
    const auto product = q->times(*p);
    return !product || !a->within(*product, kSlipTolerance);
}

// The caller owns `occurrences` and passes the same map for every table under one specialty code,
// so the counting runs on from table to table.
void readItems(Node table, std::string_view specialty, std::unordered_map<std::string, int>& occurrences,
               FileData& data, KeyTable& keys) {
    const Node rows = childElement(table, bsx::kDataElement);
    if (!rows) return;
    static constexpr std::array<std::string_view, 4> kNames{"c2", "c6", "c7", "c8"};
    std::array<std::optional<std::string_view>, 4> cells;
    for (Node row : rows.children()) {
        if (row.type() != bsx::NodeType::Element || row.name() != bsx::kRowElement) continue;
        row.attributes(kNames, cells);
        const std::string_view code = cells[0].value_or("");
        // Counts from 1. The second row with code X gets occurrence 2 and so matches only the
        // second X of another file, which keeps repeated codes from all matching the first.
        const int occurrence = ++occurrences[std::string(code)];
        ItemRow item;
        item.key = keys.itemKey(specialty, code, occurrence);
        const std::string_view quantity = cells[1].value_or("");
        const std::string_view price = cells[2].value_or("");
        const std::string_view amount = cells[3].value_or("");
        // What is compared or shown later has to be copied, since the document is closed before
        // the comparison starts.
        item.quantity = data.keep(quantity);
        item.price = data.keep(price);
        item.amount = data.keep(amount);
        if (const auto value = canonical(price)) {
            item.priceNumeric = true;
            // A price already in canonical form shares its bytes with `price`. For "12.50" the
            // text "12.5" is stored in addition.
            item.priceValue = *value == price ? item.price : data.keep(*value);
        }
        item.slip = isSlip(quantity, price, amount);
        data.items.push_back(item);
    }
}

void readPrices(Node table, FileData& data, KeyTable& keys) {
    const Node rows = childElement(table, bsx::kDataElement);
    if (!rows) return;
    static constexpr std::array<std::string_view, 3> kNames{"c4", "c5", "c8"};
    std::array<std::optional<std::string_view>, 3> cells;
    // Local to this call, so the count starts again with each price table, unlike the one handed
    // to readItems.
    std::map<std::pair<std::string, std::string>, int> occurrences;
    for (Node row : rows.children()) {
        if (row.type() != bsx::NodeType::Element || row.name() != bsx::kRowElement) continue;
        row.attributes(kNames, cells);
        const std::string_view number = cells[0].value_or("");
        const std::string_view name = cells[1].value_or("");
        const int occurrence = ++occurrences[{std::string(number), std::string(name)}];
        PriceRow price;
        price.key = keys.priceKey(number, name, occurrence);
        // A row whose quote is not a number is kept with `numeric` false, and pair() then leaves
        // it out of both counts.
        if (const auto value = canonical(cells[2].value_or(""))) {
            price.numeric = true;
            price.quoteValue = data.keep(*value);
        }
        data.prices.push_back(price);
    }
}

template <typename Row> std::vector<std::pair<std::uint32_t, std::uint32_t>> indexOf(const std::vector<Row>& rows) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> index;
    index.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        index.emplace_back(rows[i].key, static_cast<std::uint32_t>(i));
    // Pairs sort by key and then by row, so rows with an equal key stay in file order.
    std::sort(index.begin(), index.end());
    return index;
}

// Reads one file into `file` and `data`; the document is gone when this returns.
void readFile(const std::filesystem::path& path, ComparedFile& file, FileData& data, KeyTable& keys) {
    // A standard exception ends up as text in file.error and does not leave this function. One
    // unreadable file therefore neither ends the worker thread nor stops the other files from
    // being compared.
    try {
        // Hash the bytes while libxml2 parses them.
        auto hash = std::async(std::launch::async, [&path] { return sha256Hex(path); });
        try {
            const bsx::Document document = bsx::Document::open(path);
            const Node heading = document.documentElement();
            if (!heading || heading.name() != bsx::kRootElement) {
                file.error = "文件中没有Heading节点";
                // The hash is waited for but its result is not fetched, so an error while hashing
                // cannot replace the message set here.
                hash.wait();
                return;
            }
            static constexpr std::array<std::string_view, 5> kFingerprints{
                kCpuAttribute, kMacAttribute, kPricingNameAttribute, kPricingSizeAttribute, kPricingTimeAttribute};
            // The order of kFingerprints fixes the slots 0 to 4 of `heading`, which the F rules
            // read by number; change both together.
            for (std::size_t i = 0; i < kFingerprints.size(); ++i)
                data.heading[i] = std::string(heading.attribute(kFingerprints[i]).value_or(""));
            // Counters are kept per specialty code and not per element. Two specialties with the
            // same code continue one count, so their repeated items still get different keys.
            std::map<std::string, std::unordered_map<std::string, int>, std::less<>> bySpecialty;
            for (Node child : heading.children()) {
                if (child.type() != bsx::NodeType::Element) continue;
                const std::string_view name = child.name();
                if (name == bsx::tableEntry(bsx::TableKind::ProjectTotal).element) {
                    file.unit = std::string(child.attribute(kUnitAttribute).value_or(""));
                    file.type = std::string(child.attribute(kTypeAttribute).value_or(""));
                } else if (name == bsx::tableEntry(bsx::TableKind::Price).element) {
                    readPrices(child, data, keys);
                } else if (name == bsx::kSpecialtyElement) {
                    const std::string code(child.attribute(kSpecialtyCodeAttribute).value_or(""));
                    const Node items = childElement(child, bsx::tableEntry(bsx::TableKind::Items).element);
                    if (items) readItems(items, code, bySpecialty[code], data, keys);
                }
            }
        } catch (...) {
            // The parse error goes on to the outer handlers; a failed hash is not looked at here.
            hash.wait();
            throw;
        }
        // get() rethrows what sha256Hex threw, so a file that parsed but could not be hashed is
        // reported as an error and stays unusable.
        data.heading[5] = hash.get();
        // The data of all files stays in memory until the comparison is over, so spare capacity is
        // given back.
        data.items.shrink_to_fit();
        data.prices.shrink_to_fit();
        data.store.shrink_to_fit();
        data.itemIndex = indexOf(data.items);
        data.priceIndex = indexOf(data.prices);
        data.usable = true;
    } catch (const bsx::ParseError& e) {
        file.error = std::string("XML语法错误，") + e.what();
    } catch (const std::exception& e) {
        file.error = e.what();
    }
    // Drops whatever was gathered before an error, so that no half-read file takes part.
    if (!data.usable) data = FileData{};
}

// Calls `match(rowA, rowB)` for every key the two sorted indexes share, and `onlyA` / `onlyB` for
// the others.
template <typename Match, typename OnlyA, typename OnlyB>
void join(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& a,
          const std::vector<std::pair<std::uint32_t, std::uint32_t>>& b, Match match, OnlyA onlyA, OnlyB onlyB) {
    // Walks both indexes once, always advancing the smaller key. Keys 1, 3 against 2, 3 give onlyA
    // for 1, onlyB for 2 and match for 3. Should a key repeat within an index, its rows are paired
    // off one to one. Calls come in key order, not in row order.
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() || j < b.size()) {
        // The end tests come first, so that neither index is read past its end.
        if (j == b.size() || (i < a.size() && a[i].first < b[j].first)) {
            onlyA(a[i++].second);
        } else if (i == a.size() || b[j].first < a[i].first) {
            onlyB(b[j++].second);
        } else {
            match(a[i++].second, b[j++].second);
        }
    }
}

std::string quote(std::string_view text) {
    return "“" + std::string(text) + "”";
}

// {1, 3} gives "文件1、文件3".
std::string fileList(const std::vector<int>& files) {
    std::string out;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (i != 0) out += "、";
        out += "文件" + std::to_string(files[i]);
    }
    return out;
}

// Blanks (ASCII and ideographic) removed and ASCII letters in upper case.
std::string cpuKey(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        // The ideographic space is three bytes in UTF-8: two are skipped here and the third by the
        // loop. Near the end substr just returns fewer bytes, which cannot match.
        if (text.substr(i, 3) == "\xE3\x80\x80") {
            i += 2;
            continue;
        }
        out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return out;
}

// Keeps only hex digits, in upper case, so "00-1a-2B" and "00:1A:2b" both give "001A2B". Text
// without any hex digit gives "", which fingerprintRule leaves out.
std::string macKey(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            out += c;
        else if (c >= 'a' && c <= 'f')
            out += static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'F')
            out += c;
    }
    return out;
}

bool blank(std::string_view text) {
    return cpuKey(text).empty();
}

// `numerator / denominator` rounded half away from zero to `decimals` places, as text.
std::string ratioText(Int128 numerator, Int128 denominator, int decimals) {
    // The denominator must not be zero; callers see to that. Example: 1/8 with 2 decimals computes
    // (1 × 200 + 8) / 16 = 13 and gives "0.13".
    Int128 scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    const bool negative = (numerator < 0) != (denominator < 0) && numerator != 0;
    const Int128 n = numerator < 0 ? -numerator : numerator;
    const Int128 d = denominator < 0 ? -denominator : denominator;
    Int128 scaled = 0;
    // An empty text means that the scaled numerator does not fit in 128 bits.
    if (__builtin_mul_overflow(n, scale * 2, &scaled)) return "";
    const Int128 rounded = (scaled + d) / (2 * d);
    std::string digits;
    // Goes on past the last digit until there is one more digit than decimals, which supplies the
    // leading zero: 13 becomes "013" and then "0.13".
    for (Int128 v = rounded; v > 0 || digits.size() <= static_cast<std::size_t>(decimals); v /= 10)
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    if (decimals > 0) digits.insert(digits.size() - static_cast<std::size_t>(decimals), 1, '.');
    // A negative value that rounds to zero is written without a minus sign.
    return (negative && rounded != 0 ? "-" : "") + digits;
}

// (bidder − control) / control × 100 with one decimal; "" when the digits do not fit.
std::string deviationText(const Decimal& bidder, const Decimal& control) {
    const auto difference = bidder.minus(control);
    if (!difference) return "";
    const auto percent = difference->times(Decimal::fromInteger(100));
    if (!percent) return "";
    // Dividing the coefficients is right only when both scales are equal, so the side with the
    // smaller scale is multiplied by ten for each missing place; at most one of the loops below
    // runs. With 5 at scale 0 over 125 at scale 1, the numerator becomes 50 and the result is
    // "0.4".
    Int128 numerator = percent->coefficient();
    Int128 denominator = control.coefficient();
    for (int s = percent->scale(); s < control.scale(); ++s)
        if (__builtin_mul_overflow(numerator, Int128(10), &numerator)) return "";
    for (int s = control.scale(); s < percent->scale(); ++s)
        if (__builtin_mul_overflow(denominator, Int128(10), &denominator)) return "";
    return ratioText(numerator, denominator, 1);
}

// Holds references only, so the files, data and keys must outlive it. m_files and m_data share
// their index, and a file's number is that index plus one.
class Comparer {
public:
    Comparer(std::vector<ComparedFile>& files, std::vector<FileData>& data, const KeyTable& keys,
             const CompareOptions& options)
        : m_files(files), m_data(data), m_keys(keys), m_options(options) {}

    // Findings come out in a fixed order: the F rules, then P1 to P3 pair by pair, then the U
    // rules bidder by bidder. They are moved out at the end, so call this once per object.
    std::vector<CompareFinding> run() {
        fingerprints();
        for (std::size_t a = 0; a < m_files.size(); ++a)
            for (std::size_t b = a + 1; b < m_files.size(); ++b)
                if (isBidder(a) && isBidder(b)) pair(a, b);
        // A control file that could not be read is passed over, and then there are no U findings
        // at all.
        const auto control = std::find_if(m_files.begin(), m_files.end(), [&](const ComparedFile& f) {
            return f.role == FileRole::Control && m_data[static_cast<std::size_t>(f.number - 1)].usable;
        });
        if (control != m_files.end())
            for (std::size_t b = 0; b < m_files.size(); ++b)
                if (isBidder(b)) againstControl(b, static_cast<std::size_t>(control->number - 1));
        return std::move(m_findings);
    }

private:
    bool isBidder(std::size_t i) const { return m_files[i].role == FileRole::Bidder && m_data[i].usable; }

    // One F finding per value that several files share.
    void fingerprintRule(const std::string& rule, bool biddersOnly,
                         const std::function<std::string(std::size_t)>& keyOf,
                         const std::function<std::string(std::size_t)>& valueOf,
                         const std::function<std::string(const std::string&)>& messageOf) {
        // keyOf decides which files belong together, and an empty key leaves a file out. valueOf
        // gives the text to show, taken from the first file of the group. Three files with one
        // value make one finding, not three pairs.
        std::map<std::string, std::vector<int>> groups;
        std::vector<std::string> order;
        for (std::size_t i = 0; i < m_files.size(); ++i) {
            if (!m_data[i].usable || (biddersOnly && !isBidder(i))) continue;
            const std::string key = keyOf(i);
            if (key.empty()) continue;
            auto& group = groups[key];
            if (group.empty()) order.push_back(key);
            group.push_back(m_files[i].number);
        }
        // `groups` is sorted by key, so `order` is what puts the findings in the order in which
        // the values first appear among the files.
        for (const std::string& key : order) {
            const auto& group = groups[key];
            if (group.size() < 2) continue;
            CompareFinding f;
            f.rule = rule;
            f.files = group;
            f.value = valueOf(static_cast<std::size_t>(group.front() - 1));
            f.message = fileList(group) + messageOf(*f.value);
            m_findings.push_back(std::move(f));
        }
    }

    void fingerprints() {
        const auto heading = [&](std::size_t field) {
            // `field` is captured by value because the inner lambda outlives the call that makes
            // it.
            return [this, field](std::size_t i) { return m_data[i].heading[field]; };
        };
        // Grouping ignores blanks and letter case, while the message quotes the first file's text
        // as written. F2 below shows the normalised address instead.
        fingerprintRule(
            "F1", false, [&](std::size_t i) { return cpuKey(m_data[i].heading[0]); }, heading(0),
            [](const std::string& v) { return "的运行机器CPUID号相同：" + quote(v); });
        fingerprintRule(
            "F2", false, [&](std::size_t i) { return macKey(m_data[i].heading[1]); },
            [&](std::size_t i) { return macKey(m_data[i].heading[1]); },
            [](const std::string& v) { return "的运行机器网卡地址相同：" + quote(v); });
        fingerprintRule(
            "F3", false,
            [&](std::size_t i) { return blank(m_data[i].heading[2]) ? std::string() : m_data[i].heading[2]; },
            heading(2), [](const std::string& v) { return "的计价文件名称相同：" + quote(v); });
        const auto sizeAndTime = [&](std::size_t i) {
            const auto& h = m_data[i].heading;
            // Size and time count only together; if either is blank the file takes no part in F4.
            return blank(h[3]) || blank(h[4]) ? std::string() : h[3] + " " + h[4];
        };
        fingerprintRule("F4", false, sizeAndTime, sizeAndTime,
                        [](const std::string& v) { return "的计价文件大小与修改时间相同：" + quote(v); });
        // The control file is left out here, unlike in the other F rules.
        fingerprintRule(
            "F5", true, [&](std::size_t i) { return blank(m_files[i].unit) ? std::string() : m_files[i].unit; },
            [&](std::size_t i) { return m_files[i].unit; },
            [](const std::string& v) { return "的编制单位相同：" + quote(v); });
        fingerprintRule("F6", false, heading(5), heading(5),
                        [](const std::string& v) { return "的内容完全相同（SHA-256 " + v + "）"; });
    }

    // 19 of 20 gives "0.9500".
    static std::string shareText(std::size_t same, std::size_t rows) {
        return ratioText(static_cast<Int128>(same), static_cast<Int128>(rows), 4);
    }

    // Whether `same` of `rows` reaches the share that makes a pair.
    bool reachesShare(std::size_t same, std::size_t rows) const {
        if (rows < kMinComparedRows) return false;
        // Multiplies instead of dividing, so no rounding can tip the result. With 90 percent and
        // 20 rows the bound is 1800, and 18 equal rows (18 × 100) just reach it. A bound that
        // cannot be represented gives no finding.
        const auto wanted = m_options.sameSharePercent.times(Decimal::fromInteger(static_cast<long long>(rows)));
        return wanted && Decimal::fromInteger(static_cast<long long>(same) * 100) >= *wanted;
    }

    // P1/P2: a pair whose equal prices reach the share, with the counts in the message.
    void addSharedPrices(const char* rule, std::string_view matched, std::string_view equal,
                         const std::vector<int>& files, std::size_t same, std::size_t rows) {
        // Must come before the ratios below: it ensures that `rows` is not zero.
        if (!reachesShare(same, rows)) return;
        CompareFinding f;
        f.rule = rule;
        f.files = files;
        f.share = shareText(same, rows);
        f.rows = static_cast<int>(rows);
        f.message = fileList(files) + std::string(matched) + std::to_string(same) + std::string(equal) +
                    std::to_string(rows) + "项（" +
                    ratioText(static_cast<Int128>(same) * 100, static_cast<Int128>(rows), 1) + "%）";
        m_findings.push_back(std::move(f));
    }

    // The walk over the items serves both P1 and P3, the one over the prices serves P2. Rows found
    // in only one of the two files are ignored.
    void pair(std::size_t a, std::size_t b) {
        const FileData& da = m_data[a];
        const FileData& db = m_data[b];
        const std::vector<int> files{m_files[a].number, m_files[b].number};
        std::size_t rows = 0;
        std::size_t same = 0;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> slips;
        const auto none = [](std::uint32_t) {};
        join(
            da.itemIndex, db.itemIndex,
            [&](std::uint32_t ra, std::uint32_t rb) {
                const ItemRow& x = da.items[ra];
                const ItemRow& y = db.items[rb];
                // Only rows with a number on both sides enter the total, so an unreadable price
                // neither raises nor lowers the share.
                if (x.priceNumeric && y.priceNumeric) {
                    ++rows;
                    if (da.text(x.priceValue) == db.text(y.priceValue)) ++same;
                }
                if (x.slip && y.slip) slips.emplace_back(ra, rb);
            },
            none, none);
        addSharedPrices("P1", "匹配的清单项目中", "项单价相同，共比较", files, same, rows);
        // The same counters are used again for P2.
        rows = 0;
        same = 0;
        join(
            da.priceIndex, db.priceIndex,
            [&](std::uint32_t ra, std::uint32_t rb) {
                const PriceRow& x = da.prices[ra];
                const PriceRow& y = db.prices[rb];
                if (!x.numeric || !y.numeric) return;
                ++rows;
                if (da.text(x.quoteValue) == db.text(y.quoteValue)) ++same;
            },
            none, none);
        addSharedPrices("P2", "匹配的工料机中", "项报价相同，共比较", files, same, rows);
        std::sort(slips.begin(), slips.end()); // in the first file's row order
        for (const auto& [ra, rb] : slips) {
            const ItemRow& x = da.items[ra];
            const ItemRow& y = db.items[rb];
            CompareFinding f = rowFinding("P3", files, x.key);
            const auto values = [](const FileData& d, const ItemRow& r) {
                return "合价" + std::string(d.text(r.amount)) + "≠" + std::string(d.text(r.quantity)) + "×" +
                       std::string(d.text(r.price));
            };
            f.message = "两个文件在同一清单项目上都有合价与工程量×单价不符：文件" + std::to_string(files[0]) + " " +
                        values(da, x) + "，文件" + std::to_string(files[1]) + " " + values(db, y);
            m_findings.push_back(std::move(f));
        }
    }

    // Turns a key back into specialty, code and occurrence. The key must be an item key.
    CompareFinding rowFinding(const std::string& rule, const std::vector<int>& files, std::uint32_t key) const {
        const KeyInfo& info = m_keys.item(key);
        CompareFinding f;
        f.rule = rule;
        f.files = files;
        f.specialty = info.specialty;
        f.code = info.code;
        f.occurrence = info.occurrence;
        return f;
    }

    // Reads optional fields that rowFinding has filled, so it is not for findings made in any
    // other way. The occurrence is named only from the second on.
    static std::string where(const CompareFinding& f) {
        std::string out = "专业工程" + quote(*f.specialty) + "项目编码" + quote(*f.code);
        if (*f.occurrence > 1) out += "（第" + std::to_string(*f.occurrence) + "次出现）";
        return out;
    }

    void againstControl(std::size_t b, std::size_t c) {
        const FileData& db = m_data[b];
        const FileData& dc = m_data[c];
        const std::vector<int> files{m_files[b].number, m_files[c].number};
        // Each finding is kept with its row number, because join delivers them in key order. In
        // leftOut that is a row of the control file, in the other three a row of the bidder's.
        std::vector<std::pair<std::uint32_t, CompareFinding>> changed, leftOut, added, deviating;
        join(
            db.itemIndex, dc.itemIndex,
            [&](std::uint32_t rb, std::uint32_t rc) {
                const ItemRow& x = db.items[rb];
                const ItemRow& y = dc.items[rc];
                const std::string_view qb = db.text(x.quantity);
                const std::string_view qc = dc.text(y.quantity);
                const auto nb = Decimal::parse(qb);
                const auto nc = Decimal::parse(qc);
                // Two numbers are compared by value, so "10" and "10.0" agree. If either is not a
                // number the raw texts decide, so an empty quantity against "10" is a change.
                if (nb && nc ? *nb != *nc : qb != qc) {
                    CompareFinding f = rowFinding("U1", files, x.key);
                    f.bidder = std::string(qb);
                    f.control = std::string(qc);
                    f.message = where(f) + "的工程量为" + quote(qb) + "，控制价为" + quote(qc);
                    changed.emplace_back(rb, std::move(f));
                }
                // The price is checked whether or not the quantity differed, so one row can give
                // both U1 and U4.
                const auto pb = Decimal::parse(db.text(x.price));
                const auto pc = Decimal::parse(dc.text(y.price));
                // Leaves only this callback. A control price of zero has no relative deviation,
                // and stopping here keeps the divisor in deviationText from being zero.
                if (!pb || !pc || *pc == Decimal()) return;
                const auto difference = pb->minus(*pc);
                // Tests |bidder − control| × 100 against band × |control|, without dividing. With
                // a band of 10 and a control price of 200 the limit is 2000: a bid of 225 gives
                // 2500 and is reported, one of 220 gives exactly 2000 and is not.
                const auto limit = m_options.bandPercent.times(pc->abs());
                const auto distance = difference ? difference->abs().times(Decimal::fromInteger(100)) : std::nullopt;
                // When a product or difference cannot be represented, the row is passed over as
                // well.
                if (!limit || !distance || *distance <= *limit) return;
                CompareFinding f = rowFinding("U4", files, x.key);
                f.bidder = std::string(db.text(x.price));
                f.control = std::string(dc.text(y.price));
                f.deviation = deviationText(*pb, *pc);
                f.message = where(f) + "的单价为" + quote(*f.bidder) + "，控制价为" + quote(*f.control) + "，偏离" +
                            *f.deviation + "%，超出±" + m_options.bandPercent.toString() + "%";
                deviating.emplace_back(rb, std::move(f));
            },
            [&](std::uint32_t rb) {
                CompareFinding f = rowFinding("U3", files, db.items[rb].key);
                f.bidder = std::string(db.text(db.items[rb].quantity));
                f.message = where(f) + "在控制价中没有（增加的项目）";
                added.emplace_back(rb, std::move(f));
            },
            [&](std::uint32_t rc) {
                CompareFinding f = rowFinding("U2", files, dc.items[rc].key);
                f.control = std::string(dc.text(dc.items[rc].quantity));
                f.message = where(f) + "在投标文件中没有（漏项）";
                leftOut.emplace_back(rc, std::move(f));
            });
        // Findings are grouped by rule, U1, U2, U3, U4, and within a rule follow the rows of the
        // file. A row occurs at most once in a list, so the sort meets no ties.
        for (auto* list : {&changed, &leftOut, &added, &deviating}) {
            std::sort(list->begin(), list->end(), [](const auto& x, const auto& y) { return x.first < y.first; });
            for (auto& [row, f] : *list)
                m_findings.push_back(std::move(f));
        }
    }

    std::vector<ComparedFile>& m_files;
    std::vector<FileData>& m_data;
    const KeyTable& m_keys;
    const CompareOptions& m_options;
    std::vector<CompareFinding> m_findings;
};

} // namespace

// Returns nothing only when `progress` cancels. A file that cannot be read keeps its place in the
// result, with its error text, and takes no part in the findings.
std::optional<ComparisonResult> compareFiles(const std::vector<std::filesystem::path>& files,
                                             std::optional<std::size_t> controlIndex, const CompareOptions& options,
                                             const CompareProgress& progress) {
    ComparisonResult result;
    // Both vectors get their full size before any thread starts. Each worker then writes only to
    // the elements of its own file without a lock, so neither vector may be resized while they
    // run.
    result.files.resize(files.size());
    std::vector<FileData> data(files.size());
    KeyTable keys;
    for (std::size_t i = 0; i < files.size(); ++i) {
        result.files[i].number = static_cast<int>(i + 1);
        result.files[i].path = files[i];
        // A controlIndex beyond the list matches no file, and then all are bidders.
        result.files[i].role = controlIndex && *controlIndex == i ? FileRole::Control : FileRole::Bidder;
    }

    const int total = static_cast<int>(files.size());
    // Called before any thread exists, so a refusal here costs no reading.
    if (progress && !progress(0, total)) return std::nullopt;

    // Workers take the next file; the calling thread reports progress and passes a cancel on.
    std::atomic<std::size_t> next{0};
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::condition_variable changed;
    int done = 0;
    const auto work = [&] {
        for (;;) {
            // Looked at only between files: after a cancel, a file already begun is still read to
            // its end.
            if (cancelled.load()) return;
            // The atomic step hands each index to exactly one worker.
            const std::size_t i = next.fetch_add(1);
            if (i >= files.size()) return;
            readFile(files[i], result.files[i], data[i], keys);
            const std::lock_guard lock(mutex);
            ++done;
            changed.notify_all();
        }
    };
    // One or two files at a time, whatever the option says; each of them also runs a hashing
    // thread of its own.
    const int workers = std::clamp(options.parallelReads, 1, 2);
    std::vector<std::jthread> threads;
    // No more threads than files. With no files a single worker starts and ends at once.
    for (int w = 0; w < std::min(workers, std::max(total, 1)); ++w)
        threads.emplace_back(work);
    {
        std::unique_lock lock(mutex);
        int reported = 0;
        while (reported < total) {
            // Waits on the count and not on the signal itself, so a notification sent while the
            // lock was released below is not lost.
            changed.wait(lock, [&] { return done > reported; });
            ++reported; // every file once, even when several were done meanwhile
            if (progress) {
                // The callback runs without the lock, so a slow one does not keep workers from
                // recording their files. It is always called on the thread that called
                // compareFiles.
                lock.unlock();
                const bool goOn = progress(reported, total);
                lock.lock();
                if (!goOn) {
                    cancelled = true;
                    break;
                }
            }
        }
    }
    // Destroying the threads joins them. This must happen before data and keys are read below,
    // which is done without locks, and after a cancel before the locals the workers use go away.
    threads.clear();
    if (cancelled) return std::nullopt;

    for (std::size_t i = 0; i < files.size(); ++i) {
        ComparedFile& file = result.files[i];
        // Only a warning: the file keeps its role as control and is compared all the same.
        if (file.role == FileRole::Control && data[i].usable && file.type == kBidderType)
            file.warnings.push_back("作为控制价的文件" + quote(file.path.filename().string()) +
                                    "的询标文件类型为“投标报价”，仍按控制价比对");
    }
    result.findings = Comparer(result.files, data, keys, options).run();
    return result;
}

} // namespace qhkj::review
