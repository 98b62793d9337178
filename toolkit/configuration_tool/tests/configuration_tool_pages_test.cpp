// The page templates of both configuration tools, read as the dialog layer
// reads them: every control of the block stands once on its page, inside the
// group box the tool names for it, on the page and clear of its neighbours;
// the explanatory picture and the first edition's sensor note are where the
// pages show them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/configuration_blocks/configuration_form.h"
#include "toolkit/configuration_tool/configuration_tool_pages.h"
#include "toolkit/configuration_tool/configuration_tool_pictures.h"
#include "platform/ui/dialog_template.h"

namespace twl::configuration {
namespace {

namespace ui = platform::ui;

// The page templates are checked as data, without opening a window. A page is fetched by edition
// and index from the program's resources, its controls become rectangles in template units, and
// intersections decide whether one lies inside another or overlaps it. The expected group captions
// stand in a table, while the fields a page must carry come from the edition's block layout, so a
// field added to the layout also needs a control on its page.
ui::Rect RectOf(const ui::DluRect& r) { return ui::Rect::FromSize(r.x, r.y, r.width, r.height); }

// A list's rectangle includes its drop-down part; on the page it takes a row.
ui::Rect ShownRect(const ui::ControlTemplate& c) {
  ui::Rect r = RectOf(c.rect);
  // Only the closed row counts: a list at y 20 with a height of 80 is measured from 20 to 34, so
  // controls under its drop-down part do not count as overlapping.
  if (c.kind == ui::ControlKind::kComboBox) r.bottom = r.top + 14;
  return r;
}

// The intersection equals the inner rectangle only if no part of it sticks out. A span of 10 to 20
// within 10 to 30 stays 10 to 20 and passes; 5 to 15 is cut to 10 to 15 and fails.
bool Inside(const ui::Rect& inner, const ui::Rect& outer) { return inner.Intersect(outer) == inner; }

const ui::DialogTemplate& Page(Edition edition, size_t page) {
  RegisterTemplates(edition);
  const ui::DialogTemplate* t = ui::ProgramResources().FindDialog(ToolPages(edition)[page].template_id);
  // A fatal assertion cannot be used in a function that returns a value. A missing template is
  // recorded as a failure, and the empty static one is returned so that the caller still has a
  // valid reference.
  EXPECT_NE(t, nullptr);
  static const ui::DialogTemplate kNone;
  return t ? *t : kNone;
}

// Captions keep the order of the template, so the comparison also fails when two group boxes
// change places.
std::vector<std::string> GroupCaptions(const ui::DialogTemplate& t) {
  std::vector<std::string> captions;
  for (const ui::ControlTemplate& c : t.controls) {
    if (c.kind == ui::ControlKind::kGroupBox) captions.push_back(c.text);
  }
  return captions;
}

struct PageGroups {
  Edition edition;
  size_t page;
  std::vector<std::string> captions;
};

// Captions are compared exactly, with their leading, trailing and doubled spaces. The test walks
// this table and not the list of pages, so a new page needs a row here to be covered.
const PageGroups kPageGroups[] = {
    {Edition::kQz, qz_page::kPrinterInfo, {" Manufacturing Parameters ", " System Settings ", " Firmware Information "}},
    {Edition::kQz, qz_page::kPrinterSettings, {"Customer Parameters", "Serial Communication Settings (RS232)"}},
    {Edition::kQz, qz_page::kPrintSettings, {" Speed Settings", "Print Settings"}},
    {Edition::kQz,
     qz_page::kControlSettings,
     {" Paper Load Control Settings", " Paper End Control  Settings", " Print Control Settings ",
      " Init Control Settings ", "Presenter Control Settings"}},
    {Edition::kQz, qz_page::kPaperSettings, {"Paper Settings"}},
    {Edition::kQz, qz_page::kFormSettings, {" Form Settings "}},
    {Edition::kQz, qz_page::kFontSettings, {" Default Font Settings "}},
    {Edition::kQz, qz_page::kSensorSettings, {" Paper Sensors ", " Auxiliary Sensors ", " Sensor Current Adjustment"}},
    {Edition::kQz, qz_page::kToolSettings, {"Data Inquiry ", "Printer Options"}},
    {Edition::kFirst,
     first_page::kPrinterInfo,
     {" Manufacturing Parameters ", " System Settings ", " Firmware Information "}},
    {Edition::kFirst,
     first_page::kPrinterSettings,
     {"Customer Parameters", "Serial Communication Settings (RS232)", "Font Settings"}},
    {Edition::kFirst,
     first_page::kControlSettings1,
     {" Paper Load Control Settings", " Paper End Control  Settings", " Print Control Settings "}},
    {Edition::kFirst, first_page::kControlSettings2, {" Init Control Settings ", "Presenter Control Settings"}},
    {Edition::kFirst, first_page::kPaperSettings, {" Form Settings "}},
    {Edition::kFirst,
     first_page::kPrintSettings,
     {" Speed Settings", " Quality Settings ", "Burn Time Corrections (us)"}},
    {Edition::kFirst,
     first_page::kSensorSettings,
     {" Paper Sensors ", " Auxiliary Sensors ", " Sensor Current Adjustment"}},
    {Edition::kFirst, first_page::kToolSettings, {"Data Inquiry ", "Printer Options"}},
};

TEST(ConfigurationToolPages, EveryPageHasItsGroupBoxes) {
  for (const PageGroups& expected : kPageGroups) {
    SCOPED_TRACE(ToolPages(expected.edition)[expected.page].tab_text);
    EXPECT_EQ(GroupCaptions(Page(expected.edition, expected.page)), expected.captions);
  }
}

TEST(ConfigurationToolPages, EveryControlStandsOnceInsideAGroupOnItsPage) {
  for (const Edition edition : {Edition::kQz, Edition::kFirst}) {
    const size_t page_count = ToolPages(edition).size();
    for (size_t page = 0; page < page_count; ++page) {
      const ui::DialogTemplate& t = Page(edition, page);
      SCOPED_TRACE(ToolPages(edition)[page].tab_text);
      const ui::Rect bounds = ui::Rect::FromSize(0, 0, t.width, t.height);
      std::vector<ui::Rect> groups;
      // These point into the template's own control list, which outlives them within this turn of
      // the loop.
      std::vector<const ui::ControlTemplate*> controls;
      for (const ui::ControlTemplate& c : t.controls) {
        EXPECT_TRUE(Inside(ShownRect(c), bounds)) << c.text << " " << c.id;
        if (c.kind == ui::ControlKind::kGroupBox) groups.push_back(RectOf(c.rect));
        // Group boxes have to carry the static id. One with its own id would be taken for a
        // control and reported as overlapping everything it frames.
        if (c.id != ui::kStaticId) controls.push_back(&c);
      }
      for (const ui::ControlTemplate* c : controls) {
        const ui::Rect shown = ShownRect(*c);
        // Exactly one group must hold the control: none means it lies outside or across a border,
        // and two mean that group boxes overlap or are nested around it.
        EXPECT_EQ(std::count_if(groups.begin(), groups.end(), [&](const ui::Rect& g) { return Inside(shown, g); }), 1)
            << "control " << c->id;
        // Every pair is met twice, once from each side, so one overlap is reported under both ids.
        for (const ui::ControlTemplate* other : controls) {
          if (other == c) continue;
          EXPECT_TRUE(shown.Intersect(ShownRect(*other)).empty()) << c->id << " meets " << other->id;
        }
      }
      // The block's fields of the page, each once.
      for (const ConfigurationField& field : LayoutOf(edition).fields) {
        if (field.key.page != page) continue;
        // The check goes from field to control only: a control without a field in the block, such
        // as an option of the tool itself, is allowed.
        EXPECT_EQ(std::count_if(controls.begin(), controls.end(),
                                [&](const ui::ControlTemplate* c) { return c->id == field.key.control; }),
                  1)
            << "field control " << field.key.control;
      }
    }
  }
}

TEST(ConfigurationToolPages, TheFormPictureStandsBesideTheFormSettings) {
  const struct {
    Edition edition;
    // The first edition has its form settings group on the paper page, so its picture is looked
    // for there.
    size_t page;
  } kPictures[] = {{Edition::kQz, qz_page::kFormSettings}, {Edition::kFirst, first_page::kPaperSettings}};
  for (const auto& expected : kPictures) {
    const ui::DialogTemplate& t = Page(expected.edition, expected.page);
    std::vector<ui::Rect> pictures, groups;
    for (const ui::ControlTemplate& c : t.controls) {
      if (c.kind == ui::ControlKind::kPicture && c.image_id == kFormPicture) pictures.push_back(RectOf(c.rect));
      if (c.kind == ui::ControlKind::kGroupBox) groups.push_back(RectOf(c.rect));
    }
    // This has to stop the test, as the next line reads the first picture.
    ASSERT_EQ(pictures.size(), 1u);
    for (const ui::Rect& group : groups) EXPECT_TRUE(pictures[0].Intersect(group).empty());
  }
  const auto bitmap = ui::ProgramResources().FindBitmap(kFormPicture);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->width, kFormPictureWidth);
  EXPECT_EQ(bitmap->height, kFormPictureHeight);
  EXPECT_NE(ui::ProgramResources().FindIcon(kBigIcon), nullptr);
  EXPECT_NE(ui::ProgramResources().FindIcon(kSmallIcon), nullptr);
}

TEST(ConfigurationToolPages, FirstEditionSensorPageCarriesItsNoteBelowTheLists) {
  const ui::DialogTemplate& t = Page(Edition::kFirst, first_page::kSensorSettings);
  int lists_bottom = 0;
  const ui::ControlTemplate* note = nullptr;
  for (const ui::ControlTemplate& c : t.controls) {
    // The lowest bottom edge of all group boxes is kept: boxes ending at 60, 110 and 90 give 110.
    if (c.kind == ui::ControlKind::kGroupBox) lists_bottom = std::max(lists_bottom, c.rect.y + c.rect.height);
    // The note is found by its opening words alone, so that a difference further on shows up as a
    // text mismatch and not as a missing note.
    if (c.text.starts_with("Note that sensor adjustment")) note = &c;
  }
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->text,
            "Note that sensor adjustment is only functional on printers with firmware V2.01i or higher, which are\n"
            "build in february 2015 or later and which contain this sensor current adjustemt feature!");
  // The note may begin right at the lowest group's edge, but not above it.
  EXPECT_GE(note->rect.y, lists_bottom);
  const ui::DialogTemplate& qz = Page(Edition::kQz, qz_page::kSensorSettings);
  for (const ui::ControlTemplate& c : qz.controls) EXPECT_FALSE(c.text.starts_with("Note"));
}

}  // namespace
}  // namespace twl::configuration
