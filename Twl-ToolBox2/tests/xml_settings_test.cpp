// The XML settings file through the library's exports: the file it writes,
// reading values back, and files that are not the program's own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Twl-ToolBox2/twl_tb2_xml.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a folder of its own, named after the process id and the test name, so that test
// processes running side by side do not share a settings file. A test starts with no file at
// `path_` and puts one there through a Session or WriteFileText.
class XmlSettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("tb2_xml_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by an aborted run under the same process id would bring in old files and upset
    // the tests that count directory entries.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    path_ = (folder_ / "settings.xml").string();
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Reads in binary, so the comparisons see the exact bytes and line ends on disk. A file that
  // cannot be opened gives an empty string, not a failure.
  std::string FileText() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the library opens it. Earlier content is replaced.
  void WriteFileText(const std::string& text) const { std::ofstream(path_, std::ios::binary) << text; }

  // Opens, lets `body` act, closes.
  template <typename F>
  void Session(const char* application, F body) {
    CTwl_Tb2XmlSettings* doc = Twl_Tb2_XmlOpenFile(application, path_.c_str());
    // A failed assertion returns from Session only: the body is skipped and the test goes on. An
    // assertion that fails inside `body` likewise leaves just the lambda, so the document is still
    // closed.
    ASSERT_NE(doc, nullptr);
    body(doc);
    Twl_Tb2_XmlCloseFile(doc);
  }

  fs::path folder_;
  std::string path_;
};

TEST_F(XmlSettingsFile, ANewFileHoldsOneIndentedElementPerSetting) {
  // The blank in the key cannot stand in an XML element name; it is stored as an underscore,
  // giving Print_Speed.
  Session("A", [](CTwl_Tb2XmlSettings* doc) { Twl_Tb2_XmlSettingWriteDword(doc, "Print Speed", 130); });
  EXPECT_EQ(FileText(),
            "<?xml version=\"1.0\"?>\n<Configuration Application=\"A\">\n   <Print_Speed>130</Print_Speed>\n"
            "</Configuration>\n");
  // Saved again and again, the indentation does not pile up.
  Session("A", [](CTwl_Tb2XmlSettings* doc) { Twl_Tb2_XmlSettingWriteInt(doc, "Offset", -5); });
  // Opens and closes without a write: the text must come out the same after one more load.
  Session("A", [](CTwl_Tb2XmlSettings*) {});
  EXPECT_EQ(FileText(),
            "<?xml version=\"1.0\"?>\n<Configuration Application=\"A\">\n   <Print_Speed>130</Print_Speed>\n"
            "   <Offset>-5</Offset>\n</Configuration>\n");
}

TEST_F(XmlSettingsFile, EveryKindOfValueReadsBackAsWritten) {
  // A zero byte would end a C string, and 0x7F and 0x80 lie on either side of the sign bit. The
  // five bytes become ten hexadecimal digits on disk.
  const uint8_t data[] = {0x00, 0x7F, 0x80, 0xFF, 0x1B};
  // Mixes what the storage form has to escape: line feed, tab, the XML special characters, two
  // bytes above 0x7F, and backslashes standing before t, n, s and another backslash.
  const std::string text = "line 1\nline 2\t& <tag> \"q\" 'a' \xB0\xB5 C:\\temp\\new \\\\server\\share";
  Session("A", [&](CTwl_Tb2XmlSettings* doc) {
    Twl_Tb2_XmlSettingWriteBoolean(doc, "Cut", true);
    Twl_Tb2_XmlSettingWriteByte(doc, "Density", 200);
    Twl_Tb2_XmlSettingWriteDword(doc, "Big", 0xFFFFFFFFu);
    Twl_Tb2_XmlSettingWriteInt(doc, "Small", INT32_MIN);
    Twl_Tb2_XmlSettingWriteData(doc, "Block", data, sizeof data);
    Twl_Tb2_XmlSettingWriteString(doc, "Text", text.c_str());
  });
  // A second session makes the values come from the file rather than from the document that was
  // written to.
  Session("A", [&](CTwl_Tb2XmlSettings* doc) {
    EXPECT_TRUE(Twl_Tb2_XmlSettingReadBoolean(doc, "Cut", false));
    EXPECT_EQ(Twl_Tb2_XmlSettingReadByte(doc, "Density", 1), 200);
    EXPECT_EQ(Twl_Tb2_XmlSettingReadDword(doc, "Big", 1), 0xFFFFFFFFu);
    EXPECT_EQ(Twl_Tb2_XmlSettingReadInt(doc, "Small", 1), INT32_MIN);
    uint8_t read[5] = {};
    EXPECT_EQ(Twl_Tb2_XmlSettingReadData(doc, "Block", false, read, sizeof read), 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(read), 5), std::string(reinterpret_cast<const char*>(data), 5));
    // With no buffer, the call only reports the size needed, which includes the terminating zero.
    const uint32_t needed = Twl_Tb2_XmlSettingReadString(doc, "Text", "", nullptr, 0);
    ASSERT_EQ(needed, text.size() + 1);
    std::string back(needed, '?');
    EXPECT_EQ(Twl_Tb2_XmlSettingReadString(doc, "Text", "", back.data(), needed), needed);
    // `back` also holds the terminator, so it is compared as a C string; comparing the whole
    // object would differ by that one character.
    EXPECT_EQ(back.c_str(), text);
  });
  // On disk: the line feed as a backslash and n, the ampersand escaped twice,
  // code page 1252 characters as UTF-8.
  const std::string disk = FileText();
  // The ampersand becomes &amp; and then &amp;amp;. Backslashes before t and n are doubled, as
  // they would otherwise read as a tab or line feed; the pair before "server" becomes three, and
  // the one before "share" stays single. Byte 0xB0 is stored as C2 B0.
  EXPECT_NE(disk.find("<Text>line 1\\nline 2\\t&amp;amp; &amp;lt;tag&amp;gt; &amp;quot;q&amp;quot; "
                      "&amp;apos;a&amp;apos; \xC2\xB0\xC2\xB5 C:\\\\temp\\\\new \\\\\\server\\share</Text>"),
            std::string::npos)
      << disk;
  EXPECT_NE(disk.find("<Block>007F80FF1B</Block>"), std::string::npos);
  EXPECT_NE(disk.find("<Cut>true</Cut>"), std::string::npos);
}

TEST_F(XmlSettingsFile, ElementTextsAreReadByTheirRules) {
  WriteFileText(
      "<?xml version=\"1.0\"?><Configuration Application=\"A\"><B1>300</B1><B2>0x1F</B2><B3>abc</B3>"
      "<T1>TRUE</T1><T2>yes</T2><D6>ABCDEF</D6><Older>C:\\data\\x \\\\server\\share</Older></Configuration>");
  Session("A", [](CTwl_Tb2XmlSettings* doc) {
    // Only the low eight bits are kept: 300 - 256 = 44.
    EXPECT_EQ(Twl_Tb2_XmlSettingReadByte(doc, "B1", 9), 44);
    EXPECT_EQ(Twl_Tb2_XmlSettingReadByte(doc, "B2", 9), 31);
    // The default stands in for an absent element only; text without a number reads as 0, not as
    // 9.
    EXPECT_EQ(Twl_Tb2_XmlSettingReadByte(doc, "B3", 9), 0);
    EXPECT_EQ(Twl_Tb2_XmlSettingReadByte(doc, "Absent", 9), 9);
    EXPECT_TRUE(Twl_Tb2_XmlSettingReadBoolean(doc, "T1", false));
    // An element that is present decides by its text: "yes" is not true, so the result is false
    // although the default is true.
    EXPECT_FALSE(Twl_Tb2_XmlSettingReadBoolean(doc, "T2", true));
    EXPECT_TRUE(Twl_Tb2_XmlSettingReadBoolean(doc, "Absent", true));

    uint8_t buffer[4] = {1, 2, 3, 4};
    // D6 holds three bytes and four are asked for. A wrong length is treated like an absent
    // element: the result is 0 with the flag false, and the requested size, 4, with the flag true.
    EXPECT_EQ(Twl_Tb2_XmlSettingReadData(doc, "D6", false, buffer, 4), 0);
    EXPECT_EQ(Twl_Tb2_XmlSettingReadData(doc, "D6", true, buffer, 4), 4);
    EXPECT_EQ(Twl_Tb2_XmlSettingReadData(doc, "Absent", true, buffer, 4), 4);
    EXPECT_EQ(Twl_Tb2_XmlSettingReadData(doc, "Absent", false, buffer, 4), 0);
    // The buffer keeps its first and last bytes after all four calls, so a caller can fill it with
    // its default beforehand and pass true.
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[3], 4);
    EXPECT_EQ(Twl_Tb2_XmlSettingReadData(doc, "D6", false, nullptr, 3), 0);
    uint8_t three[3] = {};
    // The length matches exactly, so the digits AB CD EF are delivered as three bytes.
    EXPECT_EQ(Twl_Tb2_XmlSettingReadData(doc, "D6", false, three, 3), 3);
    EXPECT_EQ(three[0], 0xAB);
    EXPECT_EQ(three[2], 0xEF);

    // A path an older version stored as it was keeps its backslashes.
    char text[64];
    Twl_Tb2_XmlSettingReadString(doc, "Older", "", text, sizeof text);
    EXPECT_STREQ(text, "C:\\data\\x \\\\server\\share");
    // The default passes through the same reading.
    Twl_Tb2_XmlSettingReadString(doc, "Absent", "a\\nb", text, sizeof text);
    EXPECT_STREQ(text, "a\nb");
    // A null default counts as an empty text, whose needed size is 1 for the terminator.
    EXPECT_EQ(Twl_Tb2_XmlSettingReadString(doc, "Absent", nullptr, text, sizeof text), 1u);
    EXPECT_STREQ(text, "");
  });
}

TEST_F(XmlSettingsFile, EveryByteOfTheCodePageSurvivesASaveAndALoad) {
  std::string all;
  // Starts at 1 because a zero would end the string. The counter is an int, since an eight-bit one
  // would wrap before reaching 256 and never end the loop.
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  Session("A", [&](CTwl_Tb2XmlSettings* doc) { Twl_Tb2_XmlSettingWriteString(doc, "All", all.c_str()); });
  Session("A", [&](CTwl_Tb2XmlSettings* doc) {
    // The first call sizes the string, terminator included, and the second fills it.
    std::string back(Twl_Tb2_XmlSettingReadString(doc, "All", "", nullptr, 0), '\0');
    Twl_Tb2_XmlSettingReadString(doc, "All", "", back.data(), static_cast<uint32_t>(back.size()));
    EXPECT_EQ(back.c_str(), all);
    // The file stayed the program's: a later write is saved.
    Twl_Tb2_XmlSettingWriteByte(doc, "Later", 5);
  });
  EXPECT_NE(FileText().find("<Later>5</Later>"), std::string::npos);
}

TEST_F(XmlSettingsFile, AStringNeverRunsPastItsField) {
  Session("A", [](CTwl_Tb2XmlSettings* doc) {
    Twl_Tb2_XmlSettingWriteString(doc, "Name", "0123456789");
    char field[8];
    std::memset(field, 'X', sizeof field);
    char guard[4] = {'G', 'G', 'G', 'G'};
    // The field is announced as 5 bytes although it has 8. The result is the size the whole value
    // needs, 10 + 1 = 11, so a caller can detect a cut text by comparing it with the size passed.
    EXPECT_EQ(Twl_Tb2_XmlSettingReadString(doc, "Name", "", field, 5), 11u);
    // Both strings are built with an explicit length so that the terminator takes part: four
    // characters and a zero fill the five bytes.
    EXPECT_EQ(std::string(field, 5), std::string("0123\0", 5));
    EXPECT_EQ(field[5], 'X');
    EXPECT_EQ(guard[0], 'G');
  });
}

TEST_F(XmlSettingsFile, TwoWritesOfOneKeyLeaveOneElementAndClearingLeavesNone) {
  Session("A", [](CTwl_Tb2XmlSettings* doc) {
    Twl_Tb2_XmlSettingWriteString(doc, "Port Name", "COM1");
    Twl_Tb2_XmlSettingWriteString(doc, "Port Name", "USB001");
    char text[16];
    Twl_Tb2_XmlSettingReadString(doc, "Port Name", "", text, sizeof text);
    EXPECT_STREQ(text, "USB001");
  });
  const std::string once = FileText();
  // First and last position agree when there is one element, but also when there is none; the next
  // check rules that out.
  EXPECT_EQ(once.find("<Port_Name>"), once.rfind("<Port_Name>"));
  EXPECT_NE(once.find("<Port_Name>USB001</Port_Name>"), std::string::npos);
  EXPECT_EQ(once.find("COM1"), std::string::npos);

  Session("A", [](CTwl_Tb2XmlSettings* doc) {
    Twl_Tb2_XmlClearSettings(doc);
    EXPECT_EQ(Twl_Tb2_XmlSettingReadInt(doc, "Port Name", 7), 7);
  });
  // With its last child gone, the root is written as a single self-closing tag and keeps its
  // application name.
  EXPECT_EQ(FileText(), "<?xml version=\"1.0\"?>\n<Configuration Application=\"A\"/>\n");
}

// Wraps `inside` in `depth` elements of the same name, without white space. Each level takes the
// name twice plus five characters of brackets and slash: for "Level", 15 bytes, so 200000 levels
// make 3000000.
std::string Nested(const char* name, int depth, const std::string& inside = "") {
  std::string text;
  text.reserve(static_cast<size_t>(depth) * (2 * std::strlen(name) + 5) + inside.size());
  for (int i = 0; i < depth; ++i) text += std::string("<") + name + ">";
  text += inside;
  for (int i = 0; i < depth; ++i) text += std::string("</") + name + ">";
  return text;
}

// Whatever stands where the program keeps its settings, the program neither
// crashes nor loses it: a file that is not its own settings is moved aside
// under a name that tells what it is, and the program's settings are written
// in its place; only its own settings are read.
TEST_F(XmlSettingsFile, FilesThatAreNotTheProgramsSettingsAreSetAsideAndReplaced) {
  const std::string a_file =
      "<?xml version=\"1.0\"?>\n<Configuration Application=\"A\">\n   <Print_Speed>130</Print_Speed>\n"
      "</Configuration>\n";
  // Deep enough that code calling itself once per level would be likely to exhaust the stack.
  const std::string deep = Nested("Level", 200000);
  const struct {
    const char* name;
    std::string content;
    const char* application;
    const char* set_aside;  // suffix of the name it is moved to; nullptr: read as the program's own
  } cases[] = {
      {"another application's settings", a_file, "B", ".foreign"},
      {"an application name of another case", a_file, "a", ".foreign"},
      {"another root element", "<?xml version=\"1.0\"?><Other Application=\"A\"/>", "A", ".foreign"},
      {"no application attribute", "<?xml version=\"1.0\"?><Configuration/>", "A", ".foreign"},
      {"200 000 nested elements", deep, "A", ".foreign"},
      {"not XML at all", "not xml at all", "A", ".damaged"},
      {"cut short", "<Configuration Application=\"A\"><Open>", "A", ".damaged"},
      {"UTF-16 with a byte order mark", std::string("\xFF\xFE<\0C\0", 6), "A", ".damaged"},
      {"its own settings, 200 000 levels deep inside",
       "<Configuration Application=\"A\"><Print_Speed>130</Print_Speed>" + Nested("Deep", 200000) +
           "</Configuration>",
       "A", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts in an empty folder; otherwise files set aside by an earlier case would take
    // the expected name or spoil the count.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    WriteFileText(c.content);
    Session(c.application, [&](CTwl_Tb2XmlSettings* doc) {
      // The default 5 shows that nothing was read from a foreign or damaged file, even where it
      // holds a Print_Speed of 130.
      EXPECT_EQ(Twl_Tb2_XmlSettingReadDword(doc, "Print Speed", 5), c.set_aside ? 5u : 130u);
      Twl_Tb2_XmlSettingWriteDword(doc, "Later", 7);
    });
    // Opening once more shows that the replacement is accepted as the program's own.
    Session(c.application, [&](CTwl_Tb2XmlSettings* doc) {
      EXPECT_EQ(Twl_Tb2_XmlSettingReadDword(doc, "Later", 5), 7u);
    });
    if (c.set_aside == nullptr) {
      // One entry means that nothing was set aside.
      EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
      continue;
    }
    std::ifstream aside(path_ + c.set_aside, std::ios::binary);
    std::stringstream kept;
    kept << aside.rdbuf();
    // Compared as a truth value so that a failure does not print megabytes of nested elements.
    EXPECT_TRUE(kept.str() == c.content) << "the file set aside differs";
  }
}

TEST_F(XmlSettingsFile, ASetAsideFileNeverReplacesAnEarlierOne) {
  // Occupies the first name, so the library has to go on to ".damaged-2".
  std::ofstream(path_ + ".damaged") << "first";
  WriteFileText("second");
  Session("A", [](CTwl_Tb2XmlSettings* doc) { Twl_Tb2_XmlSettingWriteByte(doc, "K", 1); });
  std::ifstream first(path_ + ".damaged"), second(path_ + ".damaged-2");
  std::stringstream a, b;
  a << first.rdbuf();
  b << second.rdbuf();
  EXPECT_EQ(a.str(), "first");
  EXPECT_EQ(b.str(), "second");
  EXPECT_NE(FileText().find("<K>1</K>"), std::string::npos);
}

// An empty file was nobody's: it becomes the settings file. What cannot be
// read at all (here a FIFO, which must not block the program) is left alone.
TEST_F(XmlSettingsFile, EmptyFilesAreTakenAndUnreadableOnesLeftAlone) {
  WriteFileText("");
  Session("A", [](CTwl_Tb2XmlSettings* doc) { Twl_Tb2_XmlSettingWriteByte(doc, "K", 1); });
  EXPECT_NE(FileText().find("<K>1</K>"), std::string::npos);

  fs::remove(path_);
  // The name must be free for the FIFO, hence the removal before. Without it the remaining checks
  // mean nothing, so a failure ends the test.
  ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
  // Opening still yields a document, as Session requires; the write simply does not reach the
  // disk.
  Session("A", [](CTwl_Tb2XmlSettings* doc) { Twl_Tb2_XmlSettingWriteByte(doc, "K", 1); });
  EXPECT_TRUE(fs::is_fifo(path_));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(XmlSettingsFile, NullDocumentsKeysAndUnusableNamesChangeNothing) {
  EXPECT_EQ(Twl_Tb2_XmlOpenFile(nullptr, path_.c_str()), nullptr);
  EXPECT_EQ(Twl_Tb2_XmlOpenFile("A", nullptr), nullptr);
  Twl_Tb2_XmlCloseFile(nullptr);
  Twl_Tb2_XmlClearSettings(nullptr);
  Twl_Tb2_XmlSettingWriteDword(nullptr, "K", 1);
  EXPECT_EQ(Twl_Tb2_XmlSettingReadDword(nullptr, "K", 3), 3u);
  EXPECT_EQ(Twl_Tb2_XmlSettingReadInt(nullptr, "K", -3), -3);
  EXPECT_FALSE(Twl_Tb2_XmlSettingReadBoolean(nullptr, "K", false));
  char text[8];
  // Without a document the default is still delivered, and its size is counted with the
  // terminator: 3 + 1 = 4.
  EXPECT_EQ(Twl_Tb2_XmlSettingReadString(nullptr, "K", "def", text, sizeof text), 4u);
  EXPECT_STREQ(text, "def");
  Session("A", [](CTwl_Tb2XmlSettings* doc) {
    Twl_Tb2_XmlSettingWriteDword(doc, nullptr, 1);
    // An XML name cannot begin with a digit, so replacing the blanks does not help; the write is
    // dropped, and the later one to "Good" still works.
    Twl_Tb2_XmlSettingWriteDword(doc, "1 not a name", 1);
    Twl_Tb2_XmlSettingWriteDword(doc, "a<b", 1);
    Twl_Tb2_XmlSettingWriteDword(doc, "Good", 2);
  });
  EXPECT_EQ(FileText(), "<?xml version=\"1.0\"?>\n<Configuration Application=\"A\">\n   <Good>2</Good>\n</Configuration>\n");
}

}  // namespace
