// The document object: loading, walking, changing and saving, the way the
// settings files use it.
#include "platform/xml/xml_document.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace platform::xml {
namespace {

namespace fs = std::filesystem;

// Gives each test a folder of its own, named after the process id and the running test, so tests
// run side by side in separate processes never meet in the same files.
class XmlFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("xml_test_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids come round again, so a folder left behind by an earlier run that was killed is
    // cleared first.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    // Entries cannot be deleted from a folder its owner may not write to, so the owner's rights
    // are put back before the removal, whatever the test did to them.
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(folder_);
  }
  static std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static void WriteFile(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  fs::path folder_;
};

TEST_F(XmlFile, BuildsSavesAndLoadsBackATreeWithTextThatNeedsEscaping) {
  Document doc;
  // The blanks before "?>" and inside the end tag are legal XML. They are not part of the tree, so
  // the saved text below has neither.
  ASSERT_TRUE(doc.LoadXml("<?xml version=\"1.0\" ?><Configuration Application=\"A\"></Configuration >"));
  Node root = doc.SelectSingleNode("//Configuration");
  ASSERT_TRUE(root);
  Node speed = root.AppendElement("Print_Speed");
  ASSERT_TRUE(speed.SetText("a&b <c> \"d\" 'e' \xC2\xB0"));
  // Saving adds no indentation, so the line break and three blanks expected in the file have to be
  // put in as a text node.
  root.InsertTextBefore(speed, "\n   ");
  root.AppendText("\n");

  const fs::path file = folder_ / "settings.xml";
  ASSERT_TRUE(doc.Save(file));
  // In text only the ampersand and the angle brackets are escaped; quotes and the UTF-8 degree
  // sign pass unchanged. The line breaks after the declaration and after the root come from
  // saving, one for each top-level node.
  EXPECT_EQ(ReadFile(file),
            "<?xml version=\"1.0\"?>\n<Configuration Application=\"A\">\n   <Print_Speed>a&amp;b &lt;c&gt; \"d\" 'e' "
            "\xC2\xB0</Print_Speed>\n</Configuration>\n");

  Document again;
  ASSERT_TRUE(again.Load(file));
  Node loaded = again.DocumentElement();
  EXPECT_EQ(loaded.Name(), "Configuration");
  EXPECT_EQ(loaded.Attribute("Application"), std::optional<std::string>("A"));
  EXPECT_EQ(loaded.Attribute("Other"), std::nullopt);
  // The indentation is gone after loading: only the element is left.
  ASSERT_EQ(loaded.Children().size(), 1u);
  EXPECT_EQ(loaded.FirstChild().Name(), "Print_Speed");
  EXPECT_EQ(loaded.FirstChild().Text(), "a&b <c> \"d\" 'e' \xC2\xB0");
}

TEST(XmlDocument, ChangesAndQueries) {
  Document doc;
  ASSERT_TRUE(doc.LoadXml("<r><a>one<b>two</b></a><c/><a>three</a></r>"));
  Node root = doc.DocumentElement();
  // Text joins the text of all descendants in document order: "one" from the element itself, then
  // "two" from the nested b.
  EXPECT_EQ(root.FirstChild().Text(), "onetwo");
  EXPECT_EQ(doc.SelectSingleNode("//b").Text(), "two");
  EXPECT_EQ(doc.SelectSingleNode("/r/a").Text(), "onetwo");
  EXPECT_FALSE(doc.SelectSingleNode("/r/x"));
  // A path must start with a slash, and each step is a plain name: the brackets of "a[2]" fail the
  // name check, so there are no predicates.
  EXPECT_FALSE(doc.SelectSingleNode("r"));
  EXPECT_FALSE(doc.SelectSingleNode("//a[2]"));

  Node a = root.FirstChild();
  a.SetText("replaced");
  // Both former children, the text "one" and the element b, have given way to a single text node.
  EXPECT_EQ(a.Children().size(), 1u);
  EXPECT_EQ(a.Text(), "replaced");
  a.SetText("");
  // Empty text removes the children and adds no node, not even an empty one.
  EXPECT_TRUE(a.Children().empty());

  // Names that would make the file unreadable are refused.
  EXPECT_FALSE(root.AppendElement("Print Speed"));
  EXPECT_FALSE(root.AppendElement("1st"));
  EXPECT_FALSE(root.AppendElement(""));
  EXPECT_FALSE(root.AppendElement("a<b"));
  EXPECT_TRUE(root.AppendElement("_ok-1.x"));

  Node other;
  ASSERT_TRUE(doc.LoadXml("<x><y/></x>"));
  EXPECT_FALSE(doc.DocumentElement().RemoveChild(a.Parent()));  // a node of no document of ours now
  Node y = doc.DocumentElement().FirstChild();
  EXPECT_TRUE(doc.DocumentElement().RemoveChild(y));
  EXPECT_FALSE(doc.DocumentElement().FirstChild());
  // A Node that was never assigned is null: changes report failure and readers give empty results.
  EXPECT_FALSE(other.SetText("x"));
  EXPECT_EQ(other.Name(), "");
}

TEST_F(XmlFile, WhatIsNotAWellFormedDocumentDoesNotLoad) {
  Document doc;
  EXPECT_FALSE(doc.Load(folder_ / "missing.xml"));
  WriteFile(folder_ / "broken.xml", "<Configuration Application=\"A\"><Open>");
  EXPECT_FALSE(doc.Load(folder_ / "broken.xml"));
  // The parser had already built the unclosed elements when it failed; the load must drop them
  // rather than hand out half a tree.
  EXPECT_FALSE(doc.DocumentElement());
  WriteFile(folder_ / "empty.xml", "");
  EXPECT_FALSE(doc.Load(folder_ / "empty.xml"));
  EXPECT_FALSE(doc.Load(folder_));  // a folder
  EXPECT_FALSE(doc.LoadXml("just text"));
}

// A document as deep as its file is long: every walk, change and save runs
// without exhausting the stack.
TEST_F(XmlFile, DeeplyNestedDocumentsAreWalkedChangedAndSaved) {
  // The nesting tags alone take 200000 * 7 = 1.4 million bytes, which must stay within the size
  // limit Load puts on a file.
  constexpr int kDepth = 200000;
  std::string text = "<Root>";
  for (int i = 0; i < kDepth; ++i) text += "<a>";
  // The "y" follows Bottom at the deepest level, so reading "xy" below proves that the walk goes
  // on after leaving an element.
  text += "<Bottom>x</Bottom>y";
  for (int i = 0; i < kDepth; ++i) text += "</a>";
  text += "</Root>";
  const fs::path file = folder_ / "deep.xml";
  WriteFile(file, text);
  Document doc;
  ASSERT_TRUE(doc.Load(file));
  EXPECT_EQ(doc.SelectSingleNode("//Bottom").Text(), "x");
  EXPECT_FALSE(doc.SelectSingleNode("//Missing"));
  EXPECT_EQ(doc.DocumentElement().Text(), "xy");
  ASSERT_TRUE(doc.Save(file));
  ASSERT_TRUE(doc.Load(file));
  Node root = doc.DocumentElement();
  root.RemoveAllChildren();
  EXPECT_FALSE(root.FirstChild());
  // The step before emptied the tree, so the deep file is loaded again to make SetText clear a
  // full one.
  ASSERT_TRUE(doc.Load(file));
  root = doc.DocumentElement();
  EXPECT_TRUE(root.SetText("z"));
  EXPECT_EQ(doc.ToString(), "<Root>z</Root>\n");
}

TEST_F(XmlFile, AFailedSaveLeavesTheOldFile) {
  const fs::path file = folder_ / "settings.xml";
  WriteFile(file, "old");
  Document doc;
  ASSERT_TRUE(doc.LoadXml("<r/>"));
  // The temporary file belongs in the target's folder, so a missing folder fails before anything
  // is written.
  EXPECT_FALSE(doc.Save(folder_ / "no-such-folder" / "settings.xml"));
  if (::geteuid() != 0) {  // root writes into a read-only folder all the same
    fs::permissions(folder_, fs::perms::owner_write, fs::perm_options::remove);
    // The old file itself is still writable here; the save fails because no temporary file can be
    // created beside it.
    EXPECT_FALSE(doc.Save(file));
    fs::permissions(folder_, fs::perms::owner_write, fs::perm_options::add);
  }
  EXPECT_EQ(ReadFile(file), "old");
  ASSERT_TRUE(doc.Save(file));
  EXPECT_EQ(ReadFile(file), "<r/>\n");
  // Nothing but the file is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace platform::xml
