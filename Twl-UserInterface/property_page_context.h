// The one copy of a printer's settings record that the eight property pages
// of a device property sheet share, with the printer it belongs to. Built
// from the driver's parameter block when the sheet is initialised (reading
// the record, which writes the clamped or defaulted record back at once),
// freed when the sheet is destroyed; both with the driver's heap.
//
// Used on the dialog thread only.
#pragma once

#include <cstdint>

#include "common/driver_settings.h"
#include "platform/drvhost/ui_abi.h"
#include "platform/spooler/printer_handle.h"

namespace twl::ui_plugin {

struct PropertyPageContext {
  platform::spooler::PrinterHandle printer;
  char* printer_name;  // code page 1252, on the driver's heap
  platform::drvhost::DriverHeap* heap;
  twl::DriverSettings settings;
};

// The printer's name in code page 1252, on `heap`: as long as the whole
// converted name whatever it holds (a character the code page lacks is one
// '?'). Null for a null name or when the heap has no room.
char* AnsiPrinterName(platform::drvhost::DriverHeap* heap, const char16_t* name);

// Allocates the context from the driver's heap, keeps printer, name and heap,
// and reads the settings record (writing it back normalised). Null when the
// parameter block is incomplete or the heap has no room.
PropertyPageContext* CreatePropertyPageContext(const platform::drvhost::PluginSheetParameter& parameter);

// Frees the name and the context; null is ignored.
void DestroyPropertyPageContext(PropertyPageContext* context);

// Writes the whole record to the printer, clamped first (the apply rule).
// Silent when the user may not change the printer.
void WriteSettings(PropertyPageContext& context);

}  // namespace twl::ui_plugin
