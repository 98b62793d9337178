#include "Twl-ToolBox/twl_tb_dat.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Twl-ToolBox/twl_tb_reg.h"
#include "common/data_response.h"
#include "platform/ipc/event.h"

namespace {

using twl::DataResponseKind;
using twl::kNoDataResponse;

// Asks the print monitor for a fresh copy. Only a monitor that holds the
// printer keeps its events; without one there is nobody to ask.
void RequestFreshAnswer(const char* printer_name, uint16_t request_bit) {
  const std::unique_ptr<platform::ipc::NamedEvent> event =
      platform::ipc::NamedEvent::Open(twl::DataRequestEventName(printer_name, request_bit));
  if (event) event->Set();
}

uint32_t ReadDataResponse(const DataResponseKind& kind, const char* printer_name, void* buffer, uint32_t length) {
  const uint32_t data_length = length & 0xFF;
  if (buffer == nullptr || data_length == 0) return kNoDataResponse;
  uint32_t result = kNoDataResponse;
  try {
    std::vector<uint8_t> value(twl::kDataResponseStampSize + data_length);
    if (printer_name != nullptr &&
        Twl_Tb_Reg_ReadPrinterDataFromRegistry(printer_name, twl::DataResponseValueName(kind).c_str(), value.data(),
                                               static_cast<uint32_t>(value.size()))) {
      result = uint32_t{value[0]} | uint32_t{value[1]} << 8 | uint32_t{value[2]} << 16 | uint32_t{value[3]} << 24;
      std::memcpy(buffer, value.data() + twl::kDataResponseStampSize, data_length);
    }
    if (printer_name != nullptr) RequestFreshAnswer(printer_name, kind.request_bit);
  } catch (const std::bad_alloc&) {
    // No room for the value or a name: no answer this time.
  }
  return result;
}

// The kind of a request bit; evaluated at compile time, so a bit without a
// kind does not build.
consteval DataResponseKind KindOf(uint16_t request_bit) { return twl::DataResponseKindOfBit(request_bit).value(); }

}  // namespace

extern "C" {

uint32_t Twl_Tb_Dat_GetPrinterStatus(const char* printer_name, void* buffer, uint32_t length) {
  return ReadDataResponse(KindOf(twl::pcl::kRecordStatus), printer_name, buffer, length);
}

uint32_t Twl_Tb_Dat_GetPrinterInfo(const char* printer_name, void* buffer, uint32_t length) {
  return ReadDataResponse(KindOf(twl::pcl::kRecordInformation), printer_name, buffer, length);
}

uint32_t Twl_Tb_Dat_GetPrinterSensors(const char* printer_name, void* buffer, uint32_t length) {
  return ReadDataResponse(KindOf(twl::pcl::kRecordSensors), printer_name, buffer, length);
}

uint32_t Twl_Tb_Dat_GetPrinterFlash(const char* printer_name, void* buffer, uint32_t length) {
  return ReadDataResponse(KindOf(twl::pcl::kRecordFlash), printer_name, buffer, length);
}

uint32_t Twl_Tb_Dat_GetPresenterStatus(const char* printer_name, void* buffer, uint32_t length) {
  return ReadDataResponse(KindOf(twl::pcl::kRecordPresenter), printer_name, buffer, length);
}

uint32_t Twl_Tb_Dat_GetPrinterLifeCycle(const char* printer_name, void* buffer, uint32_t length) {
  return ReadDataResponse(KindOf(twl::pcl::kRecordLifeCycle), printer_name, buffer, length);
}

uint32_t Twl_Tb_Dat_GetPrinterRecord(const char* printer_name, void* buffer, uint32_t length) {
  return ReadDataResponse(KindOf(twl::pcl::kRecordRecordedData), printer_name, buffer, length);
}

}  // extern "C"
