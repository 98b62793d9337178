// The diagnostic report's workbook writer: an XML Spreadsheet 2003 document
// of one worksheet whose rows are text cells. Construction writes the head
// (properties, settings, the six cell styles, the worksheet and the start of
// its table with its column widths); WriteRow appends one row; Close ends the table, the worksheet
// and the workbook.
//
// The workbook is written under a temporary name beside the report path and
// renamed onto it only when it is complete, so a report that fails leaves no
// half-written file under the chosen name (and an older report there stays
// as it was).
//
// WriteRow escapes nothing but line breaks: callers hand over XML text
// (XmlText below turns a printer's or the system's text into that).
//
// Threads: one writer belongs to one thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "toolkit/diagnostic_report/xml_stream_writer.h"

namespace twl::dit {

// What the document properties name.
struct ReportProperties {
  std::string author;   // XML text; the Windows user name or "NO-DATA"
  std::string created;  // "%4.4u-%2.2u-%2.2uT%2.2u:%2.2u:%2.2uZ", UTC
};

// A text of the printer, the system or the user as XML text for a cell: the
// markup characters become references, code page 1252 bytes above 0x7F become
// character references of their Unicode code points (the file is all ASCII),
// and control bytes, which XML cannot carry at all, become "?". A line break
// stays a line break (WriteRow makes it a reference).
std::string XmlText(std::string_view cp1252_text);

// The style mark that makes the following cells of a WriteRow use `style`.
inline constexpr std::string_view kStyleMark = "@STYLE-";

class CTzl_DitXmlReportWriter {
 public:
  // Creates the temporary file and writes the head; ok() tells whether it
  // could. The row number starts at 0 either way.
  CTzl_DitXmlReportWriter(const std::filesystem::path& report_path, const ReportProperties& properties);
  // Closes the document if Close has not (and so publishes it), or throws
  // the temporary file away when it could not be written.
  ~CTzl_DitXmlReportWriter();
  CTzl_DitXmlReportWriter(const CTzl_DitXmlReportWriter&) = delete;
  CTzl_DitXmlReportWriter& operator=(const CTzl_DitXmlReportWriter&) = delete;

  // One row: texts that begin with "@STYLE-" set the style of the cells
  // after them; an empty text skips a column; the others become cells.
  void WriteRow(std::span<const std::string_view> texts);
  void WriteRow(std::initializer_list<std::string_view> texts) { WriteRow(std::span(texts.begin(), texts.size())); }

  // Ends the document and moves it onto the report path. True when the whole
  // workbook is there; false when it could not be created, written or moved
  // (then nothing is left under the report path that was not there before).
  bool Close();

  bool ok() const { return stream_.is_open(); }
  uint16_t row_number() const { return row_number_; }

 private:
  void WriteHead(const ReportProperties& properties);

  std::filesystem::path report_path_;
  std::filesystem::path temporary_path_;
  XmlStreamWriter stream_;
  uint16_t row_number_ = 0;
  bool closed_ = false;
};

}  // namespace twl::dit
