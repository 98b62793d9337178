// The workbook writer: the head and closing as a golden text, the rows as
// cases, and what is left on disk when a report cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "toolkit/diagnostic_report/report_writer.h"
#include "platform/testing/scoped_machine_root.h"

namespace twl::dit {
namespace {

// A file that cannot be opened reads as an empty string, so a missing report shows up as a failed
// comparison.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The golden texts are written with LF; the file has CR LF everywhere.
std::string WithCrLf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The raw text starts right behind its opening bracket because an XML declaration must be the
// first thing in a file. It stops without a line break, since each row brings its own. The author
// and creation time repeat kProperties, so the two change together.
constexpr std::string_view kHead = R"(<?xml version="1.0" encoding="UTF-8"?>
<?mso-application progid="Excel.Sheet"?>
<Workbook
  xmlns="urn:schemas-microsoft-com:office:spreadsheet"
  xmlns:o="urn:schemas-microsoft-com:office:office"
  xmlns:x="urn:schemas-microsoft-com:office:excel"
  xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet"
  xmlns:html="http://www.w3.org/TR/REC-html40">
  <DocumentProperties xmlns="urn:schemas-microsoft-com:office:office">
    <Author>tester</Author>
    <LastAuthor>tester</LastAuthor>
    <Created>2026-03-04T05:06:07Z</Created>
    <Company>Quarnholt</Company>
    <Version>1.00</Version>
  </DocumentProperties>
  <OfficeDocumentSettings xmlns="urn:schemas-microsoft-com:office:office">
    <AllowPNG />
  </OfficeDocumentSettings>
  <ExcelWorkbook xmlns="urn:schemas-microsoft-com:office:excel">
    <WindowHeight>6795</WindowHeight>
    <WindowWidth>8460</WindowWidth>
    <WindowTopX>120</WindowTopX>
    <WindowTopY>15</WindowTopY>
    <ProtectStructure>False</ProtectStructure>
    <ProtectWindows>False</ProtectWindows>
  </ExcelWorkbook>
  <Styles>
    <Style ss:ID="Default" ss:Name="Normal">
      <Alignment ss:Vertical="Center" />
      <Borders />
      <Font ss:FontName="Arial" />
      <Interior />
      <NumberFormat />
      <Protection />
    </Style>
    <Style ss:ID="s60">
      <Alignment ss:Vertical="Center" />
      <Font ss:FontName="Arial" />
      <NumberFormat ss:Format="@" />
    </Style>
    <Style ss:ID="s61">
      <Font ss:FontName="Arial" x:Family="Swiss" ss:Bold="1" />
      <NumberFormat ss:Format="@" />
    </Style>
    <Style ss:ID="s62">
      <Font ss:FontName="Courier New" x:Family="Modern" />
      <NumberFormat ss:Format="@" />
    </Style>
    <Style ss:ID="s63">
      <Alignment ss:Horizontal="Center" ss:Vertical="Top" ss:WrapText="1" />
      <Borders>
        <Border ss:Position="Bottom" ss:LineStyle="Continuous" ss:Weight="1" />
        <Border ss:Position="Left" ss:LineStyle="Continuous" ss:Weight="1" />
        <Border ss:Position="Right" ss:LineStyle="Continuous" ss:Weight="1" />
        <Border ss:Position="Top" ss:LineStyle="Continuous" ss:Weight="1" /></Borders>
      <Font ss:FontName="Arial" x:Family="Swiss" ss:Bold="1" />
      <NumberFormat ss:Format="@" />
    </Style>
    <Style ss:ID="s64">
      <Alignment ss:Horizontal="Center" ss:Vertical="Top"  ss:WrapText="1" />
      <Borders>
        <Border ss:Position="Bottom" ss:LineStyle="Continuous" ss:Weight="1" />
        <Border ss:Position="Left" ss:LineStyle="Continuous" ss:Weight="1" />
        <Border ss:Position="Right" ss:LineStyle="Continuous" ss:Weight="1" />
        <Border ss:Position="Top" ss:LineStyle="Continuous" ss:Weight="1" /></Borders>
      <Font ss:FontName="Courier New" x:Family="Modern" />
      <NumberFormat ss:Format="@" />
    </Style>
  </Styles>
  <Worksheet ss:Name="Sheet1">
    <Table ss:ExpandedColumnCount="100" ss:ExpandedRowCount="250" x:FullColumns="1" x:FullRows="1" ss:StyleID="s60" ss:DefaultColumnWidth="250">
      <Column ss:Index="1" ss:Width="130" />
      <Column ss:Index="2" ss:Width="500" />
      <Column ss:Index="3" ss:Span="24" ss:Width="280" />)";

// Opens with a line break because neither the head nor a row ends with one.
constexpr std::string_view kClosing = R"(
    </Table>
  </Worksheet>
</Workbook>
)";

const ReportProperties kProperties = {"tester", "2026-03-04T05:06:07Z"};

class ReportWriterTest : public ::testing::Test {
 protected:
  std::string Write(std::initializer_list<std::initializer_list<std::string_view>> rows) {
    {
      // The inner block destroys the writer before the file is read back, so the text compared is
      // what stays on disk.
      CTzl_DitXmlReportWriter writer(path_, kProperties);
      // The checks here are EXPECT and not ASSERT, because ASSERT returns without a value and so
      // works in void functions only.
      EXPECT_TRUE(writer.ok());
      for (const auto& row : rows) writer.WriteRow(row);
      EXPECT_TRUE(writer.Close());
    }
    return ReadFile(path_);
  }
  // What the rows add between the head and the closing, with LF line breaks.
  std::string RowsOf(std::initializer_list<std::initializer_list<std::string_view>> rows) {
    const std::string file = Write(rows);
    const std::string head = WithCrLf(kHead);
    const std::string closing = WithCrLf(kClosing);
    EXPECT_TRUE(file.starts_with(head));
    EXPECT_TRUE(file.ends_with(closing));
    // A failed EXPECT does not stop the helper, so a file too short for both parts gets this far;
    // without this return the unsigned subtraction below would wrap to a huge length.
    if (file.size() < head.size() + closing.size()) return {};
    std::string middle = file.substr(head.size(), file.size() - head.size() - closing.size());
    std::string out;
    for (char c : middle) {
      // Dropping each CR lets the expected rows be written with LF, but hides a missing one;
      // EveryLineBreakIsCrLf looks for that.
      if (c != '\r') out += c;
    }
    return out;
  }

  // The folder has to exist first: with a missing one the writer is not ok, as the test of the
  // report that cannot be created shows.
  void SetUp() override { std::filesystem::create_directories(folder_); }

  // Members are initialized in the order they are declared, and each path is built from the member
  // above it, so this order has to stay.
  platform::testing::ScopedMachineRoot root_;
  std::filesystem::path folder_ = root_.path() / "reports";
  std::filesystem::path path_ = folder_ / "report.xml";
};

TEST_F(ReportWriterTest, WriterWithoutRowsWritesTheHeadAndClosesEveryElement) {
  EXPECT_EQ(Write({}), WithCrLf(std::string(kHead) + std::string(kClosing)));
}

TEST_F(ReportWriterTest, RowsAsCases) {
  struct Case {
    const char* name;
    std::initializer_list<std::string_view> row;
    std::string_view expected;
  };
  // In the first case the marks take no column: A goes to column 1 in s61, the second mark
  // switches to s62, the empty text uses up column 2 without a cell, and B lands in column 3. In
  // the second, one line break gives two lines, so the height is 2 x 13.5 = 27.0, and the cell
  // without a mark gets s60, the table's own style.
  const Case cases[] = {
      {"style marks and an empty text skip a column",
       {"@STYLE-s61", "A", "@STYLE-s62", "", "B"},
       "\n      <Row ss:Index=\"1\" ss:Height=\"13.5\">"
       "\n        <Cell ss:Index=\"1\" ss:StyleID=\"s61\"><Data ss:Type=\"String\">A</Data></Cell>"
       "\n        <Cell ss:Index=\"3\" ss:StyleID=\"s62\"><Data ss:Type=\"String\">B</Data></Cell>"
       "\n      </Row>"},
      {"two lines make the row twice as high",
       {"X\nY"},
       "\n      <Row ss:Index=\"1\" ss:Height=\"27.0\">"
       "\n        <Cell ss:Index=\"1\" ss:StyleID=\"s60\"><Data ss:Type=\"String\">X&#10;Y</Data></Cell>"
       "\n      </Row>"},
      {"only style marks make an empty row", {"@STYLE-s61", "@STYLE-s62"},
       "\n      <Row ss:Index=\"1\" ss:Height=\"13.5\">\n      </Row>"},
      {"no text makes an empty row", {}, "\n      <Row ss:Index=\"1\" ss:Height=\"13.5\">\n      </Row>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case writes a new workbook over the last one, which is why every expected row has index
    // 1.
    EXPECT_EQ(RowsOf({c.row}), c.expected);
  }
}

TEST_F(ReportWriterTest, RowsAreNumberedFromOne) {
  // The first and third rows have no cells but still use up a number, so the row with text is
  // number 2.
  const std::string rows = RowsOf({{}, {"a"}, {}});
  EXPECT_NE(rows.find("<Row ss:Index=\"1\""), std::string::npos);
  EXPECT_NE(rows.find("<Row ss:Index=\"2\""), std::string::npos);
  EXPECT_NE(rows.find("<Row ss:Index=\"3\""), std::string::npos);
}

TEST_F(ReportWriterTest, EveryLineBreakIsCrLf) {
  const std::string file = Write({{"line one\nline two"}, {"x"}});
  for (size_t i = 0; i < file.size(); ++i) {
    if (file[i] == '\n') {
      // The test for i > 0 comes first so that an LF at the very start fails instead of reading
      // before the text.
      ASSERT_TRUE(i > 0 && file[i - 1] == '\r') << "at " << i;
    }
  }
  EXPECT_NE(file.find("line one&#10;line two"), std::string::npos);
}

TEST_F(ReportWriterTest, ReportThatCannotBeCreatedLeavesNothingAndSaysSo) {
  const std::filesystem::path bad = folder_ / "no such folder" / "report.xml";
  CTzl_DitXmlReportWriter writer(bad, kProperties);
  EXPECT_FALSE(writer.ok());
  writer.WriteRow({"a"});
  // The row is counted although there is no file to put it in; the caller can go on writing rows
  // and learn of the failure from Close.
  EXPECT_EQ(writer.row_number(), 1);
  EXPECT_FALSE(writer.Close());
  EXPECT_FALSE(std::filesystem::exists(bad));
}

TEST_F(ReportWriterTest, UnfinishedReportStaysOutOfTheChosenNameAndAnOldReportStays) {
  {
    std::ofstream old(path_, std::ios::binary);
    old << "old report";
  }
  {
    CTzl_DitXmlReportWriter writer(path_, kProperties);
    writer.WriteRow({"new"});
    EXPECT_EQ(ReadFile(path_), "old report");  // nothing replaced before the workbook is complete
    EXPECT_TRUE(writer.Close());
  }
  EXPECT_NE(ReadFile(path_).find("<Data ss:Type=\"String\">new</Data>"), std::string::npos);
  // A default-made directory iterator is the end position. One entry means that only the finished
  // report is left, with no working file beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1);
}

TEST(XmlTextTest, MarkupControlBytesAndCodePageBytesBecomeXmlText) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  // Control bytes turn into a question mark, while the high bytes here are read as in
  // Windows-1252, where 0x80 is the euro sign, U+20AC. The literal is split after the byte B0
  // because the C that follows is a hex digit and would be taken into the escape. The line break
  // passes unchanged, so XmlText is not what makes the character reference seen in cells.
  const Case cases[] = {
      {"plain 123", "plain 123"},
      {"a<b&c>d\"e'f", "a&lt;b&amp;c&gt;d&quot;e&apos;f"},
      {"bell\x07 del\x7F nul", "bell? del? nul"},
      {"24 \xB0" "C \xB5s \x80", "24 &#x00B0;C &#x00B5;s &#x20AC;"},
      {"two\nlines", "two\nlines"},
  };
  for (const Case& c : cases) EXPECT_EQ(XmlText(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace twl::dit
