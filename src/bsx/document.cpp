#include "bsx/document.h"

#include "bsx/xml_declaration.h"
#include "bsx/xml_error_text.h"
#include "platform/system_error_text.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory_resource>
#include <vector>

namespace qhkj::bsx {

namespace {

// Not XML_PARSE_HUGE: in libxml2 2.9 it also switches off the entity amplification check, and the
// default limits (10 MB per single value, depth 256) never stop a legitimate file, however large.
// NOBLANKS spares allocating most indentation; the index builder drops the whitespace it keeps.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_COMPACT;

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

std::string fileErrorText(const std::filesystem::path& file, int err) {
    return "无法读取文件“" + file.string() + "”：" + platform::errorPhrase(err);
}

// Feeds libxml2 from an open file: first the bytes already read for the declaration, then the rest.
struct FileSource {
    std::FILE* file = nullptr;
    std::string head;
    std::size_t headPos = 0;
    int error = 0;
};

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
    if (n == 0 && std::ferror(src->file)) {
        src->error = errno != 0 ? errno : EIO;
        return -1;
    }
    return static_cast<int>(n);
}

int closeSource(void*) {
    return 0;
}

struct ErrorRecord {
    XmlErrorDetails details;
    int line = 0;
    int column = 0;
};

struct ErrorSink {
    std::optional<ErrorRecord> first;
    std::optional<ErrorRecord> firstPlaced; // the first one that has a line
};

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
    record.column = error->int2;
    if (!sink->first) sink->first = record;
    if (!sink->firstPlaced && record.line > 0) sink->firstPlaced = record;
}

// Encoding and I/O errors reach the thread's handler, not the parser context's; catch them all for
// the time of one parse, which also keeps libxml2 from printing to stderr.
class ScopedErrorHandler {
public:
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
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t len = c < 0x80                 ? 1
                                : c >= 0xC2 && c <= 0xDF ? 2
                                : c >= 0xE0 && c <= 0xEF ? 3
                                : c >= 0xF0 && c <= 0xF4 ? 4
                                                         : 0;
        bool ok = len != 0 && i + len <= text.size();
        char32_t cp = len == 1 ? c : c & (0x7F >> len);
        for (std::size_t k = 1; ok && k < len; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            ok = (next & 0xC0) == 0x80;
            cp = (cp << 6) | (next & 0x3F);
        }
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

int appendOutput(void* context, const char* buffer, int len) {
    static_cast<std::string*>(context)->append(buffer, static_cast<std::size_t>(len));
    return len;
}

int closeOutput(void*) {
    return 0;
}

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

bool isBlankText(const xmlChar* text) {
    if (text == nullptr) return true;
    for (; *text != 0; ++text)
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r') return false;
    return true;
}

std::string_view view(const xmlChar* s) {
    return s ? std::string_view(reinterpret_cast<const char*>(s)) : "";
}

// `s` equals `want` exactly, without reading past the end of `s`.
bool equalsText(const xmlChar* s, std::string_view want) {
    if (s == nullptr) return want.empty();
    for (char c : want) {
        if (*s == 0 || static_cast<char>(*s) != c) return false;
        ++s;
    }
    return *s == 0;
}

bool qualifiedNameIs(const xmlNs* ns, const xmlChar* local, std::string_view want) {
    if (ns != nullptr && ns->prefix != nullptr) {
        const std::string_view prefix = view(ns->prefix);
        if (want.size() <= prefix.size() || !want.starts_with(prefix) || want[prefix.size()] != ':') return false;
        want.remove_prefix(prefix.size() + 1);
    }
    return equalsText(local, want);
}

const xmlAttr* findAttribute(const xmlNode* node, std::string_view name) {
    if (node == nullptr || node->type != XML_ELEMENT_NODE) return nullptr;
    for (const xmlAttr* a = node->properties; a != nullptr; a = a->next)
        if (qualifiedNameIs(a->ns, a->name, name)) return a;
    return nullptr;
}

} // namespace

struct NodeAccess {
    static Node make(const xmlNode* node) { return Node(node); }
    static const xmlNode* raw(Node node) { return node.m_node; }
};

namespace {

// What the index keeps for an element, reached through the node's `_private` field.
struct NodeInfo {
    std::string_view qualifiedName; // only for prefixed names
    const Node* children = nullptr;
    std::size_t count = 0;
};

const NodeInfo* infoOf(const xmlNode* node) {
    if (node == nullptr || node->type != XML_ELEMENT_NODE) return nullptr;
    return static_cast<const NodeInfo*>(node->_private);
}

NodeInfo* makeInfo(std::pmr::memory_resource& arena, const xmlNode* element, std::span<const Node> kept) {
    std::string_view qualifiedName;
    if (element->ns != nullptr && element->ns->prefix != nullptr) {
        const std::string_view prefix = view(element->ns->prefix);
        const std::string_view local = view(element->name);
        auto* text = static_cast<char*>(arena.allocate(prefix.size() + 1 + local.size(), 1));
        std::memcpy(text, prefix.data(), prefix.size());
        text[prefix.size()] = ':';
        std::memcpy(text + prefix.size() + 1, local.data(), local.size());
        qualifiedName = std::string_view(text, prefix.size() + 1 + local.size());
    }
    if (kept.empty() && qualifiedName.empty()) return nullptr;
    Node* children = nullptr;
    if (!kept.empty()) {
        children = static_cast<Node*>(arena.allocate(kept.size() * sizeof(Node), alignof(Node)));
        std::uninitialized_copy(kept.begin(), kept.end(), children);
    }
    void* place = arena.allocate(sizeof(NodeInfo), alignof(NodeInfo));
    return new (place) NodeInfo{qualifiedName, children, kept.size()};
}

} // namespace

ParseError::ParseError(int line, int column, std::string reason)
    : std::runtime_error(line > 0 ? "第" + std::to_string(line) + "行第" + std::to_string(column) + "列：" + reason
                                  : reason),
      m_line(line), m_column(column), m_reason(std::move(reason)) {}

// ---------------------------------------------------------------------------------------------------
// Node

NodeType Node::type() const {
    switch (m_node ? m_node->type : XML_DOCUMENT_NODE) {
    case XML_ELEMENT_NODE:
        return NodeType::Element;
    case XML_TEXT_NODE:
        return NodeType::Text;
    case XML_CDATA_SECTION_NODE:
        return NodeType::CData;
    case XML_COMMENT_NODE:
        return NodeType::Comment;
    case XML_PI_NODE:
        return NodeType::ProcessingInstruction;
    case XML_ENTITY_REF_NODE:
        return NodeType::EntityReference;
    default:
        return NodeType::Other;
    }
}

std::string_view Node::name() const {
    if (m_node == nullptr) return {};
    switch (m_node->type) {
    case XML_ELEMENT_NODE:
        if (const NodeInfo* info = infoOf(m_node); info && !info->qualifiedName.empty()) return info->qualifiedName;
        return view(m_node->name);
    case XML_TEXT_NODE:
        return "#text";
    case XML_CDATA_SECTION_NODE:
        return "#cdata-section";
    case XML_COMMENT_NODE:
        return "#comment";
    default:
        return view(m_node->name);
    }
}

std::size_t Node::childCount() const {
    const NodeInfo* info = infoOf(m_node);
    return info ? info->count : 0;
}

std::span<const Node> Node::children() const {
    const NodeInfo* info = infoOf(m_node);
    return info ? std::span<const Node>(info->children, info->count) : std::span<const Node>();
}

Node Node::child(std::size_t index) const {
    const std::span<const Node> all = children();
    if (index >= all.size())
        throw ChildIndexError("节点“" + std::string(name()) + "”共有" + std::to_string(all.size()) +
                              "个子节点，不存在序号为" + std::to_string(index) + "的子节点（序号从0起）");
    return all[index];
}

bool Node::hasAttribute(std::string_view name) const {
    return findAttribute(m_node, name) != nullptr;
}

std::optional<std::string_view> Node::attribute(std::string_view name) const {
    const xmlAttr* a = findAttribute(m_node, name);
    if (a == nullptr) return std::nullopt;
    // The index builder leaves every value as one text node.
    return a->children ? view(a->children->content) : std::string_view();
}

void Node::attributes(std::span<const std::string_view> names,
                      std::span<std::optional<std::string_view>> values) const {
    if (values.size() < names.size()) throw std::invalid_argument("Node::attributes: fewer values than names");
    std::fill(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(names.size()), std::nullopt);
    if (m_node == nullptr || m_node->type != XML_ELEMENT_NODE) return;
    for (const xmlAttr* a = m_node->properties; a != nullptr; a = a->next)
        for (std::size_t i = 0; i < names.size(); ++i)
            if (!values[i] && qualifiedNameIs(a->ns, a->name, names[i])) {
                values[i] = a->children ? view(a->children->content) : std::string_view();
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
    if (m_node == nullptr || m_node->type != XML_ELEMENT_NODE) return false;
    const std::uint64_t all = names.size() == kMaxNames ? ~std::uint64_t{0} : (std::uint64_t{1} << names.size()) - 1;
    std::uint64_t found = 0;
    for (const xmlAttr* a = m_node->properties; a != nullptr && found != all; a = a->next)
        for (std::size_t i = 0; i < names.size(); ++i)
            if ((found & (std::uint64_t{1} << i)) == 0 && qualifiedNameIs(a->ns, a->name, names[i])) {
                found |= std::uint64_t{1} << i;
                break;
            }
    return found == all;
}

void Node::prefetch() const {
#if defined(__GNUC__)
    // An element and its attributes are allocated one after the other while parsing; a row of eight
    // cells fits in about 2 KB.
    constexpr std::size_t kSpan = 2048;
    constexpr std::size_t kLine = 64;
    const auto* start = reinterpret_cast<const char*>(m_node);
    if (start == nullptr) return;
    for (std::size_t offset = 0; offset < kSpan; offset += kLine)
        __builtin_prefetch(start + offset);
#endif
}

// ---------------------------------------------------------------------------------------------------
// Document

namespace {

// Builds the child arrays while libxml2 builds the tree: each element's children are collected as they
// are added, when they are still in the cache, and stored when the element ends. Whitespace-only text
// is dropped there, since only then is a text node complete.
class IndexBuilder {
public:
    explicit IndexBuilder(std::pmr::memory_resource& arena) : m_arena(arena) {}

    // Installs the builder on a parser context before parsing.
    void attach(xmlParserCtxt* ctxt) {
        m_defaultStart = ctxt->sax->startElementNs;
        m_defaultEnd = ctxt->sax->endElementNs;
        ctxt->sax->startElementNs = startElement;
        ctxt->sax->endElementNs = endElement;
        ctxt->_private = this;
    }

    bool failed() const { return m_failed; }

private:
    struct OpenElement {
        xmlNode* element;
        std::size_t firstChild; // into m_children
        xmlNode* lastSeen;      // last child recorded so far
    };

    static IndexBuilder* from(void* ctx) {
        // Entity content is parsed by a context of its own that shares the SAX handler and _private.
        return static_cast<IndexBuilder*>(static_cast<xmlParserCtxt*>(ctx)->_private);
    }

    static void startElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                             int nbNamespaces, const xmlChar** namespaces, int nbAttributes, int nbDefaulted,
                             const xmlChar** attributes) {
        IndexBuilder* self = from(ctx);
        if (self == nullptr) {
            xmlSAX2StartElementNs(ctx, localname, prefix, uri, nbNamespaces, namespaces, nbAttributes, nbDefaulted,
                                  attributes);
            return;
        }
        auto* ctxt = static_cast<xmlParserCtxt*>(ctx);
        xmlNode* before = ctxt->node;
        self->m_defaultStart(ctx, localname, prefix, uri, nbNamespaces, namespaces, nbAttributes, nbDefaulted,
                             attributes);
        if (ctxt->node == nullptr || ctxt->node == before) return;
        self->guard(ctxt, [&] { self->opened(ctxt->node); });
    }

    static void endElement(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri) {
        IndexBuilder* self = from(ctx);
        if (self == nullptr) {
            xmlSAX2EndElementNs(ctx, localname, prefix, uri);
            return;
        }
        auto* ctxt = static_cast<xmlParserCtxt*>(ctx);
        if (!self->m_open.empty() && self->m_open.back().element == ctxt->node)
            self->guard(ctxt, [&] { self->closed(ctxt->myDoc); });
        self->m_defaultEnd(ctx, localname, prefix, uri);
    }

    // No exception may cross libxml2's frames.
    template <typename F> void guard(xmlParserCtxt* ctxt, F&& f) {
        if (m_failed) return;
        try {
            f();
        } catch (...) {
            m_failed = true;
            xmlStopParser(ctxt);
        }
    }

    void opened(xmlNode* element) {
        if (!m_open.empty() && element->parent == m_open.back().element) collect(m_open.back());
        element->_private = nullptr;
        m_open.push_back({element, m_children.size(), nullptr});
    }

    // Records the children added to `open.element` since the last call.
    void collect(OpenElement& open) {
        xmlNode* next = open.lastSeen ? open.lastSeen->next : open.element->children;
        for (; next != nullptr; next = next->next) {
            m_children.push_back(NodeAccess::make(next));
            open.lastSeen = next;
        }
    }

    void closed(xmlDoc* doc) {
        OpenElement& open = m_open.back();
        collect(open);
        std::size_t kept = open.firstChild;
        for (std::size_t i = open.firstChild; i < m_children.size(); ++i) {
            auto* child = const_cast<xmlNode*>(NodeAccess::raw(m_children[i]));
            if (child->type == XML_TEXT_NODE && isBlankText(child->content)) {
                xmlUnlinkNode(child);
                xmlFreeNode(child);
            } else {
                m_children[kept++] = m_children[i];
            }
        }
        const std::span<const Node> children(m_children.data() + open.firstChild, kept - open.firstChild);
        if (doc != nullptr && doc->intSubset != nullptr) flattenAttributes(doc, open.element);
        open.element->_private = makeInfo(m_arena, open.element, children);
        m_children.resize(open.firstChild);
        m_open.pop_back();
    }

    // Only a DTD can make an attribute value of text and entity references; join them into one text
    // node so that attribute() can hand out a view.
    static void flattenAttributes(xmlDoc* doc, xmlNode* element) {
        for (xmlAttr* a = element->properties; a != nullptr; a = a->next) {
            xmlNode* first = a->children;
            if (first == nullptr || (first->next == nullptr && first->type == XML_TEXT_NODE)) continue;
            xmlChar* value = xmlNodeListGetString(doc, first, 1);
            xmlFreeNodeList(first);
            xmlNode* text = xmlNewDocText(doc, value ? value : reinterpret_cast<const xmlChar*>(""));
            xmlFree(value);
            text->parent = reinterpret_cast<xmlNode*>(a);
            a->children = text;
            a->last = text;
        }
    }

    std::pmr::memory_resource& m_arena;
    startElementNsSAX2Func m_defaultStart = nullptr;
    endElementNsSAX2Func m_defaultEnd = nullptr;
    std::vector<OpenElement> m_open;
    std::vector<Node> m_children; // children of the open elements, each element's in one run
    bool m_failed = false;
};

} // namespace

struct Document::Impl {
    std::filesystem::path path;
    XmlDeclaration declaration;
    DocPtr doc;
    // Released before the tree: a large block freed after millions of small ones makes glibc
    // consolidate them all at once.
    std::pmr::monotonic_buffer_resource arena{64 * 1024};
};

Document::Document(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

Document Document::open(const std::filesystem::path& file) {
    std::vector<char> readBuffer(kReadBufferSize); // outlives the FILE that uses it
    FilePtr f(std::fopen(file.c_str(), "rb"));
    if (!f) throw FileError(fileErrorText(file, errno));
    std::setvbuf(f.get(), readBuffer.data(), _IOFBF, readBuffer.size());

    FileSource source;
    source.file = f.get();
    source.head.resize(kHeadSize);
    source.head.resize(std::fread(source.head.data(), 1, kHeadSize, f.get()));
    if (std::ferror(f.get())) throw FileError(fileErrorText(file, errno != 0 ? errno : EIO));

    auto impl = std::make_unique<Impl>();
    impl->path = file;
    impl->declaration = readXmlDeclaration(source.head);
    const std::string encoding(parserEncodingOverride(impl->declaration.encoding));
    int options = kParseOptions;
    if (!encoding.empty()) options |= XML_PARSE_IGNORE_ENC;

    xmlInitParser();
    std::unique_ptr<xmlParserCtxt, ContextFreer> ctxt(xmlNewParserCtxt());
    if (!ctxt) throw std::bad_alloc();
    ctxt->sax->resolveEntity = refuseEntity;
    ctxt->sax->externalSubset = ignoreExternalSubset;
    IndexBuilder index(impl->arena);
    index.attach(ctxt.get());

    ErrorSink errors;
    {
        ScopedErrorHandler guard(&errors);
        impl->doc.reset(xmlCtxtReadIO(ctxt.get(), readSource, closeSource, &source, file.c_str(),
                                      encoding.empty() ? nullptr : encoding.c_str(), options));
    }
    if (source.error != 0) throw FileError(fileErrorText(file, source.error));
    if (index.failed()) throw std::bad_alloc();
    if (!impl->doc || !ctxt->wellFormed) throw makeParseError(errors);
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

std::string Document::serialize(std::string_view encoding) const {
    std::string label(encoding);
    if (label.empty()) label = m_impl->declaration.encoding.empty() ? "UTF-8" : m_impl->declaration.encoding;
    xmlCharEncodingHandler* converter = nullptr;
    if (!isUtf8Label(label)) {
        const std::string_view override = parserEncodingOverride(label);
        const std::string name(override.empty() ? std::string_view(label) : override);
        converter = xmlFindCharEncodingHandler(name.c_str());
        if (converter == nullptr) throw std::runtime_error("无法以“" + label + "”编码输出XML文档");
    }
    std::string out;
    ErrorSink errors;
    int written = -1;
    {
        ScopedErrorHandler guard(&errors);
        xmlOutputBuffer* buffer = xmlOutputBufferCreateIO(appendOutput, closeOutput, &out, converter);
        if (buffer == nullptr) throw std::bad_alloc();
        // Closes the buffer.
        written = xmlSaveFormatFileTo(buffer, m_impl->doc.get(), label.c_str(), 1);
    }
    if (written < 0) {
        if (errors.first)
            throw std::runtime_error("无法以“" + label + "”编码输出XML文档：" + xmlErrorText(errors.first->details));
        throw std::runtime_error("XML文档输出失败");
    }
    return out;
}

std::string Document::declarationLine() const {
    const XmlDeclaration& d = m_impl->declaration;
    std::string line = "<?xml version=\"" + (d.version.empty() ? std::string("1.0") : d.version) + "\"";
    const std::string encoding = d.encoding.empty() ? std::string("UTF-8") : d.encoding;
    line += " encoding=\"" + encoding + "\"";
    if (m_impl->doc->standalone == 0)
        line += " standalone=\"no\"";
    else if (m_impl->doc->standalone == 1)
        line += " standalone=\"yes\"";
    return line + "?>";
}

Node Document::documentElement() const {
    return NodeAccess::make(xmlDocGetRootElement(m_impl->doc.get()));
}

} // namespace qhkj::bsx
