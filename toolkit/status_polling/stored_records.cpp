/*
 * Turns a record flag into the tool box call that fetches that record, and the stamp the call
 * returns into an optional.
 */
#include "toolkit/status_polling/stored_records.h"

#include "Twl-ToolBox/twl_tb_dat.h"

namespace twl::polling {

std::optional<uint32_t> ToolBoxStoredRecords::Read(const std::string& printer, RecordFlag record,
                                                   std::span<uint8_t> buffer) {
  using Reader = uint32_t (*)(const char*, void*, uint32_t);
  Reader reader = nullptr;
  switch (record) {
    case kValidStatus: reader = &Twl_Tb_Dat_GetPrinterStatus; break;
    case kValidInformation: reader = &Twl_Tb_Dat_GetPrinterInfo; break;
    case kValidSensors: reader = &Twl_Tb_Dat_GetPrinterSensors; break;
    case kValidFlash: reader = &Twl_Tb_Dat_GetPrinterFlash; break;
    case kValidPresenter: reader = &Twl_Tb_Dat_GetPresenterStatus; break;
    case kValidRecordedData: reader = &Twl_Tb_Dat_GetPrinterRecord; break;
  }
  // For a value without a case above, reader is still null and must not be called.
  if (!reader || buffer.empty()) return std::nullopt;
  const uint32_t stamp = reader(printer.c_str(), buffer.data(), static_cast<uint32_t>(buffer.size()));
  // All ones means that no copy was obtained, so a stamp of 0 still counts as a real one.
  if (stamp == 0xFFFFFFFFu) return std::nullopt;
  return stamp;
}

}  // namespace twl::polling
