/*
 * Checks the adding, listing and deleting of paper forms. The forms belong to the spooler and not
 * to a printer, so what one handle adds or deletes shows through every other, including a handle
 * to the server itself. Helpers build a form whose printable area is the whole sheet, and copy the
 * enumerated forms into values that own their strings. The second test tries a table of bad forms
 * and then confirms that none of them was stored.
 */
#include "platform/spooler/forms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/last_error.h"
#include "platform/spooler/errors.h"
#include "platform/spooler/tests/spooler_fixture.h"

namespace platform::spooler {
namespace {

using testing::QueryBlock;

// The area runs from 0, 0 to the full width and height. The name is only pointed to, so the string
// passed in must outlive the form.
FormInfo1 Form(const char* name, int32_t width, int32_t height) {
  return FormInfo1{kFormUser, name, {width, height}, {0, 0, width, height}};
}

// An owning copy of one listed form. The enumerated structure points to its name inside the
// query's block, which is gone when Forms returns.
struct FormView {
  std::string name;
  uint32_t flags;
  FormSize size;
  FormArea area;
};

// The size query and the real one both run through the lambda, so the count left in returned is
// that of the last call, which matches the block.
std::vector<FormView> Forms(PrinterHandle handle) {
  uint32_t returned = 0;
  const std::vector<uint8_t> block = QueryBlock([&](uint8_t* buffer, uint32_t size, uint32_t* needed) {
    return EnumForms(handle, 1, buffer, size, needed, &returned);
  });
  std::vector<FormView> forms;
  for (uint32_t i = 0; i < returned; ++i) {
    const FormInfo1& form = reinterpret_cast<const FormInfo1*>(block.data())[i];
    forms.push_back({form.name, form.flags, form.size, form.imageable_area});
  }
  return forms;
}

std::vector<std::string> FormNames(PrinterHandle handle) {
  std::vector<std::string> names;
  for (const FormView& form : Forms(handle)) names.push_back(form.name);
  return names;
}

class FormsTest : public testing::SpoolerTest {
 protected:
  // Use access is enough for these tests: forms are added and deleted through this handle without
  // full rights to the printer.
  void SetUp() override {
    InstallDriver();
    AddTestPrinter();
    printer_ = ScopedPrinter(testing::kPrinterName, PrinterAccess::kUse);
    ASSERT_TRUE(printer_);
  }
  ScopedPrinter printer_;
};

TEST_F(FormsTest, FormsAreSharedByEveryHandleAndListedByName) {
  // Measures are in thousandths of a millimetre: 80000 is 80mm, and an area from 1000 to 79000
  // leaves 1mm free on each side.
  const FormInfo1 m37 = {kFormUser, "M37: 80mm x 3000mm", {80000, 3000000}, {1000, 0, 79000, 3000000}};
  ASSERT_TRUE(AddForm(printer_.get(), 1, &m37));
  // A null name opens the server rather than a printer.
  ScopedPrinter server(nullptr, PrinterAccess::kUse);
  ASSERT_TRUE(server);
  const FormInfo1 m24 = Form("M24: 56mm x 3000mm", 56000, 3000000);
  ASSERT_TRUE(AddForm(server.get(), 1, &m24));
  const FormInfo1 a4 = Form("A4", 210000, 297000);
  ASSERT_TRUE(AddForm(server.get(), 1, &a4));

  // The forms were added as M37, M24, A4 and come back sorted by name.
  EXPECT_EQ(FormNames(printer_.get()), (std::vector<std::string>{"A4", "M24: 56mm x 3000mm", "M37: 80mm x 3000mm"}));
  const std::vector<FormView> forms = Forms(printer_.get());
  ASSERT_EQ(forms.size(), 3u);
  EXPECT_EQ(forms[2].flags, kFormUser);
  EXPECT_EQ(forms[2].size.width, 80000);
  EXPECT_EQ(forms[2].size.height, 3000000);
  EXPECT_EQ(forms[2].area.left, 1000);
  EXPECT_EQ(forms[2].area.right, 79000);

  // The name matches despite its different capitals. The same form is then unknown to the
  // printer's handle too.
  ASSERT_TRUE(DeleteForm(server.get(), "m24: 56MM X 3000MM"));
  EXPECT_EQ(FormNames(printer_.get()), (std::vector<std::string>{"A4", "M37: 80mm x 3000mm"}));
  EXPECT_FALSE(DeleteForm(printer_.get(), "M24: 56mm x 3000mm"));
  EXPECT_EQ(GetLastError(), kErrorInvalidFormName);
}

TEST_F(FormsTest, AddingRefusesDuplicatesBadNamesAndImpossibleSizes) {
  const FormInfo1 first = Form("Ticket", 80000, 100000);
  ASSERT_TRUE(AddForm(printer_.get(), 1, &first));
  // One character over the limit. It is kept in a variable because the table holds only a pointer
  // to it.
  const std::string long_name(kMaxFormName + 1, 'f');
  // A form, the level it is added at and the expected error. In the two area rows, a right edge of
  // 101 passes the width of 100, and a left edge of 50 lies beyond the right edge of 40.
  struct Case {
    FormInfo1 form;
    uint32_t level;
    uint32_t error;
  } const cases[] = {
      {Form("TICKET", 1, 1), 1, kErrorFileExists},
      {Form("", 1, 1), 1, kErrorInvalidFormName},
      {Form(nullptr, 1, 1), 1, kErrorInvalidFormName},
      {Form(long_name.c_str(), 1, 1), 1, kErrorInvalidFormName},
      {Form("Tab\there", 1, 1), 1, kErrorInvalidFormName},
      {Form("Flat", 80000, 0), 1, kErrorInvalidFormSize},
      {{kFormUser, "Spill", {100, 100}, {0, 0, 101, 100}}, 1, kErrorInvalidFormSize},
      {{kFormUser, "Inverted", {100, 100}, {50, 0, 40, 100}}, 1, kErrorInvalidFormSize},
      {Form("Level", 1, 1), 2, kErrorInvalidLevel},
  };
  for (const Case& c : cases) {
    // A null name is swapped for a text in the message, since streaming a null string is
    // undefined.
    EXPECT_FALSE(AddForm(printer_.get(), c.level, &c.form)) << (c.form.name ? c.form.name : "null");
    EXPECT_EQ(GetLastError(), c.error) << (c.form.name ? c.form.name : "null");
  }
  EXPECT_EQ(FormNames(printer_.get()), std::vector<std::string>{"Ticket"});
  // The limit itself is allowed: a name of exactly the maximum length goes in.
  const std::string longest(kMaxFormName, 'f');
  const FormInfo1 last = Form(longest.c_str(), 1, 1);
  EXPECT_TRUE(AddForm(printer_.get(), 1, &last));
}

}  // namespace
}  // namespace platform::spooler
