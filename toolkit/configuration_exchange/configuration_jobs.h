// The configuration exchange as jobs of the second tool box's progress
// dialog: the worker procedures the tools hand to Twl_Tb2_DioDoDialogIo, on a
// channel of the printer access library to the printer named by the
// context's first value. The context's second value is the job record below;
// the caller keeps it alive until the dialog has returned and reads the
// buffer (or block) only then.
//
// Threads: the procedures run on the dialog's worker thread; RunConfiguration*
// on the tool's user-interface thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/dio_context.h"

namespace platform::ui {
class Window;
}

namespace twl::configuration {

struct ConfigurationRequestRecord {
  uint8_t* buffer = nullptr;  // zeroed, the edition's length
  size_t length = 0;
};

struct ConfigurationSendRecord {
  uint8_t* block = nullptr;
  size_t length = 0;
  bool reset = false;  // reset the printer after a verified upload
};

uint32_t RequestConfigurationThread(DioContext* context);
uint32_t SendConfigurationThread(DioContext* context);

// The request in its progress dialog over `parent`: true (the dialog
// returned 1) only when `block` now holds the printer's verified block;
// otherwise `block` is unchanged.
bool RunConfigurationRequest(platform::ui::Window* parent, const char* printer, std::span<uint8_t> block);

// The upload in its progress dialog: true once the printer holds `block`
// (sealed with its checksum, which stays in `block` either way).
bool RunConfigurationUpload(platform::ui::Window* parent, const char* printer, std::span<uint8_t> block, bool reset);

}  // namespace twl::configuration
