// The XML document object of the platform: a document tree that a program
// loads from a file or a text, walks and changes node by node, and saves. It
// offers what the package's settings files and reports ask of a DOM and no
// more: the document element, a lookup by a simple path ("//Name"), element
// names, attributes, the text of an element, child nodes, new elements and
// text nodes, and removal.
//
// Texts cross this interface as UTF-8, the way a DOM speaks Unicode; callers
// that keep code page 1252 convert at their side. On loading, text nodes that
// hold only whitespace are dropped (so indentation that a program writes does
// not pile up across sessions); no external entity or document type is ever
// fetched. Saving writes UTF-8 and replaces the file in one step (a temporary
// file renamed into place), so a reader never sees half a document and a
// failed save leaves the old file as it was.
//
// Threads: a Document and its Nodes belong to one thread at a time; separate
// documents may be used on separate threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pugi {
struct xml_node_struct;
class xml_document;
}  // namespace pugi

namespace platform::xml {

// Files larger than this are not loaded: far beyond any settings file.
inline constexpr uint64_t kMaxDocumentFileBytes = 64ull << 20;

// A node of a document: a view, cheap to copy. It is valid while its
// document lives and the node has not been removed; a default Node is the
// null node, on which every query answers empty and every change fails.
class Node {
 public:
  Node() = default;
  explicit operator bool() const { return node_ != nullptr; }
  friend bool operator==(const Node&, const Node&) = default;

  bool IsElement() const;
  bool IsText() const;
  // The element's tag name; "#text" for a text node, "" for the null node.
  std::string Name() const;
  // The text of the node and everything below it, joined in document order.
  std::string Text() const;
  // Replaces whatever the element holds by one text node (none for an empty
  // text). False for the null node or a node that is not an element.
  bool SetText(std::string_view text);
  // The attribute's value; nullopt when the element has no such attribute.
  std::optional<std::string> Attribute(std::string_view name) const;

  Node FirstChild() const;
  Node NextSibling() const;
  Node Parent() const;
  std::vector<Node> Children() const;

  // Appends a new element as the last child; the null node when `name` is
  // not a valid element name or this node cannot hold one.
  Node AppendElement(std::string_view name);
  // Appends a text node as the last child (null node on failure).
  Node AppendText(std::string_view text);
  // Inserts a text node before `child`, which must be a child of this node.
  Node InsertTextBefore(const Node& child, std::string_view text);
  // Removes `child` (and everything below it). False when it is not a child.
  bool RemoveChild(const Node& child);
  void RemoveAllChildren();

 private:
  friend class Document;
  explicit Node(pugi::xml_node_struct* node) : node_(node) {}
  pugi::xml_node_struct* node_ = nullptr;
};

class Document {
 public:
  // An empty document (no nodes).
  Document();
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Replaces the content by the file's document. False when the file cannot
  // be read (thread last error as ReadRegularFile gives it: also for what is
  // not a regular file, or is larger than kMaxDocumentFileBytes) or is not
  // well-formed XML (kErrorInvalidData); the document is then empty.
  bool Load(const std::filesystem::path& path);
  // The same from a text.
  bool LoadXml(std::string_view text);
  // Writes the document as UTF-8: each top-level node (declaration, comments,
  // the document element) on a line of its own, everything inside the
  // document element exactly as the tree holds it (no indentation is added).
  // False when the file cannot be written; the old file then stays.
  bool Save(const std::filesystem::path& path) const;
  // The document as Save writes it.
  std::string ToString() const;

  // The root element, or the null node.
  Node DocumentElement() const;
  // The first element in document order that matches `path`, which is either
  // "//Name" (at any depth) or "/A/B" (from the document down); the null
  // node when nothing matches or the path is of another form.
  Node SelectSingleNode(std::string_view path) const;

 private:
  std::unique_ptr<pugi::xml_document> document_;
};

// True when `name` can stand as an element name: a letter, '_' or ':' (or
// any non-ASCII character) first, then also digits, '-' and '.'; no blanks.
bool IsValidElementName(std::string_view name);

}  // namespace platform::xml
