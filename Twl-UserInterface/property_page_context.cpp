/*
 * Creates, saves and frees the state behind a property page, with all memory taken from the driver
 * host's heap. The context remembers that heap, so the block and the printer name inside it go
 * back to where they came from.
 */
#include "Twl-UserInterface/property_page_context.h"

#include <cstring>
#include <new>
#include <string>

#include "Twl-ToolBox/twl_tb_reg.h"
#include "platform/core/code_page_1252.h"

namespace twl::ui_plugin {

char* AnsiPrinterName(platform::drvhost::DriverHeap* heap, const char16_t* name) {
  if (!heap || !name) return nullptr;
  // Sized by the converted text itself, so no name is cut or written past.
  const std::string converted = platform::Utf16ToCp1252(name);
  auto* text = static_cast<char*>(heap->allocate(heap, converted.size() + 1));
  if (!text) return nullptr;
  // The extra byte copies the terminating null.
  std::memcpy(text, converted.c_str(), converted.size() + 1);
  return text;
}

PropertyPageContext* CreatePropertyPageContext(const platform::drvhost::PluginSheetParameter& parameter) {
  // A smaller structure may lack fields that are read below, so it is refused before they are
  // touched.
  if (parameter.size < sizeof(platform::drvhost::PluginSheetParameter) || !parameter.heap) return nullptr;
  platform::drvhost::DriverHeap* heap = parameter.heap;
  void* block = heap->allocate(heap, sizeof(PropertyPageContext));
  if (!block) return nullptr;
  auto* context = new (block) PropertyPageContext{};
  context->printer = parameter.printer;
  context->heap = heap;
  context->printer_name = AnsiPrinterName(heap, parameter.printer_name);
  // A context without a name is not handed out; its block is freed here, as the caller gets no
  // pointer.
  if (!context->printer_name) {
    heap->free(heap, block);
    return nullptr;
  }
  Twl_Tb_Reg_RwSettings(context->printer, &context->settings, twl::kDriverSettingsSize, 1, 1);
  return context;
}

void DestroyPropertyPageContext(PropertyPageContext* context) {
  if (!context) return;
  platform::drvhost::DriverHeap* heap = context->heap;
  heap->free(heap, context->printer_name);
  // Freed last, since the name pointer is read from it. No destructor runs, so members must not
  // own other resources.
  heap->free(heap, context);
}

void WriteSettings(PropertyPageContext& context) {
  // The fourth argument is 0 here and 1 when the context is created, which separates saving from
  // loading.
  Twl_Tb_Reg_RwSettings(context.printer, &context.settings, twl::kDriverSettingsSize, 0, 1);
}

}  // namespace twl::ui_plugin
