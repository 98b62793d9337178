/*
 * Writes XML text to a file step by step, keeping the names of the open elements on a stack that
 * gives both the indent depth and the name for each end tag. StartElement leaves its tag without
 * the closing bracket so that attributes can follow; the next element or processing instruction
 * supplies it through Flush. Write errors are gathered in failed_ and reported by Close, which
 * adds no end tags for elements still open.
 */
#include "toolkit/diagnostic_report/xml_stream_writer.h"

namespace twl::dit {

XmlStreamWriter::~XmlStreamWriter() { Close(); }

bool XmlStreamWriter::Open(const std::filesystem::path& path) {
  Close();
  file_ = std::fopen(path.c_str(), "wb");
  failed_ = false;
  open_names_.clear();
  start_tag_open_ = false;
  return file_ != nullptr;
}

bool XmlStreamWriter::Close() {
  if (!file_) return false;
  // fclose writes out what is still buffered, so a full disk may show only here; that is why its
  // result counts as well as failed_.
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  return closed && !failed_;
}

void XmlStreamWriter::WriteRaw(std::string_view text) {
  if (!file_ || text.empty()) return;
  // The flag stays set until the next Open, so one short write makes Close return false even if
  // later writes succeed.
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) failed_ = true;
}

void XmlStreamWriter::Flush() {
  if (start_tag_open_) WriteRaw(">");
  start_tag_open_ = false;
}

void XmlStreamWriter::NewLine() {
  WriteRaw(kLineBreak);
  for (size_t i = 0; i < open_names_.size(); ++i) WriteRaw(kIndentUnit);
}

void XmlStreamWriter::WriteProcessingInstruction(std::string_view name, std::string_view text, bool new_line) {
  if (!file_) return;
  Flush();
  if (new_line) WriteRaw(kLineBreak);
  WriteRaw("<?");
  WriteRaw(name);
  WriteRaw(" ");
  WriteRaw(text);
  WriteRaw("?>");
}

void XmlStreamWriter::StartElement(std::string_view name, bool new_line) {
  if (!file_) return;
  Flush();
  // The break comes before the name is pushed, so the element is indented by its parents alone;
  // with two open elements that is four spaces.
  if (new_line) NewLine();
  WriteRaw("<");
  WriteRaw(name);
  start_tag_open_ = true;
  open_names_.emplace_back(name);
}

void XmlStreamWriter::WriteAttribute(std::string_view attribute_text, bool new_line) {
  if (!file_) return;
  if (new_line) {
    NewLine();
  } else {
    WriteRaw(" ");
  }
  WriteRaw(attribute_text);
}

void XmlStreamWriter::EndElement(bool new_line) {
  if (!file_) return;
  Flush();
  if (open_names_.empty()) return;
  const std::string name = std::move(open_names_.back());
  open_names_.pop_back();
  // The name is already off the stack, which puts the end tag at the same indent as its start tag.
  if (new_line) NewLine();
  WriteRaw("</");
  WriteRaw(name);
  WriteRaw(">");
}

void XmlStreamWriter::WriteEmptyElement(std::string_view name, bool new_line) {
  if (!file_) return;
  Flush();
  if (new_line) NewLine();
  WriteRaw("<");
  WriteRaw(name);
  WriteRaw(" />");
}

void XmlStreamWriter::WriteTextElement(std::string_view name, std::string_view text, bool new_line) {
  if (!file_) return;
  Flush();
  if (new_line) NewLine();
  WriteRaw("<");
  WriteRaw(name);
  WriteRaw(">");
  WriteRaw(text);
  WriteRaw("</");
  WriteRaw(name);
  WriteRaw(">");
}

void XmlStreamWriter::WriteEmptyElementWithAttributes(std::string_view name, std::string_view attribute_text,
                                                      bool new_line) {
  if (!file_) return;
  Flush();
  if (new_line) NewLine();
  WriteRaw("<");
  WriteRaw(name);
  WriteRaw(" ");
  WriteRaw(attribute_text);
  WriteRaw(" />");
}

void XmlStreamWriter::WriteTextElementWithAttributes(std::string_view name, std::string_view attribute_text,
                                                     std::string_view text, bool new_line) {
  if (!file_) return;
  Flush();
  if (new_line) NewLine();
  WriteRaw("<");
  WriteRaw(name);
  WriteRaw(" ");
  WriteRaw(attribute_text);
  WriteRaw(">");
  WriteRaw(text);
  WriteRaw("</");
  WriteRaw(name);
  WriteRaw(">");
}

}  // namespace twl::dit
