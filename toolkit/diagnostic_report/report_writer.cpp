/*
 * Streams a one-sheet XML Spreadsheet workbook, so elements must be started, given their
 * attributes and ended in document order. Construction opens a temporary file and writes the head,
 * which leaves three elements open; rows are appended inside the innermost, and closing ends all
 * three before renaming the file onto the report path. If the file cannot be opened, rows are
 * still counted but not written, and closing returns false. Row texts must already be XML text,
 * which XmlText makes from raw code page 1252 bytes.
 */
#include "toolkit/diagnostic_report/report_writer.h"

#include <system_error>

#include "platform/core/code_page_1252.h"
#include "platform/core/format.h"

namespace twl::dit {
namespace {

// Declared table sizes, which are upper bounds: Excel can refuse a workbook whose cells or rows go
// beyond them. The tests read 205 rows back, so a report that grows past 250 needs the row bound
// raised.
constexpr int kExpandedColumnCount = 100;
constexpr int kExpandedRowCount = 250;
constexpr double kLineHeight = 13.5;

struct StylePart {
  std::string_view name;
  std::string_view attributes;  // empty: the part is written without any
};

// Attributes go out before the parts because they belong to the start tag. A part without
// attributes becomes a bare empty element, like Borders in the Default style.
void WriteStyle(XmlStreamWriter& xml, std::initializer_list<std::string_view> attributes,
                std::initializer_list<StylePart> parts) {
  xml.StartElement("Style", true);
  for (std::string_view attribute : attributes) xml.WriteAttribute(attribute, false);
  for (const StylePart& part : parts) {
    if (part.attributes.empty()) {
      xml.WriteEmptyElement(part.name, true);
    } else {
      xml.WriteEmptyElementWithAttributes(part.name, part.attributes, true);
    }
  }
  xml.EndElement(true);
}

// The framed, centred styles: their borders end on the line of the last one.
void WriteFramedStyle(XmlStreamWriter& xml, std::string_view id, std::string_view alignment, std::string_view font) {
  xml.StartElement("Style", true);
  xml.WriteAttribute(id, false);
  xml.WriteEmptyElementWithAttributes("Alignment", alignment, true);
  xml.StartElement("Borders", true);
  for (std::string_view position : {"Bottom", "Left", "Right", "Top"}) {
    // The precision bounds the text because a string_view need not end in a zero byte.
    const std::string border =
        platform::Format("ss:Position=\"%.*s\" ss:LineStyle=\"Continuous\" ss:Weight=\"1\"",
                         static_cast<int>(position.size()), position.data());
    xml.WriteEmptyElementWithAttributes("Border", border, true);
  }
  xml.EndElement(false);
  xml.WriteEmptyElementWithAttributes("Font", font, true);
  xml.WriteEmptyElementWithAttributes("NumberFormat", "ss:Format=\"@\"", true);
  xml.EndElement(true);
}

// The report's columns: the section titles, the labels (the longest has 81
// characters in bold, with room for a wider font where Arial is missing) and
// the values, wide enough for a recorded ticket's longest value in the
// fixed-pitch font; longer values of the other sections run on into the
// empty cells beside them. Widths in points, one column per ticket. The table's
// default column width alone is not enough: a spreadsheet program that does
// not honour it would show every column at its own narrow default and cut
// the labels.
struct ColumnWidth {
  int index;  // first column, from 1
  int span;   // columns after the first of the same width
  int width;
};
// The last entry covers columns 3 to 27: the first and the 24 after it. Later columns fall back on
// the table's default width of 250.
constexpr ColumnWidth kColumnWidths[] = {{1, 0, 130}, {2, 0, 500}, {3, 24, 280}};

constexpr std::string_view kArialBold = "ss:FontName=\"Arial\" x:Family=\"Swiss\" ss:Bold=\"1\"";
constexpr std::string_view kCourier = "ss:FontName=\"Courier New\" x:Family=\"Modern\"";

}  // namespace

// Works byte by byte: "A<B" followed by bytes 0x01 and 0xB0 becomes "A&lt;B?&#x00B0;". Apply it
// once only, since a second pass would turn the "&" of each reference into "&amp;".
std::string XmlText(std::string_view cp1252_text) {
  std::string out;
  out.reserve(cp1252_text.size());
  for (const char c : cp1252_text) {
    // The range checks need the unsigned value; where char is signed, bytes from 0x80 up are
    // negative and would pass for control bytes.
    const auto byte = static_cast<uint8_t>(c);
    switch (c) {
      case '&': out += "&amp;"; continue;
      case '<': out += "&lt;"; continue;
      case '>': out += "&gt;"; continue;
      case '"': out += "&quot;"; continue;
      case '\'': out += "&apos;"; continue;
      default: break;
    }
    if (byte >= 0x80) {
      out += platform::Format("&#x%4.4X;", static_cast<unsigned>(platform::Cp1252ToUnicode(byte)));
    } else if (byte < 0x20 && c != '\n' && c != '\t') {
      // Carriage returns end here too, so a CR LF pair becomes "?" and a line break.
      out += '?';
    } else if (byte == 0x7F) {
      out += '?';
    } else {
      out += c;
    }
  }
  return out;
}

CTzl_DitXmlReportWriter::CTzl_DitXmlReportWriter(const std::filesystem::path& report_path,
                                                 const ReportProperties& properties)
    : report_path_(report_path) {
  temporary_path_ = report_path;
  // Appended to the whole name: report.xml is written as report.xml.part in the same folder, which
  // keeps the later rename within one directory.
  temporary_path_ += ".part";
  if (stream_.Open(temporary_path_)) WriteHead(properties);
}

// The result is lost here, so a caller that must know whether the report was published calls Close
// itself; this second call then does nothing.
CTzl_DitXmlReportWriter::~CTzl_DitXmlReportWriter() { Close(); }

void CTzl_DitXmlReportWriter::WriteHead(const ReportProperties& properties) {
  XmlStreamWriter& xml = stream_;
  // Every byte of the file is ASCII (XmlText makes every other character a
  // reference), which a spreadsheet program reads as UTF-8 whatever it is
  // told; told "us-ascii", one reads the references' characters back as two
  // Latin-1 characters each.
  xml.WriteProcessingInstruction("xml", "version=\"1.0\" encoding=\"UTF-8\"", false);
  // Lets Windows open the .xml file in Excel instead of the program registered for plain XML.
  xml.WriteProcessingInstruction("mso-application", "progid=\"Excel.Sheet\"", true);

  xml.StartElement("Workbook", true);
  // The same namespace is bound twice, as the default and as ss, because a default namespace
  // applies to elements but not to attributes, which need the prefix.
  xml.WriteAttribute("xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"", true);
  xml.WriteAttribute("xmlns:o=\"urn:schemas-microsoft-com:office:office\"", true);
  xml.WriteAttribute("xmlns:x=\"urn:schemas-microsoft-com:office:excel\"", true);
  xml.WriteAttribute("xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"", true);
  xml.WriteAttribute("xmlns:html=\"http://www.w3.org/TR/REC-html40\"", true);

  xml.StartElement("DocumentProperties", true);
  // Changes the default namespace for this element and its children only; the settings blocks
  // below do the same.
  xml.WriteAttribute("xmlns=\"urn:schemas-microsoft-com:office:office\"", false);
  xml.WriteTextElement("Author", properties.author, true);
  xml.WriteTextElement("LastAuthor", properties.author, true);
  xml.WriteTextElement("Created", properties.created, true);
  xml.WriteTextElement("Company", "Quarnholt", true);
  xml.WriteTextElement("Version", "1.00", true);
  xml.EndElement(true);

  xml.StartElement("OfficeDocumentSettings", true);
  xml.WriteAttribute("xmlns=\"urn:schemas-microsoft-com:office:office\"", false);
  xml.WriteEmptyElement("AllowPNG", true);
  xml.EndElement(true);

  xml.StartElement("ExcelWorkbook", true);
  xml.WriteAttribute("xmlns=\"urn:schemas-microsoft-com:office:excel\"", false);
  xml.WriteTextElement("WindowHeight", "6795", true);
  xml.WriteTextElement("WindowWidth", "8460", true);
  xml.WriteTextElement("WindowTopX", "120", true);
  xml.WriteTextElement("WindowTopY", "15", true);
  xml.WriteTextElement("ProtectStructure", "False", true);
  xml.WriteTextElement("ProtectWindows", "False", true);
  xml.EndElement(true);

  // The IDs are what style marks refer to: "@STYLE-s61" selects s61, so a new mark needs its style
  // defined here. The "@" number format is Excel's text format.
  xml.StartElement("Styles", true);
  WriteStyle(xml, {"ss:ID=\"Default\"", "ss:Name=\"Normal\""},
             {{"Alignment", "ss:Vertical=\"Center\""},
              {"Borders", ""},
              {"Font", "ss:FontName=\"Arial\""},
              {"Interior", ""},
              {"NumberFormat", ""},
              {"Protection", ""}});
  WriteStyle(xml, {"ss:ID=\"s60\""},
             {{"Alignment", "ss:Vertical=\"Center\""},
              {"Font", "ss:FontName=\"Arial\""},
              {"NumberFormat", "ss:Format=\"@\""}});
  WriteStyle(xml, {"ss:ID=\"s61\""}, {{"Font", kArialBold}, {"NumberFormat", "ss:Format=\"@\""}});
  WriteStyle(xml, {"ss:ID=\"s62\""}, {{"Font", kCourier}, {"NumberFormat", "ss:Format=\"@\""}});
  WriteFramedStyle(xml, "ss:ID=\"s63\"", "ss:Horizontal=\"Center\" ss:Vertical=\"Top\" ss:WrapText=\"1\"",
                   kArialBold);
  WriteFramedStyle(xml, "ss:ID=\"s64\"", "ss:Horizontal=\"Center\" ss:Vertical=\"Top\"  ss:WrapText=\"1\"", kCourier);
  xml.EndElement(true);

  // Worksheet and Table stay open with Workbook when the head is done. Close ends exactly three
  // elements, so a change in this nesting must be matched there.
  xml.StartElement("Worksheet", true);
  xml.WriteAttribute("ss:Name=\"Sheet1\"", false);
  xml.StartElement("Table", true);
  xml.WriteAttribute(platform::Format("ss:ExpandedColumnCount=\"%d\"", kExpandedColumnCount), false);
  xml.WriteAttribute(platform::Format("ss:ExpandedRowCount=\"%d\"", kExpandedRowCount), false);
  xml.WriteAttribute("x:FullColumns=\"1\"", false);
  xml.WriteAttribute("x:FullRows=\"1\"", false);
  xml.WriteAttribute("ss:StyleID=\"s60\"", false);
  xml.WriteAttribute("ss:DefaultColumnWidth=\"250\"", false);
  for (const ColumnWidth& column : kColumnWidths) {
    const std::string attributes =
        column.span == 0
            ? platform::Format("ss:Index=\"%d\" ss:Width=\"%d\"", column.index, column.width)
            : platform::Format("ss:Index=\"%d\" ss:Span=\"%d\" ss:Width=\"%d\"", column.index, column.span,
                               column.width);
    xml.WriteEmptyElementWithAttributes("Column", attributes, true);
  }
}

void CTzl_DitXmlReportWriter::WriteRow(std::span<const std::string_view> texts) {
  // Counted before the open check, so row numbers advance the same way when no file could be
  // created.
  ++row_number_;
  if (!stream_.is_open()) return;
  // The row is as high as its tallest cell: three lines give 3 * 13.5 = 40.5 points.
  size_t lines = 1;
  for (std::string_view text : texts) {
    size_t count = 1;
    for (char c : text) count += c == '\n';
    if (count > lines) lines = count;
  }
  stream_.StartElement("Row", true);
  stream_.WriteAttribute(platform::Format("ss:Index=\"%d\"", row_number_), false);
  stream_.WriteAttribute(platform::Format("ss:Height=\"%1.1lf\"", static_cast<double>(lines) * kLineHeight), false);
  // Each row starts again in s60; a style set in one row does not carry over to the next.
  std::string_view style = "s60";
  int cell = 0;
  for (std::string_view text : texts) {
    // A mark takes no column: {"@STYLE-s61", "", "Label", "@STYLE-s62", "Value"} puts Label in
    // column 2 and Value in column 3.
    if (text.starts_with(kStyleMark)) {
      style = text.substr(kStyleMark.size());
      continue;
    }
    ++cell;
    if (text.empty()) continue;
    std::string data;
    data.reserve(text.size());
    for (char c : text) {
      if (c == '\n') {
        data += "&#10;";
      } else {
        data += c;
      }
    }
    stream_.StartElement("Cell", true);
    // The explicit index is what lets empty texts leave gaps, as a cell without one would follow
    // directly on the previous cell.
    stream_.WriteRaw(platform::Format(" ss:Index=\"%d\" ss:StyleID=\"%.*s\"", cell, static_cast<int>(style.size()),
                                      style.data()));
    stream_.WriteTextElementWithAttributes("Data", "ss:Type=\"String\"", data, false);
    stream_.EndElement(false);
  }
  stream_.EndElement(true);
}

bool CTzl_DitXmlReportWriter::Close() {
  if (closed_) return false;
  // Set before any work, so the document is ended at most once. A repeated call returns false even
  // if the first succeeded.
  closed_ = true;
  if (!stream_.is_open()) {
    std::error_code ignored;
    // The error_code overloads are used throughout because the destructor runs this code, and an
    // exception leaving it would end the program.
    std::filesystem::remove(temporary_path_, ignored);
    return false;
  }
  for (int i = 0; i < 3; ++i) stream_.EndElement(true);
  stream_.WriteLineBreak();
  std::error_code error;
  // Must succeed before the rename; otherwise an incomplete file could replace an older good
  // report.
  if (!stream_.Close()) {
    std::filesystem::remove(temporary_path_, error);
    return false;
  }
  std::filesystem::rename(temporary_path_, report_path_, error);
  if (error) {
    std::filesystem::remove(temporary_path_, error);
    return false;
  }
  return true;
}

}  // namespace twl::dit
