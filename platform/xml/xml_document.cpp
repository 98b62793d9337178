/*
 * Wraps pugixml trees in a Document, which owns the tree, and Nodes, which only carry a pointer
 * into it and so become invalid when their node is removed or the Document is loaded again or
 * destroyed. Loading empties the tree first and leaves it empty on failure; saving turns it into a
 * string, writes that to a temporary file and renames it over the target. Failed loads and saves
 * also set the package's last error, while Node methods report failure only through their results.
 * Walks and removals use loops instead of recursion, and new code on these trees has to keep to
 * that.
 */
#include "platform/xml/xml_document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <sstream>

#include <pugixml.hpp>

#include "platform/core/last_error.h"
#include "platform/core/regular_file.h"

namespace platform::xml {
namespace {

// What a loaded document keeps: everything but text that is only whitespace.
constexpr unsigned kParseOptions =
    pugi::parse_default | pugi::parse_declaration | pugi::parse_comments | pugi::parse_pi;

// A pugixml handle is no more than this pointer, so rebuilding it at each use costs nothing. A
// null pointer gives the null handle.
pugi::xml_node Wrap(pugi::xml_node_struct* node) { return pugi::xml_node(node); }

// Bytes from 0x80 up belong to multi-byte UTF-8 characters and are all let through, so names
// outside ASCII are checked less strictly than XML does.
bool IsNameStart(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}

bool IsNameChar(unsigned char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The node after `node` in document order among the descendants of `top`,
// descending into elements only; the null node after the last. The walks
// below are loops, not recursions: a document may nest as deep as its file
// is long, and no such file may exhaust a program's stack.
pugi::xml_node NextInDocumentOrder(pugi::xml_node node, pugi::xml_node top) {
  // In <a>one<b>two</b></a><c/> the walk goes from "one" to b, then to "two"; from there it climbs
  // through b and a to reach c.
  if (node.type() == pugi::node_element && node.first_child()) return node.first_child();
  // Stops at `top` before looking at its siblings, which keeps the walk inside the subtree. `node`
  // must lie within `top`, or the climb would never meet it and never end.
  while (node != top) {
    if (pugi::xml_node sibling = node.next_sibling()) return sibling;
    node = node.parent();
  }
  return {};
}

// Comments and processing instructions are kept in the tree but add nothing to the text.
void CollectText(pugi::xml_node top, std::string& out) {
  for (pugi::xml_node node = top.first_child(); node; node = NextInDocumentOrder(node, top)) {
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) out += node.value();
  }
}

// Gives the first match in document order; `top` itself is not compared.
pugi::xml_node FindDescendant(pugi::xml_node top, std::string_view name) {
  for (pugi::xml_node node = top.first_child(); node; node = NextInDocumentOrder(node, top)) {
    if (node.type() == pugi::node_element && name == node.name()) return node;
  }
  return {};
}

// Removes `child` from `parent` leaf by leaf: the library frees a removed
// node's descendants by recursion, which a deep enough subtree would take
// past the end of the stack.
bool RemoveSubtree(pugi::xml_node parent, pugi::xml_node child) {
  pugi::xml_node node = child;
  while (true) {
    while (node.first_child()) node = node.first_child();
    // Every pass descends to a leaf, so coming to rest on `child` means that nothing is left below
    // it.
    if (node == child) break;
    // The parent must be fetched before the removal, which frees the node.
    pugi::xml_node above = node.parent();
    above.remove_child(node);
    node = above;
  }
  // `child` is now empty, so the library's recursion has nothing to descend into.
  return parent.remove_child(child);
}

class StringWriter : public pugi::xml_writer {
 public:
  explicit StringWriter(std::string& out) : out_(out) {}
  void write(const void* data, size_t size) override { out_.append(static_cast<const char*>(data), size); }

 private:
  std::string& out_;
};

// A write may take only part of the bytes, so the loop carries on from `done` until all are out.
bool WriteWhole(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      // The signal came before any byte was taken, so the same range is tried again.
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

// ---- Node ------------------------------------------------------------------

bool Node::IsElement() const { return node_ && Wrap(node_).type() == pugi::node_element; }

bool Node::IsText() const {
  return node_ && (Wrap(node_).type() == pugi::node_pcdata || Wrap(node_).type() == pugi::node_cdata);
}

std::string Node::Name() const {
  if (!node_) return {};
  if (IsText()) return "#text";
  return Wrap(node_).name();
}

std::string Node::Text() const {
  if (!node_) return {};
  if (IsText()) return Wrap(node_).value();
  std::string out;
  CollectText(Wrap(node_), out);
  return out;
}

bool Node::SetText(std::string_view text) {
  if (!IsElement()) return false;
  pugi::xml_node element = Wrap(node_);
  while (pugi::xml_node child = element.first_child()) RemoveSubtree(element, child);
  // The children are gone already; empty text leaves the element without any child.
  if (text.empty()) return true;
  pugi::xml_node value = element.append_child(pugi::node_pcdata);
  // The view need not end in a 0x00, which the library needs, hence the copy. Text with a 0x00
  // inside is cut there.
  return value && value.set_value(std::string(text).c_str());
}

// Tells a missing attribute (nothing) from one that is present but empty (an empty string).
std::optional<std::string> Node::Attribute(std::string_view name) const {
  if (!IsElement()) return std::nullopt;
  for (pugi::xml_attribute a = Wrap(node_).first_attribute(); a; a = a.next_attribute()) {
    if (name == a.name()) return std::string(a.value());
  }
  return std::nullopt;
}

Node Node::FirstChild() const { return node_ ? Node(Wrap(node_).first_child().internal_object()) : Node(); }
Node Node::NextSibling() const { return node_ ? Node(Wrap(node_).next_sibling().internal_object()) : Node(); }
Node Node::Parent() const {
  if (!node_) return {};
  pugi::xml_node parent = Wrap(node_).parent();
  // The root element's parent in the tree is the document node, which is hidden here: the root has
  // a null parent.
  return parent && parent.type() != pugi::node_document ? Node(parent.internal_object()) : Node();
}

// The list is a snapshot of handles, so a caller can remove a child while going through it without
// losing the way to the next.
std::vector<Node> Node::Children() const {
  std::vector<Node> out;
  for (Node child = FirstChild(); child; child = child.NextSibling()) out.push_back(child);
  return out;
}

Node Node::AppendElement(std::string_view name) {
  // Names are written out without escaping, so one such as "a<b" has to be refused here to keep
  // the saved file readable.
  if (!IsElement() || !IsValidElementName(name)) return {};
  return Node(Wrap(node_).append_child(std::string(name).c_str()).internal_object());
}

Node Node::AppendText(std::string_view text) {
  if (!IsElement()) return {};
  pugi::xml_node value = Wrap(node_).append_child(pugi::node_pcdata);
  if (!value) return {};
  value.set_value(std::string(text).c_str());
  return Node(value.internal_object());
}

Node Node::InsertTextBefore(const Node& child, std::string_view text) {
  // Only a direct child will do; a deeper descendant or a node of another tree gives a null Node.
  if (!IsElement() || !child || Wrap(child.node_).parent() != Wrap(node_)) return {};
  pugi::xml_node value = Wrap(node_).insert_child_before(pugi::node_pcdata, Wrap(child.node_));
  if (!value) return {};
  value.set_value(std::string(text).c_str());
  return Node(value.internal_object());
}

bool Node::RemoveChild(const Node& child) {
  // The parent is checked before RemoveSubtree, which would otherwise have emptied a foreign
  // subtree by the time the final removal failed.
  if (!node_ || !child || Wrap(child.node_).parent() != Wrap(node_)) return false;
  return RemoveSubtree(Wrap(node_), Wrap(child.node_));
}

void Node::RemoveAllChildren() {
  if (!node_) return;
  pugi::xml_node element = Wrap(node_);
  while (pugi::xml_node child = element.first_child()) RemoveSubtree(element, child);
}

// ---- Document --------------------------------------------------------------

Document::Document() : document_(std::make_unique<pugi::xml_document>()) {}
Document::~Document() = default;

bool Document::Load(const std::filesystem::path& path) {
  // Emptying comes first, so even a file that cannot be read leaves no earlier content behind.
  document_->reset();
  // Only a regular file is read (a pipe or a device could block or never
  // end), and only one of a size a document of this package can have.
  platform::FileReadFailure failure;
  const std::optional<std::vector<uint8_t>> bytes = platform::ReadRegularFile(path, kMaxDocumentFileBytes, &failure);
  if (!bytes) {
    platform::SetLastError(failure.error);
    return false;
  }
  // The library parses its own copy, so `bytes` may go at the end of this call. The encoding is
  // worked out from the content.
  const pugi::xml_parse_result result =
      document_->load_buffer(bytes->data(), bytes->size(), kParseOptions, pugi::encoding_auto);
  if (!result || !document_->document_element()) {
    document_->reset();
    platform::SetLastError(platform::kErrorInvalidData);
    return false;
  }
  return true;
}

bool Document::LoadXml(std::string_view text) {
  document_->reset();
  // The text is taken as UTF-8 whatever encoding its declaration names.
  const pugi::xml_parse_result result =
      document_->load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
  if (!result || !document_->document_element()) {
    document_->reset();
    platform::SetLastError(platform::kErrorInvalidData);
    return false;
  }
  return true;
}

std::string Document::ToString() const {
  std::string out;
  StringWriter writer(out);
  // Printing node by node writes a declaration only when the tree holds one, and raw format adds
  // no whitespace, so the line break after each top-level node is added here.
  for (pugi::xml_node node = document_->first_child(); node; node = node.next_sibling()) {
    node.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
    out += '\n';
  }
  return out;
}

bool Document::Save(const std::filesystem::path& path) const {
  const std::string text = ToString();
  std::filesystem::path folder = path.parent_path();
  // A bare file name has no parent path; the temporary file then goes into the current folder. It
  // must share the target's folder because a rename cannot cross file systems.
  if (folder.empty()) folder = ".";
  std::string temporary = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
  // Replaces the six X in place, so `temporary` afterwards holds the real name, for "settings.xml"
  // something like ".settings.xml.Ab3dE9".
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    platform::SetLastError(errno == ENOENT ? platform::kErrorPathNotFound : platform::kErrorCantWrite);
    return false;
  }
  // The file gets the permissions of a newly created one, not mkstemp's 0600.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  // The data is forced to disk before the rename, so a crash cannot leave the target's name on a
  // file whose content never arrived.
  const bool written = WriteWhole(fd, text) && ::fsync(fd) == 0;
  // Kept apart from the line above so the descriptor is closed even when writing failed.
  const bool closed = ::close(fd) == 0;
  // The rename swaps the files in one step: until it succeeds, the old file stays as it was.
  if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    platform::SetLastError(platform::kErrorCantWrite);
    return false;
  }
  return true;
}

Node Document::DocumentElement() const { return Node(document_->document_element().internal_object()); }

Node Document::SelectSingleNode(std::string_view path) const {
  // A bare "//" is too short for this branch and ends below, where its empty step is refused.
  if (path.size() > 2 && path.substr(0, 2) == "//") {
    const std::string_view name = path.substr(2);
    if (!IsValidElementName(name)) return {};
    return Node(FindDescendant(*document_, name).internal_object());
  }
  if (path.size() < 2 || path.front() != '/') return {};
  pugi::xml_node node = *document_;
  std::string_view rest = path.substr(1);
  while (true) {
    const size_t slash = rest.find('/');
    // At the last step `slash` is npos and substr takes all that remains: "/r/a" gives "r", then
    // "a". A trailing slash leaves an empty step, which is no valid name.
    const std::string_view step = rest.substr(0, slash);
    if (!IsValidElementName(step)) return {};
    pugi::xml_node next;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
      if (child.type() == pugi::node_element && step == child.name()) {
        // Only the first child of that name is followed; later ones with the same name are not
        // tried if a deeper step fails.
        next = child;
        break;
      }
    }
    if (!next) return {};
    node = next;
    if (slash == std::string_view::npos) return Node(node.internal_object());
    rest = rest.substr(slash + 1);
  }
}

// Digits, "-" and "." may follow but not lead: "_ok-1.x" passes, "1st" does not.
bool IsValidElementName(std::string_view name) {
  if (name.empty() || !IsNameStart(static_cast<unsigned char>(name.front()))) return false;
  for (char c : name) {
    if (!IsNameChar(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace platform::xml
