// The upload tool's jobs in the progress dialog: the upload of a binary
// upload file through the data exchange (`UploadFileThread`) and the reset.
//
// The upload loads the file again from its path, so what it sends is what
// it checked then; it reports every phase, and each failure with the step
// and, for a refusal, the printer's status byte and its text. It reports
// success only after the printer has accepted the end of the exchange.
//
// Threads: the workers run on the progress dialog's worker thread and reach
// the dialog only through the context; the request is read, never changed.
#pragma once

#include <cstdint>
#include <string>

#include "common/data_exchange/data_exchange.h"
#include "common/dio_context.h"
#include "toolkit/printer_link/printer_link.h"
#include "Twl-UploadTool/worker_dialog.h"

namespace twl::upload_tool {

// What UploadFileThread receives as the context's value 2 (value 1 is the
// printer's name, a NUL-terminated text).
struct UploadRequest {
  std::string path;
  bool handshake_free = false;      // one packet per write, with pauses
  bool reset_after_upload = true;
  link::PrinterLink* opener = nullptr;
  PauseFunction pause;       // empty: the platform's Sleep
};

uint32_t UploadFileThread(DioContext* context);

// The failure text of an exchange that did not succeed (not for
// kCancelled): "ERROR\n..." naming the step, for a refusal with
// "(0x%2.2X / %s)" of the status.
std::string ExchangeFailureText(const dx::DataExchangeResult& result);

}  // namespace twl::upload_tool
