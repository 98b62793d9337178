/*
 * Runs a worker's job under a modal progress dialog and gives the worker its means of reporting. A
 * reporting call checks its context, prepares its text on the calling thread and passes a small
 * function to the dialog's thread, which alone touches the controls. The result value takes
 * another path: it is stored atomically in the context and read once the modal loop has ended.
 */
#include "Twl-ToolBox2/twl_tb2_dio.h"

#include <cstdarg>
#include <memory>
#include <new>
#include <string>

#include "Twl-ToolBox2/dio_dialog.h"
#include "platform/core/format.h"

namespace {

constexpr int kPhases = 10;
constexpr size_t kTextBuffer = 1000;  // at most 999 characters of text

// The gate of every reporting function; the dialog pointer is used without a further check after
// it.
bool Usable(const DioContext* context) { return context != nullptr && context->dialog != nullptr; }
bool IsPhase(int phase) { return phase >= 0 && phase < kPhases; }

// Formats into a fixed buffer on the stack, so the length of a text is bounded whatever the
// arguments; a null format gives an empty text.
std::string FormatText(const char* format, va_list args) {
  if (format == nullptr) return {};
  char buffer[kTextBuffer];
  platform::FormatToV(buffer, sizeof buffer, format, args);
  return buffer;
}

}  // namespace

extern "C" {

int Twl_Tb2_DioDoDialogIo(platform::ui::Window* parent, const char* title, DioWorkerProc worker, void* value1,
                          void* value2, void* value3) {
  std::unique_ptr<CTwl_Tb2DlgIo> dialog(new (std::nothrow) CTwl_Tb2DlgIo(title, worker, value1, value2, value3));
  if (!dialog) return 2;
  dialog->DoModal(parent);
  // The acquire pairs with the release in Twl_Tb2_DioSetDlgReturnVal. The context is reached
  // through the dialog, so the value must be taken before the dialog is freed.
  const int result = dialog->context().return_value.load(std::memory_order_acquire);
  dialog.reset();
  return result;
}

void Twl_Tb2_DioSetDlgTitle(DioContext* context, const char* title) {
  if (!Usable(context)) return;
  const std::string copy = title ? title : "";
  // A string cannot be built from null, so the flag carries that case along and SetTitle can still
  // tell a null title from an empty one.
  const bool null_title = title == nullptr;
  context->dialog->RunOnDialogThread([&](CTwl_Tb2DlgIo& d) { d.SetTitle(null_title ? nullptr : copy.c_str()); });
}

void Twl_Tb2_DioSetDlgPhaseTxt(DioContext* context, int phase, const char* format, ...) {
  if (!Usable(context) || !IsPhase(phase)) return;
  va_list args;
  va_start(args, format);
  const std::string text = FormatText(format, args);
  va_end(args);
  // The lambda refers to locals of this call, which is sound only because RunOnDialogThread waits
  // until it has run.
  context->dialog->RunOnDialogThread([&](CTwl_Tb2DlgIo& d) { d.SetPhaseText(phase, text); });
  // The count only grows: naming phase 3 makes it 4, and naming phase 1 afterwards leaves it at 4.
  if (context->number_of_phases < static_cast<uint32_t>(phase) + 1) context->number_of_phases = phase + 1;
}

void Twl_Tb2_DioSetDlgPhaseActive(DioContext* context, int phase) {
  if (!Usable(context) || !IsPhase(phase)) return;
  context->dialog->RunOnDialogThread([&](CTwl_Tb2DlgIo& d) { d.SetPhaseActive(phase); });
}

void Twl_Tb2_DioSetDlgPhaseProgress(DioContext* context, int phase, int per_mille) {
  if (!Usable(context) || !IsPhase(phase)) return;
  // Read on the calling thread, so the bar is computed with the count as it stood at the call.
  // Name all phases first, or the shares shift as the count grows.
  const uint32_t phases = context->number_of_phases;
  context->dialog->RunOnDialogThread([&](CTwl_Tb2DlgIo& d) { d.SetPhaseProgress(phase, per_mille, phases); });
}

void Twl_Tb2_DioSetDlgPhaseDone(DioContext* context, int phase) {
  if (!Usable(context) || !IsPhase(phase)) return;
  const uint32_t phases = context->number_of_phases;
  context->dialog->RunOnDialogThread([&](CTwl_Tb2DlgIo& d) { d.SetPhaseDone(phase, phases); });
}

void Twl_Tb2_DioSetDlgStatusTxt(DioContext* context, const char* format, ...) {
  if (!Usable(context)) return;
  va_list args;
  va_start(args, format);
  const std::string text = FormatText(format, args);
  va_end(args);
  context->dialog->RunOnDialogThread([&](CTwl_Tb2DlgIo& d) { d.SetStatusText(text); });
}

void Twl_Tb2_DioSetDlgReturnVal(DioContext* context, int32_t value) {
  if (!Usable(context)) return;
  context->return_value.store(value, std::memory_order_release);
}

void Twl_Tb2_DioThreadHasError(DioContext* context, const char* format, ...) {
  if (!Usable(context)) return;
  va_list args;
  va_start(args, format);
  const std::string text = FormatText(format, args);
  va_end(args);
  context->dialog->RunOnDialogThread([&](CTwl_Tb2DlgIo& d) { d.ShowError(text); });
}

void Twl_Tb2_DioThreadIsCompleted(DioContext* context) {
  if (!Usable(context)) return;
  context->dialog->RunOnDialogThread([](CTwl_Tb2DlgIo& d) { d.Complete(); });
}

}  // extern "C"
