// The image-printing export: a picture rendered with the printer's own
// settings, sent over the caller's channel in one write.
#include <vector>

#include "Twl-Api/image_printing.h"
#include "Twl-Api/printer_io.h"
#include "Twl-Api/twl_api.h"

extern "C" {

int Twl_Api_Pio_PrinterPrintImage(void* handle, const char* image_path, uint32_t timeout_ms) {
  twl::api::PrinterIoHandle* io = twl::api::FindIoHandle(handle);
  if (io == nullptr) return 0;
  const twl::api::ImagePrintParameters parameters = twl::api::ReadImagePrintParameters(io->printer_name);
  std::vector<uint8_t> stream;
  if (!twl::api::BuildImageCommandStream(image_path, parameters, stream)) return 0;
  // A picture of more than INT32_MAX bytes of commands cannot be reported
  // by the write's count: the write refuses it with an invalid argument.
  const int written = Twl_Api_Pio_PrinterWrite(handle, stream.data(), static_cast<uint32_t>(stream.size()), timeout_ms);
  return written >= 0 && static_cast<size_t>(written) == stream.size() ? 1 : 0;
}

}  // extern "C"
