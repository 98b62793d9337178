// Forms: the machine's named paper sizes (the package's models add forms such
// as "M37: 80mm x 3000mm"), as the system's spooler offers them through any
// printer handle or the server's handle. Stored in the registry at
// HKLM\SYSTEM\CurrentControlSet\Control\Print\Forms, one binary value per
// form. Safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/spooler/printer_handle.h"

namespace platform::spooler {

// Sizes in thousandths of a millimetre.
struct FormSize {
  int32_t width;
  int32_t height;
};

struct FormArea {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

inline constexpr uint32_t kFormUser = 0;  // the only kind of form here: added by a program
inline constexpr size_t kMaxFormName = 63;

struct FormInfo1 {
  uint32_t flags;  // kFormUser
  const char* name;
  FormSize size;
  FormArea imageable_area;
};

// Lists the forms in the order of their names, level 1. Two-step size query
// as in platform/spooler/printers.h.
bool EnumForms(PrinterHandle printer, uint32_t level, uint8_t* buffer, uint32_t size, uint32_t* needed,
               uint32_t* returned);

// Adds a form (level 1). Administrators only. False with
// kErrorInvalidHandle, kErrorAccessDenied, kErrorInvalidLevel,
// kErrorInvalidFormName (empty, longer than kMaxFormName or with a control
// character), kErrorInvalidFormSize (a size not above 0, or an area outside
// it), kErrorFileExists when a form of that name exists.
bool AddForm(PrinterHandle printer, uint32_t level, const FormInfo1* form);

// Deletes a form by name (compared without regard to case). Administrators
// only. False with kErrorInvalidHandle, kErrorAccessDenied, or
// kErrorInvalidFormName when there is no such form.
bool DeleteForm(PrinterHandle printer, const char* name);

}  // namespace platform::spooler
