#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qhkj::bsx {

namespace detail {
struct NodeRecord; // a node as the Document stores it
} // namespace detail

// The file cannot be read at all (missing, a folder, no permission, read error).
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file is not well-formed XML, or parsing it was refused (entity expansion, nesting depth,
// unknown encoding). what() reads "第L行第C列：<parser message>".
class ParseError : public std::runtime_error {
public:
    ParseError(int line, int column, std::string reason);
    int line() const { return m_line; }     // 1-based; 0 when the parser gave none
    int column() const { return m_column; } // 1-based; 0 when the parser gave none
    const std::string& reason() const { return m_reason; }

private:
    int m_line;
    int m_column;
    std::string m_reason;
};

// A child position past the last child of a node.
class ChildIndexError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

enum class NodeType { Element, Text, CData, Comment, ProcessingInstruction, EntityReference, Other };

// A node of an open Document: a cheap handle (one pointer), valid as long as the Document lives.
// Child nodes follow the inquiry-file reading rules: whitespace-only text is gone wherever it stood;
// comments, processing instructions, CDATA sections and non-blank text are children like elements.
class Node {
public:
    Node() = default;
    explicit operator bool() const { return m_node != nullptr; }
    bool operator==(const Node& other) const = default;

    NodeType type() const;
    // DOM-style name: the element's qualified name ("Heading", "x:row"), a processing instruction's
    // target, an entity reference's entity name, or "#text", "#cdata-section", "#comment".
    std::string_view name() const;

    bool hasChildNodes() const { return childCount() != 0; }
    std::size_t childCount() const;
    // The child at a 0-based position, in O(1). Throws ChildIndexError past the last child.
    Node child(std::size_t index) const;
    // All children in document order; the cheap way to walk a table's rows.
    std::span<const Node> children() const;

    // Attributes by exact qualified name; only elements have attributes.
    bool hasAttribute(std::string_view name) const;
    // The attribute's value as UTF-8 text, viewing the document's own memory (valid while the
    // Document lives); nullopt when the attribute is absent. An empty value is an empty view.
    std::optional<std::string_view> attribute(std::string_view name) const;
    // Several attributes in one walk over the node's attributes, the cheap way to read a row:
    // values[i] becomes the value of names[i], or nullopt. `values` must be as long as `names`.
    void attributes(std::span<const std::string_view> names, std::span<std::optional<std::string_view>> values) const;
    // Whether the node has every one of `names`, in one walk.
    bool hasAttributes(std::span<const std::string_view> names) const;

    // A hint for long walks such as a table's rows: starts loading the node and its attributes into the
    // processor's cache. Called on the row a few places ahead of the current one, it spares waiting
    // for memory. Has no other effect.
    void prefetch() const;

private:
    friend struct NodeAccess;
    explicit Node(const detail::NodeRecord* node) : m_node(node) {}
    const detail::NodeRecord* m_node = nullptr;
};

// An inquiry file (.bsx) read into memory at once: libxml2 parses it as a stream, and the document
// keeps a compact tree of its own (names stored once, attribute values packed in large blocks), a
// few times smaller than libxml2's tree would be.
//
//   Document doc = Document::open(path);    // throws FileError, ParseError
//   Node heading = doc.documentElement();
//   for (Node table : heading.children())   // walk by name, in document order
//       if (table.name() == "计价工料机价格表")
//           for (Node row : table.child(1).children())
//               std::string_view price = row.attribute("c8").value_or("");
//
// Parsing is safe for untrusted files: no network, no DTD or external entity is loaded, internal
// entity expansion and nesting depth are bounded by libxml2's limits (which still let files of
// several hundred megabytes through). Whatever the file's encoding (UTF-8, GBK, UTF-16, ...), names
// and values come out as UTF-8. Reading never changes an open Document.
class Document {
public:
    static Document open(const std::filesystem::path& file);

    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;
    ~Document();

    const std::filesystem::path& path() const;
    // Whether the file starts with an XML declaration.
    bool hasDeclaration() const;
    // The declaration's labels exactly as the file writes them; empty when absent.
    const std::string& version() const;
    const std::string& encoding() const;

    Node documentElement() const;

    // The document as libxml2 writes a tree, one element per line, converted to `encoding`, which the XML
    // declaration then names; empty: in the encoding the document declares (UTF-8 when none). A label
    // that Windows reads as another code page is written in that one ("gb2312" as GBK). A character
    // the encoding lacks becomes a character reference. Throws std::runtime_error for an encoding that
    // cannot be written.
    std::string serialize(std::string_view encoding = {}) const;
    // The same text in UTF-8, handed to `sink` in pieces of up to a few hundred kilobytes, without ever
    // holding it whole; the declaration names `encoding` (empty: as serialize() does).
    void writeText(const std::function<void(std::string_view)>& sink, std::string_view encoding = {}) const;
    // The first line that serialize() writes when the document keeps its declared encoding: the XML
    // declaration with the labels as the file gives them, without the line break.
    std::string declarationLine() const;

private:
    struct Impl;
    explicit Document(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace qhkj::bsx
