// A small indenting XML text writer over one output file: elements,
// attributes, processing instructions and indentation, nothing more. It
// escapes nothing: names, attribute texts and element texts are written as
// they are given, so callers hand it XML text. Every line break is CR LF, the
// way the report files have always been written.
//
// Threads: one writer belongs to one thread.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace twl::dit {

class XmlStreamWriter {
 public:
  XmlStreamWriter() = default;
  ~XmlStreamWriter();
  XmlStreamWriter(const XmlStreamWriter&) = delete;
  XmlStreamWriter& operator=(const XmlStreamWriter&) = delete;

  // Creates or truncates `path`; false when it cannot be opened. Every other
  // operation does nothing while no file is open.
  bool Open(const std::filesystem::path& path);
  // Closes the file; true when everything written reached it.
  bool Close();
  bool is_open() const { return file_ != nullptr; }

  void WriteProcessingInstruction(std::string_view name, std::string_view text, bool new_line);
  void StartElement(std::string_view name, bool new_line);
  // Lands inside the start tag that StartElement left open.
  void WriteAttribute(std::string_view attribute_text, bool new_line);
  void EndElement(bool new_line);
  void WriteEmptyElement(std::string_view name, bool new_line);
  void WriteTextElement(std::string_view name, std::string_view text, bool new_line);
  void WriteEmptyElementWithAttributes(std::string_view name, std::string_view attribute_text, bool new_line);
  void WriteTextElementWithAttributes(std::string_view name, std::string_view attribute_text, std::string_view text,
                                      bool new_line);
  // Writes text straight into the file after flushing nothing; the report
  // writer puts a cell's attributes into its open start tag this way.
  void WriteRaw(std::string_view text);
  // The line break alone, unindented.
  void WriteLineBreak() { WriteRaw(kLineBreak); }

 private:
  static constexpr std::string_view kLineBreak = "\r\n";
  static constexpr std::string_view kIndentUnit = "  ";

  void Flush();
  void NewLine();

  std::FILE* file_ = nullptr;
  bool failed_ = false;
  std::vector<std::string> open_names_;
  // The start tag of the innermost element still takes attributes; the next
  // element operation closes it with ">".
  bool start_tag_open_ = false;
};

}  // namespace twl::dit
