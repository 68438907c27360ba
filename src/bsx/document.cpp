/*
 * Reads an XML file into a compact read-only tree and writes that tree back out as text.
 * Document::open feeds the file to libxml2, whose SAX events TreeBuilder turns into NodeRecords
 * packed in an Arena. Nodes are thin pointers to those records, valid while their Document lives,
 * and Node's methods decode names and attributes from the records on demand. libxml2 errors gather
 * in an ErrorSink while a ScopedErrorHandler is in place, and open turns them into a ParseError
 * after the parse. For output, TextWriter walks the same records and passes UTF-8 pieces to a
 * sink; serialize adds the conversion to another encoding.
 */
#include "bsx/document.h"

#include "bsx/xml_declaration.h"
#include "bsx/xml_error_text.h"
#include "core/utf8.h"
#include "platform/gbk_text.h"
#include "platform/native_path.h"
#include "platform/system_error_text.h"

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace qhkj::bsx {

namespace {

// Not XML_PARSE_HUGE: in libxml2 2.9 it also switches off the entity amplification check, and the
// default limits (10 MB per single value, depth 256) never stop a legitimate file, however large.
// Whitespace is sorted out by the tree builder, which sees all of it.
constexpr int kParseOptions = XML_PARSE_NONET;

// Enough for any sane XML declaration.
constexpr std::size_t kHeadSize = 16 * 1024;
// libxml2 asks for 4 KB at a time; fewer system calls.
constexpr std::size_t kReadBufferSize = 256 * 1024;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

struct DocFreer {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFreer>;

struct ContextFreer {
    void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
};

// The error number comes in as a parameter, so callers take errno right after the failing call,
// before other library calls can overwrite it.
std::string fileErrorText(const std::filesystem::path& file, int err) {
    return "无法读取文件“" + file.string() + "”：" + platform::errorPhrase(err);
}

// Feeds libxml2 from an open file: first the bytes already read for the declaration, then the rest.
struct FileSource {
    // Borrowed: Document::open owns the FILE and closes it, which is why closeSource has nothing
    // to do.
    std::FILE* file = nullptr;
    std::string head;
    std::size_t headPos = 0;
    // The errno of a failed read, 0 while there was none. Document::open looks at it before any
    // parser error, since a broken read also shows up as malformed XML.
    int error = 0;
};

// libxml2's read callback: returns the number of bytes placed in the buffer, 0 at the end, -1 on
// failure. A short count is allowed, so the head and the file are not mixed in one call. With
// 10000 head bytes and requests of 4000, the calls yield 4000, 4000 and 2000, and the next one
// goes to fread.
int readSource(void* context, char* buffer, int len) {
    auto* src = static_cast<FileSource*>(context);
    if (len <= 0) return 0;
    const auto want = static_cast<std::size_t>(len);
    if (src->headPos < src->head.size()) {
        const std::size_t n = std::min(want, src->head.size() - src->headPos);
        std::memcpy(buffer, src->head.data() + src->headPos, n);
        src->headPos += n;
        return static_cast<int>(n);
    }
    const std::size_t n = std::fread(buffer, 1, want, src->file);
    // An error counts only when no byte came with it; bytes read before the failure are delivered
    // first, and the next call reports it. EIO stands in when errno is 0, because 0 in the error
    // field means that nothing went wrong.
    if (n == 0 && std::ferror(src->file)) {
        src->error = errno != 0 ? errno : EIO;
        return -1;
    }
    return static_cast<int>(n);
}

int closeSource(void*) {
    return 0;
}

// A copy of what matters in an xmlError, because libxml2 reuses its own error structure and
// strings once the handler has returned.
struct ErrorRecord {
    XmlErrorDetails details;
    int line = 0;
    int column = 0;
};

// Later errors are mostly consequences of the first, so two records are enough: the first of all
// for the cause, and the first with a position in case the cause has none.
struct ErrorSink {
    std::optional<ErrorRecord> first;
    std::optional<ErrorRecord> firstPlaced; // the first one that has a line
};

// libxml2's structured error callback. Warnings are passed over, the rest is recorded if its slot
// in the sink is still free. The strings may be null and become empty here.
void collectError(void* data, xmlErrorPtr error) {
    if (error == nullptr || error->level < XML_ERR_ERROR) return;
    auto* sink = static_cast<ErrorSink*>(data);
    ErrorRecord record;
    record.details.code = error->code;
    record.details.message = error->message ? error->message : "";
    record.details.str1 = error->str1 ? error->str1 : "";
    record.details.str2 = error->str2 ? error->str2 : "";
    record.details.int1 = error->int1;
    record.line = error->line;
    // For parser errors libxml2 keeps the column in int2; refuseHugeText fills the same field so
    // that its error takes this path too.
    record.column = error->int2;
    if (!sink->first) sink->first = record;
    if (!sink->firstPlaced && record.line > 0) sink->firstPlaced = record;
}

// Encoding and I/O errors reach the thread's handler, not the parser context's; catch them all for
// the time of one parse, which also keeps libxml2 from printing to stderr.
class ScopedErrorHandler {
public:
    // The handler and its context are saved before they are replaced, and the destructor puts both
    // back. The sink must outlive this object. Copying is disabled since a second destructor run
    // would restore the old handler twice.
    explicit ScopedErrorHandler(ErrorSink* sink)
        : m_oldHandler(xmlStructuredError), m_oldContext(xmlStructuredErrorContext) {
        xmlSetStructuredErrorFunc(sink, collectError);
    }
    ~ScopedErrorHandler() { xmlSetStructuredErrorFunc(m_oldContext, m_oldHandler); }
    ScopedErrorHandler(const ScopedErrorHandler&) = delete;
    ScopedErrorHandler& operator=(const ScopedErrorHandler&) = delete;

private:
    xmlStructuredErrorFunc m_oldHandler;
    void* m_oldContext;
};

// libxml2 quotes the text near an error in bytes and may cut a character in two there; such a
// remnant becomes U+FFFD so that the message stays UTF-8.
std::string wellFormedUtf8(const std::string& text) {
    // Walks the bytes and tries to decode one character at each position; a failure replaces a
    // single byte and goes on at the next one. A three-byte character cut after two bytes, E4 B8
    // before an "x", thus gives two U+FFFD and then the "x".
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Sequence length by lead byte. 0 marks bytes that cannot start a character: continuation
        // bytes, C0 and C1, which could only begin overlong forms, and F5 upward, which lie beyond
        // U+10FFFF.
        const std::size_t len = c < 0x80                 ? 1
                                : c >= 0xC2 && c <= 0xDF ? 2
                                : c >= 0xE0 && c <= 0xEF ? 3
                                : c >= 0xF0 && c <= 0xF4 ? 4
                                                         : 0;
        bool ok = len != 0 && i + len <= text.size();
        // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four. For E4 B8 AD the value goes 0x4, 0x138, 0x4E2D.
        char32_t cp = len == 1 ? c : c & (0x7F >> len);
        for (std::size_t k = 1; ok && k < len; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            ok = (next & 0xC0) == 0x80;
            cp = (cp << 6) | (next & 0x3F);
        }
        // Rejects what has the right byte pattern but is still not UTF-8: values that fit a
        // shorter form, surrogates, and anything above U+10FFFF.
        ok = ok && (len < 3 || cp >= (len == 3 ? 0x800u : 0x10000u)) && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        if (ok) {
            out.append(text, i, len);
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

// The reason comes from the first error. If that one has no line, as with encoding or I/O errors,
// the position is taken from the first error that has one and its text is appended, so that
// position and message belong together. An empty sink gives a general message at 0, 0.
ParseError makeParseError(const ErrorSink& sink) {
    if (!sink.first) return ParseError(0, 0, "无法解析的XML文件");
    const ErrorRecord& first = *sink.first;
    std::string reason = xmlErrorText(first.details);
    int line = first.line;
    int column = first.column;
    if (line <= 0 && sink.firstPlaced) {
        line = sink.firstPlaced->line;
        column = sink.firstPlaced->column;
        reason += "；" + xmlErrorText(sink.firstPlaced->details);
    }
    return ParseError(line, column, wellFormedUtf8(reason));
}

// Output callback that collects libxml2's bytes in the std::string passed as context; returning
// the full length tells libxml2 that everything was taken.
int appendOutput(void* context, const char* buffer, int len) {
    static_cast<std::string*>(context)->append(buffer, static_cast<std::size_t>(len));
    return len;
}

int closeOutput(void*) {
    return 0;
}

// Matches "UTF-8" in any letter case and nothing else; "utf8" without the hyphen is not a match
// and goes through the converter lookup in serialize.
bool isUtf8Label(std::string_view label) {
    if (label.size() != 5) return false;
    std::string upper(label);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper == "UTF-8";
}

// Never fetch anything from outside the file.
xmlParserInputPtr refuseEntity(void*, const xmlChar*, const xmlChar*) {
    return nullptr;
}
void ignoreExternalSubset(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}

// Counts the leading XML white space (space, tab, LF, CR). The result equals len exactly when the
// whole piece is blank, which is how addCharacters uses it; an empty piece counts as blank.
std::size_t blankPrefix(const xmlChar* text, std::size_t len) {
    std::size_t i = 0;
    while (i < len && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
        ++i;
    return i;
}

// Needs a terminated string; a null pointer, which libxml2 passes for a missing prefix or missing
// data, becomes an empty view.
std::string_view view(const xmlChar* s) {
    return s ? std::string_view(reinterpret_cast<const char*>(s)) : "";
}

std::string_view view(const xmlChar* s, std::size_t len) {
    return {reinterpret_cast<const char*>(s), len};
}

// Memory handed out in large blocks and released all at once with the document. Ordinary blocks are
// aligned to their size and start with a tag, so that a node stored in one finds its document's
// names without carrying a pointer to them.
class Arena {
public:
    // Must stay a power of two: tagOf finds the start of a block by clearing the low bits of an
    // address, 22 of them for 4 MiB.
    static constexpr std::size_t kBlockSize = 4 << 20;
    // Larger requests get a block of their own, which holds no node.
    static constexpr std::size_t kLargeSize = kBlockSize / 4;

    explicit Arena(const void* tag) : m_tag(tag) {}

    // Bumps m_next through the current block and starts a new one when padding plus size no longer
    // fit, leaving the rest of the old block unused. Blocks stay where they are, so returned
    // pointers hold until the arena is destroyed. A large request ignores the alignment and relies
    // on what operator new gives a char array.
    char* allocate(std::size_t size, std::size_t align = 1) {
        if (size >= kLargeSize) {
            m_largeBlocks.push_back(std::make_unique_for_overwrite<char[]>(size));
            return m_largeBlocks.back().get();
        }
        std::size_t pad = padding(align);
        if (pad + size > m_left) {
            std::unique_ptr<char, FreeBlock> fresh(
                static_cast<char*>(::operator new (kBlockSize, std::align_val_t{kBlockSize})));
            char* block = fresh.get();
            m_blocks.push_back(std::move(fresh));
            // The tag has to be the first thing in the block, since tagOf reads it from there.
            // Handing out starts behind it, and the padding is computed again because m_next now
            // points into another block.
            std::memcpy(block, &m_tag, sizeof m_tag);
            m_next = block + sizeof m_tag;
            m_left = kBlockSize - sizeof m_tag;
            pad = padding(align);
        }
        char* place = m_next + pad;
        m_next = place + size;
        m_left -= pad + size;
        return place;
    }

    // Empty text takes no memory and yields a view with a null pointer. The copy has no
    // terminator.
    std::string_view copy(std::string_view text) {
        if (text.empty()) return {};
        char* place = allocate(text.size());
        std::memcpy(place, text.data(), text.size());
        return {place, text.size()};
    }

    // The tag of the ordinary block that holds `p`.
    static const void* tagOf(const void* p) {
        // With 4 MiB blocks, a pointer ending in 0x523450 belongs to the block starting at the
        // address ending in 0x400000. This works only for pointers into ordinary blocks: a large
        // block has neither the alignment nor a tag.
        const auto block = reinterpret_cast<std::uintptr_t>(p) & ~(std::uintptr_t{kBlockSize} - 1);
        const void* tag = nullptr;
        std::memcpy(&tag, reinterpret_cast<const void*>(block), sizeof tag);
        return tag;
    }

private:
    struct FreeBlock {
        void operator()(char* p) const { ::operator delete (p, std::align_val_t{kBlockSize}); }
    };

    // Bytes to skip until m_next is a multiple of align: for align 8 and an address ending in 5
    // that is 3. The outer modulo turns the full step of an already aligned address into 0.
    std::size_t padding(std::size_t align) const {
        const auto at = reinterpret_cast<std::uintptr_t>(m_next);
        return (align - at % align) % align;
    }

    const void* m_tag;
    std::vector<std::unique_ptr<char, FreeBlock>> m_blocks;
    std::vector<std::unique_ptr<char[]>> m_largeBlocks;
    // Null with nothing left at first, so that the first ordinary allocation fetches a block.
    char* m_next = nullptr;
    std::size_t m_left = 0;
};

// Attribute values are packed per element as (name id, length) in LEB128, then the bytes.
void appendVarint(std::string& out, std::uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

// Inverse of appendVarint; AC 02 gives 0x2C + (2 << 7) = 300. It moves p past the number and stops
// at the first byte without the top bit, so p must stand at the start of a number that
// appendVarint wrote.
std::uint64_t readVarint(const unsigned char*& p) {
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        const unsigned char byte = *p++;
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return value;
    }
}

// Entities nest no deeper than this in a value libxml2 has accepted; a bound all the same.
constexpr int kMaxEntityDepth = 40;

// libxml2 hands an attribute value over with character references and references to entities of the
// DTD still in it ("&#38;" for an escaped ampersand) when the value has any; a tree would hold the
// expanded text, so expand them here as the tree does.
void appendExpanded(std::string& out, std::string_view value, xmlDoc* doc, int depth) {
    for (std::size_t i = 0; i < value.size();) {
        const std::size_t amp = value.find('&', i);
        out.append(value, i, amp == std::string_view::npos ? std::string_view::npos : amp - i);
        if (amp == std::string_view::npos) return;
        const std::size_t semicolon = value.find(';', amp);
        if (semicolon == std::string_view::npos) {
            out.append(value, amp);
            return;
        }
        const std::string_view ref = value.substr(amp + 1, semicolon - amp - 1);
        // Moves on before the reference is evaluated, so every continue below resumes behind the
        // semicolon.
        i = semicolon + 1;
        if (ref.starts_with('#')) {
            const bool hex = ref.size() > 1 && ref[1] == 'x';
            const std::string digits(ref.substr(hex ? 2 : 1));
            char* end = nullptr;
            const unsigned long cp = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
            // The number must use up all the digits and lie between 1 and 0x10FFFF; otherwise the
            // reference adds nothing to the value.
            if (!digits.empty() && end != nullptr && *end == 0 && cp > 0 && cp <= 0x10FFFF)
                core::appendUtf8(out, static_cast<char32_t>(cp));
            continue;
        }
        const std::string name(ref);
        const xmlEntity* entity = doc ? xmlGetDocEntity(doc, reinterpret_cast<const xmlChar*>(name.c_str())) : nullptr;
        if (entity == nullptr || entity->content == nullptr) continue;
        // The content of a predefined entity is already the final character. The content of a
        // declared entity may hold further references, so it goes through this function again, one
        // level deeper.
        if (entity->etype == XML_INTERNAL_PREDEFINED_ENTITY)
            out += view(entity->content);
        else if (depth < kMaxEntityDepth)
            appendExpanded(out, view(entity->content), doc, depth + 1);
    }
}

} // namespace

namespace detail {

enum class Kind : std::uint8_t { Element, Text, CData, Comment, ProcessingInstruction, EntityReference, DocumentType };

// A node's fixed part; its data (an element's packed attributes, other nodes' content) follows it in
// the same block, or when large, a pointer to it does.
struct NodeRecord {
    // Array in the arena, set when the end tag arrives; null for a node without children.
    const Node* children;
    std::uint32_t name; // into the document's names
    std::uint32_t childCount;
    // Size of the data itself, also when kExternalData is set and only a pointer follows the
    // record.
    std::uint32_t dataSize;
    Kind kind;
    // A combination of RecordFlag bits.
    std::uint8_t flags;
};

} // namespace detail

using detail::Kind;
using detail::NodeRecord;

namespace {

enum RecordFlag : std::uint8_t {
    kHasNamespaces = 1, // declares namespaces (kept aside, only for writing the text)
    kHasData = 2,       // unset for a processing instruction without data
    kExternalData = 4,  // the data is elsewhere; a pointer to it follows the record
};

// The data begins directly behind the record, or the pointer to it does; readers go through here
// so that they need not know which. The bytes have no terminator, so dataSize must go with them.
const char* dataOf(const NodeRecord* record) {
    if ((record->flags & kExternalData) == 0) return reinterpret_cast<const char*>(record + 1);
    const char* data = nullptr;
    std::memcpy(&data, record + 1, sizeof data);
    return data;
}

std::string_view contentOf(const NodeRecord* record) {
    return {dataOf(record), record->dataSize};
}

using Names = std::vector<std::string_view>;

// Works because records lie in ordinary arena blocks, whose tag is the address of the document's
// Names. It must not be given a copy of a record outside the arena.
const Names& namesOf(const NodeRecord* record) {
    return *static_cast<const Names*>(Arena::tagOf(record));
}

} // namespace

// The bridge between the public Node and the internal records, for the builder, which wraps
// records it has just made, and the writer, which needs the record behind a Node.
struct NodeAccess {
    static Node make(const NodeRecord* node) { return Node(node); }
    static const NodeRecord* raw(Node node) { return node.m_node; }
};

namespace {

// An element's attributes in document order.
class AttributeCursor {
public:
    // For a null node or one that is not an element both pointers stay null, so next() returns
    // false at once and callers need no check of their own.
    explicit AttributeCursor(const NodeRecord* node) {
        if (node == nullptr || node->kind != Kind::Element) return;
        m_names = &namesOf(node);
        m_at = reinterpret_cast<const unsigned char*>(dataOf(node));
        m_end = m_at + node->dataSize;
    }

    // Decodes one entry, advances past it, and returns false at the end, leaving the outputs as
    // they were. The id must be read before the size, in the order opened() packed them. Both
    // views point into the arena and stay valid as long as the document.
    bool next(std::string_view& name, std::string_view& value) {
        if (m_at == m_end) return false;
        name = (*m_names)[readVarint(m_at)];
        const std::size_t size = readVarint(m_at);
        value = std::string_view(reinterpret_cast<const char*>(m_at), size);
        m_at += size;
        return true;
    }

private:
    const std::vector<std::string_view>* m_names = nullptr;
    const unsigned char* m_at = nullptr;
    const unsigned char* m_end = nullptr;
};

struct NamespaceDeclaration {
    std::string_view prefix; // empty for the default namespace
    std::string_view uri;
};

} // namespace

ParseError::ParseError(int line, int column, std::string reason)
    : std::runtime_error(line > 0 ? "第" + std::to_string(line) + "行第" + std::to_string(column) + "列：" + reason
                                  : reason),
      m_line(line), m_column(column), m_reason(std::move(reason)) {}

namespace {

// What an open document holds.
struct Store {
    std::filesystem::path path;
    XmlDeclaration declaration;
    int standalone = -1; // libxml2's: -1 not given, 0 "no", 1 "yes"
    // The arena writes the address of this vector into each ordinary block, so a Store must stay
    // where it was made. Moving a Document moves just the pointer to its Impl. The vector itself
    // may grow freely.
    Names names;         // by id, text in the arena
    Arena arena{&names};
    std::vector<Node> topLevel; // what the file holds outside the root, the root, the DTD's place
    Node root;
    // Keyed by the address of the element's record, with an entry for each element whose
    // kHasNamespaces flag is set.
    std::unordered_map<const NodeRecord*, std::vector<NamespaceDeclaration>> namespaces;
    DocPtr dtd; // only when the file has a DTD: a document holding nothing but it, for writing it out
};

} // namespace

struct Document::Impl : Store {};

// ---------------------------------------------------------------------------------------------------
// Node

NodeType Node::type() const {
    // A null node and the place of the DTD both report Other.
    if (m_node == nullptr) return NodeType::Other;
    switch (m_node->kind) {
    case Kind::Element:
        return NodeType::Element;
    case Kind::Text:
        return NodeType::Text;
    case Kind::CData:
        return NodeType::CData;
    case Kind::Comment:
        return NodeType::Comment;
    case Kind::ProcessingInstruction:
        return NodeType::ProcessingInstruction;
    case Kind::EntityReference:
        return NodeType::EntityReference;
    case Kind::DocumentType:
        break;
    }
    return NodeType::Other;
}

// Elements give their name as written, with prefix and colon. Text, CDATA and comments give the
// fixed names interned by TreeBuilder's constructor, and a null node gives an empty view.
std::string_view Node::name() const {
    return m_node ? namesOf(m_node)[m_node->name] : std::string_view();
}

std::size_t Node::childCount() const {
    return m_node ? m_node->childCount : 0;
}

std::span<const Node> Node::children() const {
    return m_node ? std::span<const Node>(m_node->children, m_node->childCount) : std::span<const Node>();
}

// The index counts from 0. A null node has no children, so any index throws for it.
Node Node::child(std::size_t index) const {
    const std::span<const Node> all = children();
    if (index >= all.size())
        throw ChildIndexError("节点“" + std::string(name()) + "”共有" + std::to_string(all.size()) +
                              "个子节点，不存在序号为" + std::to_string(index) + "的子节点（序号从0起）");
    return all[index];
}

bool Node::hasAttribute(std::string_view name) const {
    return attribute(name).has_value();
}

// Scans the packed attributes from the front, so the cost grows with their number; use
// attributes() to fetch several in one pass. Names are compared with their prefix. Namespace
// declarations and defaults from the DTD are not among the packed attributes and give nullopt.
std::optional<std::string_view> Node::attribute(std::string_view name) const {
    AttributeCursor cursor(m_node);
    std::string_view attributeName;
    std::string_view value;
    while (cursor.next(attributeName, value))
        if (attributeName == name) return value;
    return std::nullopt;
}

// One pass over the element's attributes, each filling the first open slot with its name, so names
// should hold each name once. Slots without a matching attribute end up nullopt, and values beyond
// names.size() are left untouched. Fewer values than names throws.
void Node::attributes(std::span<const std::string_view> names,
                      std::span<std::optional<std::string_view>> values) const {
    if (values.size() < names.size()) throw std::invalid_argument("Node::attributes: fewer values than names");
    std::fill(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(names.size()), std::nullopt);
    AttributeCursor cursor(m_node);
    std::string_view attributeName;
    std::string_view value;
    while (cursor.next(attributeName, value))
        for (std::size_t i = 0; i < names.size(); ++i)
            if (!values[i] && attributeName == names[i]) {
                values[i] = value;
                break;
            }
}

bool Node::hasAttributes(std::span<const std::string_view> names) const {
    // Rows have a handful of attributes; a bit per name keeps this allocation-free.
    constexpr std::size_t kMaxNames = 64;
    if (names.size() > kMaxNames) {
        for (std::string_view name : names)
            if (!hasAttribute(name)) return false;
        return true;
    }
    if (names.empty()) return true;
    // One bit per wanted name: three names give (1 << 3) - 1 = 7. Shifting a 64-bit value by 64 is
    // undefined, hence the separate case for exactly 64 names.
    const std::uint64_t all = names.size() == kMaxNames ? ~std::uint64_t{0} : (std::uint64_t{1} << names.size()) - 1;
    std::uint64_t found = 0;
    AttributeCursor cursor(m_node);
    std::string_view attributeName;
    std::string_view value;
    // Stops as soon as all bits are set, so the remaining attributes of a long element are not
    // decoded.
    while (found != all && cursor.next(attributeName, value))
        for (std::size_t i = 0; i < names.size(); ++i)
            if ((found & (std::uint64_t{1} << i)) == 0 && attributeName == names[i]) {
                found |= std::uint64_t{1} << i;
                break;
            }
    return found == all;
}

// A hint to the processor that changes no result; with compilers that do not define __GNUC__ it
// does nothing.
void Node::prefetch() const {
#if defined(__GNUC__)
    if (m_node == nullptr) return;
    // A row of eight cells and its values fit in about two cache lines.
    const auto* start = reinterpret_cast<const char*>(m_node);
    __builtin_prefetch(start);
    __builtin_prefetch(start + 64);
#endif
}

// ---------------------------------------------------------------------------------------------------
// Document

namespace {

// Builds the compact tree from libxml2's SAX2 events. libxml2 keeps its own small tree only for the
// DTD and the content of its entities (its default handlers do that), so that entity handling and its
// limits stay exactly libxml2's.
class TreeBuilder {
public:
    // The fixed names begin with '#', which no XML name can start with, so they cannot share an id
    // with an element or attribute. Both references must outlive the builder.
    TreeBuilder(Store& doc, ErrorSink& errors) : m_doc(doc), m_errors(errors) {
        m_textName = intern("#text");
        m_cdataName = intern("#cdata-section");
        m_commentName = intern("#comment");
    }

    // Installs the builder on a parser context before parsing.
    void attach(xmlParserCtxt* ctxt) {
        m_main = ctxt;
        ctxt->_private = this;
        xmlSAXHandler* sax = ctxt->sax;
        sax->startElementNs = startElement;
        sax->endElementNs = endElement;
        sax->characters = characters;
        sax->ignorableWhitespace = characters;
        sax->cdataBlock = cdataBlock;
        sax->comment = comment;
        sax->processingInstruction = processingInstruction;
        sax->reference = reference;
        sax->internalSubset = internalSubset;
    }

    bool failed() const { return m_failed; }
    // The builder stopped the parse for a reason it reported as a parse error.
    bool refused() const { return m_refused; }

private:
    // An element whose end tag has not come yet. Its children are the entries of m_children from
    // firstChild to the end.
    struct OpenElement {
        NodeRecord* element;
        std::size_t firstChild; // into m_children
    };

    // The builder while the file itself is parsed; null while libxml2 parses an entity's content in a
    // context of its own (which shares the handlers and _private), for which its defaults build the
    // entity's subtree.
    static TreeBuilder* builderOf(void* ctx) {
        auto* ctxt = static_cast<xmlParserCtxt*>(ctx);
        auto* self = static_cast<TreeBuilder*>(ctxt->_private);
        return self != nullptr && self->m_main == ctxt ? self : nullptr;
    }

    // No exception may cross libxml2's frames.
    template <typename F> void guard(F&& f) {
        // Events that still arrive after a failure are ignored, so state left half changed by the
        // exception is not used again. Document::open asks failed() once libxml2 has returned.
        if (m_failed) return;
        try {
            f();
        } catch (...) {
            m_failed = true;
            xmlStopParser(m_main);
        }
    }

    // libxml2 passes two pointers per namespace (prefix, URI) and five per attribute (local name,
    // prefix, URI, start and end of the value). With 5 attributes of which 2 are defaulted, the
    // span covers the first 3, that is 15 pointers.
    static void startElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                             int nbNamespaces, const xmlChar** namespaces, int nbAttributes, int nbDefaulted,
                             const xmlChar** attributes) {
        TreeBuilder* self = builderOf(ctx);
        if (self == nullptr) {
            xmlSAX2StartElementNs(ctx, localname, prefix, uri, nbNamespaces, namespaces, nbAttributes, nbDefaulted,
                                  attributes);
            return;
        }
        // Defaults from the DTD come last; a tree leaves them out unless asked to complete attributes.
        self->guard([&] {
            self->opened(prefix, localname, std::span(namespaces, 2 * static_cast<std::size_t>(nbNamespaces)),
                         std::span(attributes, 5 * static_cast<std::size_t>(nbAttributes - nbDefaulted)));
        });
    }

    static void endElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) {
        TreeBuilder* self = builderOf(ctx);
        if (self == nullptr) {
            xmlSAX2EndElementNs(ctx, localname, prefix, uri);
            return;
        }
        self->guard([&] { self->closed(); });
    }

    static void characters(void* ctx, const xmlChar* text, int len) {
        TreeBuilder* self = builderOf(ctx);
        if (self == nullptr) {
            xmlSAX2Characters(ctx, text, len);
            return;
        }
        self->guard([&] { self->addCharacters(Kind::Text, text, static_cast<std::size_t>(len)); });
    }

    static void cdataBlock(void* ctx, const xmlChar* text, int len) {
        TreeBuilder* self = builderOf(ctx);
        if (self == nullptr) {
            xmlSAX2CDataBlock(ctx, text, len);
            return;
        }
        self->guard([&] { self->addCharacters(Kind::CData, text, static_cast<std::size_t>(len)); });
    }

    static void comment(void* ctx, const xmlChar* text) {
        TreeBuilder* self = builderOf(ctx);
        // Comments inside the DTD belong to it.
        if (self == nullptr || self->m_main->inSubset != 0) {
            xmlSAX2Comment(ctx, text);
            return;
        }
        self->guard([&] { self->addLeaf(Kind::Comment, self->m_commentName, text); });
    }

    static void processingInstruction(void* ctx, const xmlChar* target, const xmlChar* data) {
        TreeBuilder* self = builderOf(ctx);
        if (self == nullptr || self->m_main->inSubset != 0) {
            xmlSAX2ProcessingInstruction(ctx, target, data);
            return;
        }
        self->guard([&] { self->addLeaf(Kind::ProcessingInstruction, self->intern(view(target)), data); });
    }

    // Without XML_PARSE_NOENT libxml2 reports a reference to a declared entity in content here
    // instead of leaving just its text. The leaf keeps the name alone, and the writer puts out the
    // reference again.
    static void reference(void* ctx, const xmlChar* name) {
        TreeBuilder* self = builderOf(ctx);
        if (self == nullptr) {
            xmlSAX2Reference(ctx, name);
            return;
        }
        self->guard([&] { self->addLeaf(Kind::EntityReference, self->intern(view(name)), nullptr); });
    }

    // libxml2's handler runs in every case, because it creates the DTD that entity lookups and
    // writeDtd depend on. The leaf added afterwards only marks where the DTD stands among the
    // top-level nodes.
    static void internalSubset(void* ctx, const xmlChar* name, const xmlChar* externalId, const xmlChar* systemId) {
        xmlSAX2InternalSubset(ctx, name, externalId, systemId);
        TreeBuilder* self = builderOf(ctx);
        if (self != nullptr) self->guard([&] { self->addLeaf(Kind::DocumentType, self->intern(view(name)), nullptr); });
    }

    // Gives each distinct name one id, its index in the document's names. The map's key must be
    // the arena copy and not the argument, which may be a view of m_scratch or of libxml2's
    // memory.
    std::uint32_t intern(std::string_view name) {
        const auto found = m_ids.find(name);
        if (found != m_ids.end()) return found->second;
        const std::string_view stored = m_doc.arena.copy(name);
        const auto id = static_cast<std::uint32_t>(m_doc.names.size());
        m_doc.names.push_back(stored);
        m_ids.emplace(stored, id);
        return id;
    }

    // libxml2 hands names out of its dictionary, one pointer per name: most lookups are one compare.
    std::uint32_t intern(const xmlChar* prefix, const xmlChar* local) {
        // Dictionary names lie a few bytes apart: mix every bit of the pointers.
        const std::uint64_t key =
            reinterpret_cast<std::uintptr_t>(local) ^ (reinterpret_cast<std::uintptr_t>(prefix) << 1);
        // A direct-mapped cache of 1024 entries: the multiplication spreads the pointer bits and
        // the top 10 pick the slot. Two names falling on one slot merely evict each other; the id
        // then comes from the string map and stays the same.
        CacheEntry& entry = m_cache[(key * 0x9E3779B97F4A7C15ULL) >> (64 - kCacheBits)];
        if (entry.local == local && entry.prefix == prefix) return entry.id;
        std::uint32_t id = 0;
        if (prefix == nullptr) {
            id = intern(view(local));
        } else {
            // With a prefix the name is stored as written, "p:name", so the same local name under
            // two prefixes gets two ids.
            m_scratch.assign(view(prefix));
            m_scratch += ':';
            m_scratch += view(local);
            id = intern(m_scratch);
        }
        entry = {prefix, local, id};
        return id;
    }

    // Places record and data in one piece of arena memory. If both together would reach
    // kLargeSize, only the record and a pointer go there and the data is copied elsewhere, because
    // namesOf needs every record to lie in a tagged block. The size must fit the 32-bit dataSize,
    // otherwise this throws.
    NodeRecord* newRecord(Kind kind, std::uint32_t name, std::string_view data, std::uint8_t flags = 0) {
        if (data.size() > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("node data too large");
        const bool external = sizeof(NodeRecord) + data.size() >= Arena::kLargeSize;
        const std::size_t size = sizeof(NodeRecord) + (external ? sizeof(const char*) : data.size());
        char* place = m_doc.arena.allocate(size, alignof(NodeRecord));
        auto* record = new (place) NodeRecord{nullptr, name, 0, static_cast<std::uint32_t>(data.size()), kind, flags};
        if (external) {
            record->flags |= kExternalData;
            const char* stored = m_doc.arena.copy(data).data();
            std::memcpy(place + sizeof(NodeRecord), &stored, sizeof stored);
        } else if (!data.empty()) {
            std::memcpy(place + sizeof(NodeRecord), data.data(), data.size());
        }
        return record;
    }

    // With no element open the node belongs to the top level; otherwise it joins the run of the
    // innermost open element at the end of m_children.
    void append(const NodeRecord* record) {
        if (m_open.empty())
            m_doc.topLevel.push_back(NodeAccess::make(record));
        else
            m_children.push_back(NodeAccess::make(record));
    }

    void opened(const xmlChar* prefix, const xmlChar* local, std::span<const xmlChar*> namespaces,
                std::span<const xmlChar*> attributes) {
        // Text collected so far stands before this element, so its node must be appended first.
        endPending();
        const std::uint32_t name = intern(prefix, local);
        m_packed.clear();
        for (std::size_t i = 0; i + 5 <= attributes.size(); i += 5) {
            const std::string_view value(reinterpret_cast<const char*>(attributes[i + 3]),
                                         static_cast<std::size_t>(attributes[i + 4] - attributes[i + 3]));
            appendVarint(m_packed, intern(attributes[i + 1], attributes[i]));
            // Most values hold no reference and are packed straight from libxml2's buffer. The
            // others are expanded first, because the length written before the bytes must be that
            // of the expanded text.
            if (value.find('&') == std::string_view::npos) {
                appendVarint(m_packed, value.size());
                m_packed += value;
            } else {
                m_expanded.clear();
                appendExpanded(m_expanded, value, m_main->myDoc, 0);
                appendVarint(m_packed, m_expanded.size());
                m_packed += m_expanded;
            }
        }
        NodeRecord* element = newRecord(Kind::Element, name, m_packed, namespaces.empty() ? 0 : kHasNamespaces);
        if (!namespaces.empty()) {
            std::vector<NamespaceDeclaration>& declared = m_doc.namespaces[element];
            for (std::size_t i = 0; i + 2 <= namespaces.size(); i += 2)
                declared.push_back({m_doc.arena.copy(view(namespaces[i])), m_doc.arena.copy(view(namespaces[i + 1]))});
        }
        // The element is appended before it is pushed, so it counts as a child of its parent and
        // not of itself. firstChild is then taken behind it. Its children can be filled in later
        // because the Node just appended points to the record.
        append(element);
        m_open.push_back({element, m_children.size()});
    }

    // Moves the run of the closing element from m_children into the arena and cuts it off. For
    // <r><a><b/><c/></a></r>, m_children is [a, b, c] when a closes and its firstChild is 1, so b
    // and c are copied and [a] remains as the run of r. An element without children keeps a null
    // pointer.
    void closed() {
        endPending();
        if (m_open.empty()) return;
        const OpenElement open = m_open.back();
        m_open.pop_back();
        const std::size_t count = m_children.size() - open.firstChild;
        if (count > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("too many children");
        if (count != 0) {
            auto* children = reinterpret_cast<Node*>(m_doc.arena.allocate(count * sizeof(Node), alignof(Node)));
            // This array may land in a large block without a tag, which does no harm: names are
            // looked up through the records, not through the address of a Node.
            std::uninitialized_copy(m_children.begin() + static_cast<std::ptrdiff_t>(open.firstChild), m_children.end(),
                                    children);
            open.element->children = children;
            open.element->childCount = static_cast<std::uint32_t>(count);
        }
        m_children.resize(open.firstChild);
    }

    // Adjacent character data joins into one node, as in a tree; text that turns out to be only
    // whitespace is dropped when it ends.
    void addCharacters(Kind kind, const xmlChar* text, std::size_t len) {
        // Nothing outside the root element is collected, so line breaks between top-level nodes
        // leave no trace.
        if (m_open.empty()) return;
        if (m_pendingKind != kind) {
            endPending();
            m_pendingKind = kind;
            m_pendingBlank = true;
        }
        // The limit applies when a further piece is added to text already collected, as in a tree
        // where a node grows; the first piece is taken whatever its length.
        if (kind == Kind::Text && !m_pending.empty() && m_pending.size() + len > XML_MAX_TEXT_LENGTH) {
            refuseHugeText();
            return;
        }
        // Once a piece with other characters has come, no more scanning is needed. Blank pieces
        // before it are already in m_pending, so "  " followed by "x" is kept in full as "  x".
        if (m_pendingBlank && blankPrefix(text, len) != len) m_pendingBlank = false;
        m_pending += view(text, len);
    }

    // Turns the collected characters into a node. It has to run before any other node is appended
    // and before an element closes, or the text would end up in the wrong place. Blank text
    // vanishes here, while a CDATA section of white space is kept.
    void endPending() {
        if (!m_pendingKind) return;
        const Kind kind = *m_pendingKind;
        m_pendingKind.reset();
        if (kind == Kind::Text && m_pendingBlank) {
            m_pending.clear();
            return;
        }
        append(newRecord(kind, kind == Kind::Text ? m_textName : m_cdataName, m_pending));
        m_pending.clear();
    }

    // A tree would refuse to grow a text node past libxml2's limit, with this error where the parser is.
    void refuseHugeText() {
        xmlError error{};
        error.domain = XML_FROM_PARSER;
        error.code = XML_ERR_NO_MEMORY;
        error.level = XML_ERR_ERROR;
        error.message = const_cast<char*>("xmlSAX2Characters: huge text node");
        if (m_main->input != nullptr) {
            error.line = m_main->input->line;
            error.int2 = m_main->input->col;
        }
        collectError(&m_errors, &error);
        m_refused = true;
        xmlStopParser(m_main);
    }

    // A null content clears kHasData, which lets the writer tell a processing instruction without
    // data, written <?target?>, from one with data.
    void addLeaf(Kind kind, std::uint32_t name, const xmlChar* content) {
        endPending();
        append(newRecord(kind, name, view(content), content != nullptr ? kHasData : 0));
    }

    struct CacheEntry {
        const xmlChar* prefix = nullptr;
        const xmlChar* local = nullptr;
        std::uint32_t id = 0;
    };

    Store& m_doc;
    ErrorSink& m_errors;
    // The context of the file itself; builderOf compares against it to recognize the contexts
    // libxml2 makes for entities.
    xmlParserCtxt* m_main = nullptr;
    // The keys are views of the arena copies in the document's names.
    std::unordered_map<std::string_view, std::uint32_t> m_ids;
    static constexpr int kCacheBits = 10;
    std::array<CacheEntry, std::size_t{1} << kCacheBits> m_cache{};
    std::uint32_t m_textName = 0;
    std::uint32_t m_cdataName = 0;
    std::uint32_t m_commentName = 0;
    std::vector<OpenElement> m_open;
    std::vector<Node> m_children; // children of the open elements, each element's in one run
    // Empty while no character data is being collected.
    std::optional<Kind> m_pendingKind;
    bool m_pendingBlank = true;
    std::string m_pending;
    // This and the next two strings are scratch space, kept as members so that their capacity is
    // reused from element to element.
    std::string m_packed;
    std::string m_expanded;
    std::string m_scratch;
    bool m_failed = false;
    bool m_refused = false;
};

// Writes a document's text as libxml2 writes a tree with formatting: children of an element that has
// no text among them go one per line, indented two spaces a level (at most 60).
class TextWriter {
public:
    TextWriter(const Store& doc, const std::function<void(std::string_view)>& sink) : m_doc(doc), m_sink(sink) {}

    // The label goes into the declaration and nowhere else: the sink receives UTF-8 whatever it
    // says, and serialize does the converting. Each top-level node ends its line. What is left in
    // the buffer goes out at the end.
    void write(std::string_view label) {
        m_out += declaration(m_doc, label);
        m_out += '\n';
        for (const Node node : m_doc.topLevel) {
            const NodeRecord* record = NodeAccess::raw(node);
            if (record->kind == Kind::DocumentType)
                writeDtd();
            else
                writeNode(*record, 0, true);
            put("\n");
        }
        if (!m_out.empty()) m_sink(m_out);
        m_out.clear();
    }

    // The declaration as libxml2 writes it.
    static std::string declaration(const Store& doc, std::string_view label) {
        const XmlDeclaration& d = doc.declaration;
        std::string line = "<?xml version=\"" + (d.version.empty() ? std::string("1.0") : d.version) + "\"";
        line += " encoding=\"" + std::string(label) + "\"";
        if (doc.standalone == 0)
            line += " standalone=\"no\"";
        else if (doc.standalone == 1)
            line += " standalone=\"yes\"";
        return line + "?>";
    }

private:
    static constexpr std::size_t kPieceSize = 256 * 1024;
    static constexpr int kMaxIndentLevel = 30;

    // Collects text and hands it on once at least 256 KB are there. A piece ends where one put
    // ended, and texts are split only around ASCII characters, so no UTF-8 character is divided
    // between two pieces.
    void put(std::string_view text) {
        m_out += text;
        if (m_out.size() >= kPieceSize) {
            m_sink(m_out);
            m_out.clear();
        }
    }

    void indent(int level) { m_out.append(2 * static_cast<std::size_t>(std::min(level, kMaxIndentLevel)), ' '); }

    static std::string_view dataOf(const NodeRecord& record) { return contentOf(&record); }
    std::string_view nameOf(const NodeRecord& record) const { return m_doc.names[record.name]; }

    void writeNode(const NodeRecord& record, int level, bool format) {
        switch (record.kind) {
        case Kind::Element:
            writeElement(record, level, format);
            break;
        case Kind::Text:
            escape(dataOf(record), false);
            break;
        case Kind::CData:
            put("<![CDATA[");
            put(dataOf(record));
            put("]]>");
            break;
        case Kind::Comment:
            put("<!--");
            put(dataOf(record));
            put("-->");
            break;
        case Kind::ProcessingInstruction:
            put("<?");
            put(nameOf(record));
            if ((record.flags & kHasData) != 0) {
                put(" ");
                put(dataOf(record));
            }
            put("?>");
            break;
        case Kind::EntityReference:
            put("&");
            put(nameOf(record));
            put(";");
            break;
        case Kind::DocumentType:
            writeDtd();
            break;
        }
    }

    void writeElement(const NodeRecord& record, int level, bool format) {
        put("<");
        put(nameOf(record));
        if ((record.flags & kHasNamespaces) != 0)
            for (const NamespaceDeclaration& ns : m_doc.namespaces.at(&record)) {
                put(ns.prefix.empty() ? " xmlns=" : " xmlns:");
                if (!ns.prefix.empty()) {
                    put(ns.prefix);
                    put("=");
                }
                quoted(ns.uri);
            }
        AttributeCursor cursor(&record);
        std::string_view name;
        std::string_view value;
        while (cursor.next(name, value)) {
            put(" ");
            put(name);
            put("=\"");
            escape(value, true);
            put("\"");
        }
        // Elements written with separate start and end tags but no content come out in the short
        // form, since the tree does not tell the two apart.
        if (record.childCount == 0) {
            put("/>");
            return;
        }
        put(">");
        // One child of text, CDATA or an entity reference switches the layout off for this element
        // and, through the parameter, for everything below it, because added white space would
        // become part of the content. <a><b/>x</a> stays on one line; <a><b/></a> becomes three,
        // with b indented by two spaces.
        bool childFormat = format;
        for (std::uint32_t i = 0; childFormat && i < record.childCount; ++i) {
            const Kind kind = NodeAccess::raw(record.children[i])->kind;
            if (kind == Kind::Text || kind == Kind::CData || kind == Kind::EntityReference) childFormat = false;
        }
        if (childFormat) put("\n");
        for (std::uint32_t i = 0; i < record.childCount; ++i) {
            const NodeRecord& child = *NodeAccess::raw(record.children[i]);
            if (childFormat && (child.kind == Kind::Element || child.kind == Kind::Comment ||
                                child.kind == Kind::ProcessingInstruction))
                indent(level + 1);
            writeNode(child, level + 1, childFormat);
            if (childFormat) put("\n");
        }
        if (childFormat) indent(level);
        put("</");
        put(nameOf(record));
        put(">");
    }

    // libxml2's escapes: text keeps quotes and white space as they are, attribute values do not.
    static const char* entityFor(char c, bool inAttribute) {
        switch (c) {
        case '<':
            return "&lt;";
        case '>':
            return "&gt;";
        case '&':
            return "&amp;";
        case '\r':
            return "&#13;";
        case '"':
            return inAttribute ? "&quot;" : nullptr;
        case '\n':
            return inAttribute ? "&#10;" : nullptr;
        case '\t':
            return inAttribute ? "&#9;" : nullptr;
        default:
            return nullptr;
        }
    }

    // Puts out the stretch before each special character, then its replacement: "a<b" gives "a",
    // "&lt;", "b". Going byte by byte is right for UTF-8, since the bytes of a longer character
    // are never ASCII.
    void escape(std::string_view text, bool inAttribute) {
        std::size_t from = 0;
        for (std::size_t i = 0; i < text.size(); ++i)
            if (const char* entity = entityFor(text[i], inAttribute)) {
                put(text.substr(from, i - from));
                put(entity);
                from = i + 1;
            }
        put(text.substr(from));
    }

    // A namespace name in the quotes that need no escaping, as libxml2 picks them.
    void quoted(std::string_view text) {
        if (text.find('"') == std::string_view::npos) {
            put("\"");
            put(text);
            put("\"");
        } else if (text.find('\'') == std::string_view::npos) {
            put("'");
            put(text);
            put("'");
        } else {
            put("\"");
            std::size_t from = 0;
            for (std::size_t q = text.find('"'); q != std::string_view::npos; q = text.find('"', from)) {
                put(text.substr(from, q - from));
                put("&quot;");
                from = q + 1;
            }
            put(text.substr(from));
            put("\"");
        }
    }

    // The DTD is rare and small: libxml2 writes it from the one it kept.
    void writeDtd() {
        if (!m_doc.dtd || m_doc.dtd->intSubset == nullptr) return;
        std::string text;
        xmlOutputBuffer* buffer = xmlOutputBufferCreateIO(appendOutput, closeOutput, &text, nullptr);
        if (buffer == nullptr) throw std::bad_alloc();
        xmlNodeDumpOutput(buffer, m_doc.dtd.get(), reinterpret_cast<xmlNode*>(m_doc.dtd->intSubset), 0, 1, "UTF-8");
        // Closing flushes the buffer into text, so the text is complete only after this call.
        xmlOutputBufferClose(buffer);
        put(text);
    }

    // Both references are borrowed: the document and the sink must outlive the writer.
    const Store& m_doc;
    const std::function<void(std::string_view)>& m_sink;
    std::string m_out;
};

} // namespace

Document::Document(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
// The move operations and the destructor are defined here because they need the complete Impl. A
// Document that has been moved from holds no Impl, so its accessors must not be called.
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

// Throws FileError when the file cannot be opened or read, ParseError when it is not acceptable
// XML, and bad_alloc when the builder failed. The declaration has to be read first, because it
// decides which encoding the parser is told.
Document Document::open(const std::filesystem::path& file) {
    std::vector<char> readBuffer(kReadBufferSize); // outlives the FILE that uses it
    FilePtr f(platform::openFile(file, "rb"));
    if (!f) throw FileError(fileErrorText(file, errno));
    std::setvbuf(f.get(), readBuffer.data(), _IOFBF, readBuffer.size());

    FileSource source;
    source.file = f.get();
    source.head.resize(kHeadSize);
    // Shrinks the head to what the file really had. These bytes are gone from the FILE, so
    // readSource serves them again from memory.
    source.head.resize(std::fread(source.head.data(), 1, kHeadSize, f.get()));
    if (std::ferror(f.get())) throw FileError(fileErrorText(file, errno != 0 ? errno : EIO));

    auto impl = std::make_unique<Impl>();
    impl->path = file;
    impl->declaration = readXmlDeclaration(source.head);
    const std::string encoding(parserEncodingOverride(impl->declaration.encoding));
    int options = kParseOptions;
    // With an override the encoding is given to the parser by name, and this option keeps the
    // file's own declaration from switching it back.
    if (!encoding.empty()) options |= XML_PARSE_IGNORE_ENC;

    xmlInitParser();
    platform::registerGbkXmlEncodings();
    std::unique_ptr<xmlParserCtxt, ContextFreer> ctxt(xmlNewParserCtxt());
    if (!ctxt) throw std::bad_alloc();
    ctxt->sax->resolveEntity = refuseEntity;
    ctxt->sax->externalSubset = ignoreExternalSubset;
    ErrorSink errors;
    // The builder refers to *impl and errors, so both must exist before it and last until the
    // parse is over.
    TreeBuilder builder(*impl, errors);
    builder.attach(ctxt.get());

    DocPtr doc;
    {
        // The scope ends the error capture right after the parse, so the previous handler is back
        // in place before anything below throws.
        ScopedErrorHandler guard(&errors);
        // The path serves as the document's name for libxml2; the content comes through
        // readSource.
        doc.reset(xmlCtxtReadIO(ctxt.get(), readSource, closeSource, &source, platform::pathForLibrary(file).c_str(),
                                encoding.empty() ? nullptr : encoding.c_str(), options));
    }
    // The order of these checks matters: a read error or a failed builder also leaves a broken
    // parse behind, and a ParseError would then hide the real cause.
    if (source.error != 0) throw FileError(fileErrorText(file, source.error));
    if (builder.failed()) throw std::bad_alloc();
    if (!doc || !ctxt->wellFormed || builder.refused()) throw makeParseError(errors);

    impl->standalone = doc->standalone;
    // The builder took all nodes for itself, so libxml2's document is worth keeping just for its
    // DTD; without one it is freed on return.
    if (doc->intSubset != nullptr) impl->dtd = std::move(doc);
    // Comments, processing instructions and the DTD's place may stand before the root, so the
    // first element is searched for.
    for (const Node node : impl->topLevel)
        if (node.type() == NodeType::Element) {
            impl->root = node;
            break;
        }
    return Document(std::move(impl));
}

const std::filesystem::path& Document::path() const {
    return m_impl->path;
}
bool Document::hasDeclaration() const {
    return m_impl->declaration.present;
}
const std::string& Document::version() const {
    return m_impl->declaration.version;
}
const std::string& Document::encoding() const {
    return m_impl->declaration.encoding;
}

namespace {

// The label asked for wins, then the one the file declared, then UTF-8.
std::string outputLabel(std::string_view requested, const std::string& declared) {
    if (!requested.empty()) return std::string(requested);
    return declared.empty() ? "UTF-8" : declared;
}

} // namespace

// The encoding changes the label in the declaration, not the bytes: the sink gets UTF-8. A caller
// that wants converted bytes uses serialize.
void Document::writeText(const std::function<void(std::string_view)>& sink, std::string_view encoding) const {
    TextWriter(*m_impl, sink).write(outputLabel(encoding, m_impl->declaration.encoding));
}

// Runs writeText into a libxml2 output buffer that converts each piece and appends it to the
// result. For UTF-8 there is no converter and the bytes pass unchanged. An encoding without a
// converter, or a failed conversion, throws runtime_error.
std::string Document::serialize(std::string_view encoding) const {
    const std::string label = outputLabel(encoding, m_impl->declaration.encoding);
    xmlCharEncodingHandler* converter = nullptr;
    if (!isUtf8Label(label)) {
        const std::string_view override = parserEncodingOverride(label);
        const std::string name(override.empty() ? std::string_view(label) : override);
        // Must come before the lookup, which otherwise could not find the encodings registered
        // here.
        platform::registerGbkXmlEncodings();
        converter = xmlFindCharEncodingHandler(name.c_str());
        if (converter == nullptr) throw std::runtime_error("无法以“" + label + "”编码输出XML文档");
    }
    std::string out;
    ErrorSink errors;
    bool failed = false;
    {
        ScopedErrorHandler guard(&errors);
        xmlOutputBuffer* buffer = xmlOutputBufferCreateIO(appendOutput, closeOutput, &out, converter);
        if (buffer == nullptr) throw std::bad_alloc();
        try {
            writeText(
                [&](std::string_view piece) {
                    // The sink has no way to stop the writer, so after a failed write the
                    // remaining pieces are simply dropped.
                    if (!failed && xmlOutputBufferWrite(buffer, static_cast<int>(piece.size()), piece.data()) < 0)
                        failed = true;
                },
                label);
        } catch (...) {
            // The buffer has no owner object, so it is closed by hand on the way out of an
            // exception too; out is still alive to take what the close flushes.
            xmlOutputBufferClose(buffer);
            throw;
        }
        // Closing converts and writes what is still buffered, so it can fail as well, and out is
        // complete only after it.
        if (xmlOutputBufferClose(buffer) < 0) failed = true;
    }
    if (failed) {
        if (errors.first)
            throw std::runtime_error("无法以“" + label + "”编码输出XML文档：" + xmlErrorText(errors.first->details));
        throw std::runtime_error("XML文档输出失败");
    }
    return out;
}

// The same line that writeText puts first when no encoding is asked for, also for a file that had
// no declaration.
std::string Document::declarationLine() const {
    return TextWriter::declaration(*m_impl, m_impl->declaration.encoding.empty() ? std::string_view("UTF-8")
                                                                                 : m_impl->declaration.encoding);
}

Node Document::documentElement() const {
    return m_impl->root;
}

} // namespace qhkj::bsx
