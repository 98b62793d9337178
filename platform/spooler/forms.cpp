/*
 * Keeps the forms as registry values, with the form's name as value name and a fixed 28-byte
 * record as data. Nothing is cached: EnumForms reads and sorts the whole key on each call, so it
 * lists what AddForm and DeleteForm last left there. Each call looks up the printer handle first,
 * but the handle picks no forms, since they belong to the machine. The two that change forms then
 * require an administrator before they look at their other arguments.
 */
#include "platform/spooler/forms.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/core/ascii_case.h"
#include "platform/core/last_error.h"
#include "platform/spooler/detail/handle_table.h"
#include "platform/spooler/detail/info_block.h"
#include "platform/spooler/detail/registry_layout.h"
#include "platform/spooler/errors.h"

namespace platform::spooler {

using detail::Fail;
using registry::Access;
using registry::Hive;
using registry::Key;

namespace {

// A form's stored value: flags, size and imageable area as little-endian
// 32-bit numbers.
constexpr size_t kStoredFormSize = 28;

struct Form {
  std::string name;
  uint32_t flags = kFormUser;
  FormSize size{};
  FormArea area{};
};

// Lowest byte first, whatever the machine's own byte order: 80000 (0x13880) is stored as 80 38 01
// 00.
void PutNumber(std::vector<uint8_t>& bytes, uint32_t number) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(number >> (8 * i)));
}

// Starts at the highest byte and shifts it up, undoing PutNumber. The caller must have checked
// that four bytes exist at the offset.
uint32_t GetNumber(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t number = 0;
  for (int i = 3; i >= 0; --i) number = number << 8 | bytes[offset + static_cast<size_t>(i)];
  return number;
}

// The order of the fields here is the stored format; Decode reads by position, so both must change
// together.
std::vector<uint8_t> Encode(const Form& form) {
  std::vector<uint8_t> bytes;
  PutNumber(bytes, form.flags);
  for (const int32_t n :
       {form.size.width, form.size.height, form.area.left, form.area.top, form.area.right, form.area.bottom}) {
    PutNumber(bytes, static_cast<uint32_t>(n));
  }
  return bytes;
}

std::optional<Form> Decode(std::string name, const std::vector<uint8_t>& bytes) {
  // This one size check keeps every GetNumber below within the data.
  if (bytes.size() != kStoredFormSize) return std::nullopt;
  Form form;
  form.name = std::move(name);
  form.flags = GetNumber(bytes, 0);
  // Skips the four flag bytes: index 0 (width) is at offset 4, and index 5 (bottom) at 24, ending
  // at byte 28.
  const auto at = [&bytes](size_t index) { return static_cast<int32_t>(GetNumber(bytes, 4 + 4 * index)); };
  form.size = {at(0), at(1)};
  form.area = {at(2), at(3), at(4), at(5)};
  return form;
}

std::vector<Form> LoadForms() {
  std::vector<Form> forms;
  const Key key = Key::Open(Hive::kLocalMachine, detail::kFormsPath);
  // A key that cannot be opened counts as an empty list, not as an error.
  if (!key) return forms;
  std::string name;
  registry::Value value;
  for (uint32_t index = 0; key.EnumValue(index, &name, &value); ++index) {
    // Foreign or misshapen values are passed over; the index still advances, as it counts values,
    // not forms.
    if (value.type != registry::kRegBinary) continue;
    if (std::optional<Form> form = Decode(name, value.data)) forms.push_back(std::move(*form));
  }
  std::sort(forms.begin(), forms.end(),
            [](const Form& a, const Form& b) { return CompareIgnoreCase(a.name, b.name) < 0; });
  return forms;
}

bool IsValidFormName(std::string_view name) {
  if (name.empty() || name.size() > kMaxFormName) return false;
  // Without the cast, bytes above 0x7F would be negative where char is signed, and names with
  // non-ASCII letters would be refused.
  return std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// Edges may touch: on a form 80000 wide, a right edge of 80000 passes and 80001 fails. An area of
// no width or height passes too.
bool IsValidFormGeometry(const FormInfo1& form) {
  const FormArea& a = form.imageable_area;
  return form.size.width > 0 && form.size.height > 0 && a.left >= 0 && a.top >= 0 && a.left <= a.right &&
         a.top <= a.bottom && a.right <= form.size.width && a.bottom <= form.size.height;
}

}  // namespace

bool EnumForms(PrinterHandle printer, uint32_t level, uint8_t* buffer, uint32_t size, uint32_t* needed,
               uint32_t* returned) {
  // Cleared before any check, so a failed call reports no forms.
  if (returned) *returned = 0;
  if (!detail::LookUpHandle(printer)) return false;
  if (level != 1) return Fail(kErrorInvalidLevel);
  const std::vector<Form> forms = LoadForms();
  const bool ok =
      detail::BuildInfoBlock(buffer, size, needed, forms.size() * sizeof(FormInfo1), [&](detail::InfoBlock& block) {
        for (size_t i = 0; i < forms.size(); ++i) {
          FormInfo1 info{};
          info.flags = forms[i].flags;
          info.name = block.String(forms[i].name);
          info.size = forms[i].size;
          info.imageable_area = forms[i].area;
          block.Put(i, info);
        }
      });
  if (ok && returned) *returned = static_cast<uint32_t>(forms.size());
  return ok;
}

bool AddForm(PrinterHandle printer, uint32_t level, const FormInfo1* form) {
  if (!detail::LookUpHandle(printer)) return false;
  if (!detail::CallerIsAdministrator()) return Fail(kErrorAccessDenied);
  if (level != 1) return Fail(kErrorInvalidLevel);
  if (!form) return Fail(kErrorInvalidParameter);
  // A null name becomes an empty one, which IsValidFormName refuses.
  const std::string_view name = form->name ? form->name : "";
  if (!IsValidFormName(name)) return Fail(kErrorInvalidFormName);
  if (!IsValidFormGeometry(*form)) return Fail(kErrorInvalidFormSize);
  const Key key = Key::Create(Hive::kLocalMachine, detail::kFormsPath);
  if (!key) return false;
  uint32_t ignored = 0;
  // Asks only whether the name is taken, so a value that LoadForms would skip blocks it as well.
  if (key.QueryValue(name, nullptr, nullptr, &ignored)) return Fail(kErrorFileExists);
  // The caller's flags are not taken over; the stored form keeps kFormUser.
  Form stored;
  stored.name = std::string(name);
  stored.size = form->size;
  stored.area = form->imageable_area;
  return key.SetValue(name, registry::kRegBinary, Encode(stored));
}

bool DeleteForm(PrinterHandle printer, const char* name) {
  if (!detail::LookUpHandle(printer)) return false;
  if (!detail::CallerIsAdministrator()) return Fail(kErrorAccessDenied);
  const Key key = Key::Open(Hive::kLocalMachine, detail::kFormsPath, Access::kAll);
  // The null check must come before DeleteValue. A missing key, a null name and a failed deletion
  // all give the same error.
  if (!key || !name || !key.DeleteValue(name)) return Fail(kErrorInvalidFormName);
  return true;
}

}  // namespace platform::spooler
