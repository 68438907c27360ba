#pragma once

#include "bsx/catalogue.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace qhkj::bsx::gen {

// Deviations from the standard layout that a generated file can carry. `table`, `specialty`,
// `position`, `attribute` and `value` of the Fault say where and what, as noted per kind.
enum class FaultKind {
    RootNotHeading,                // the root element is named "Header"
    MissingHeadingAttribute,       // Heading lacks `attribute`
    HeadingWithoutChildren,        // Heading is written empty, with its attributes
    MissingTable,                  // the Heading table `table` is left out
    MissingTableName,              // table `table` lacks 表名称 (a specialty table: of specialty `specialty`)
    WrongTableName,                // table `table`'s 表名称 is `value`
    MissingProjectAttribute,       // 工程量清单总价汇总表 lacks `attribute`
    CommentInTable,                // a comment before schema in table `table`
    SwappedSchemaData,             // table `table` has data first and schema second
    ExtraColumns,                  // one more columns element at the end of table `table`'s schema
    NotColumns,                    // child `position` of table `table`'s schema is named "column"
    WrongColumnAttribute,          // column `position` of table `table`: `attribute` is `value`
    MissingColumnAttribute,        // column `position` of table `table` lacks `attribute`
    CommentInData,                 // a comment before row `position` in table `table`'s data
    RowMissingAttribute,           // row `position` of table `table` lacks `attribute`
    ExtraRowAttribute,             // every row of table `table` also carries `attribute`, default c(N+1) (harmless)
    MissingSpecialtyAttribute,     // 专业工程 number `specialty` lacks `attribute`
    SpecialtyTablesSwapped,        // 专业工程 `specialty` has its measure table first
    SpecialtyOnlyItems,            // 专业工程 `specialty` has only its item table
    SpecialtyOnlyMeasures,         // 专业工程 `specialty` has only its measure table
    SpecialtyNoChildren,           // 专业工程 `specialty` is empty
    CommentBetweenSpecialtyTables, // a comment between the two tables of 专业工程 `specialty`
    TrailingSpecialtyChild,        // a comment after the two tables of 专业工程 `specialty` (harmless)
    ForeignHeadingChildren,        // a comment and an unknown element among Heading's children (harmless)
    // Values instead of the generated ones, for the content check; the layout stays sound.
    SetHeadingAttribute,   // Heading's `attribute` is `value`
    SetTableAttribute,     // table `table`'s own `attribute` (表名称, project attributes) is `value`
    SetSpecialtyAttribute, // 专业工程 `specialty`'s `attribute` is `value`
    SetCell,               // `attribute` ("c6") of row `position` of table `table` is `value`
};

struct Fault {
    FaultKind kind;
    TableKind table = TableKind::Price;
    std::size_t specialty = 1; // 1-based, in document order
    std::size_t position = 1;  // 1-based column or row
    std::string attribute = {};
    std::string value = {};
};

struct GeneratorOptions {
    std::size_t specialties = 2;
    std::size_t rows = 3; // rows of every table
    bool indent = true;
    bool declaration = true;
    std::string version = "1.0";
    std::optional<std::string> encoding = "UTF-8"; // nullopt: the declaration has no encoding label
    bool priceTableFirst = false;                  // Heading's children out of the standard's order
    bool emptyValues = false;                      // every business value is ""
    // The three total tables get one row per specialty, with the amounts its tables add up to, and a
    // 合计 line, instead of `rows` rows of unrelated amounts: a file the content check finds sound.
    bool consistentTotals = false;
    // Another seed gives other unit prices and quotes (and the totals that follow), as another bidder's
    // file would have; 0 keeps the usual ones.
    std::uint64_t priceSeed = 0;
    std::vector<Fault> faults;
};

// Writes a deterministic inquiry file, valid unless faults are given: realistic Chinese values,
// 记录数 and 工程量合计 of each specialty matching its rows. Streams; memory does not grow with size.
void writeInquiryFile(std::ostream& out, const GeneratorOptions& options);
void writeInquiryFile(const std::filesystem::path& file, const GeneratorOptions& options);
std::string inquiryFileText(const GeneratorOptions& options);
// `options` with the number of rows that makes a file of about `bytes` bytes.
GeneratorOptions optionsForSize(std::uintmax_t bytes, GeneratorOptions options);

// Values the generator writes, for tests that read them back.
struct GeneratedValues {
    static constexpr std::string_view kProjectName = "岚川市滨江新区第三中学教学综合楼工程";
    static constexpr std::string_view kClient = "岚川市滨江新区教育局";
};
std::string specialtyCode(std::size_t specialty); // "01", "02", …
// 工程量合计 of a specialty: the sum of its item quantities, three decimals.
std::string itemQuantityTotal(const GeneratorOptions& options, std::size_t specialty);

} // namespace qhkj::bsx::gen
