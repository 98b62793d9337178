// Tool-box stored status answers (`Dat`): the printer's answers that the print
// monitor stores as printer data, read by the tools that show a printer's live
// state, and the request events through which each read asks the monitor for
// a fresh copy (common/data_response.h).
//
// Every function takes the printer's name as the spooler knows it, a buffer
// and the answer's data length (only its low eight bits count), and returns
// the stamp of the stored answer (the machine's millisecond tick when the
// monitor stored it) with the answer's data bytes in the buffer, or
// 0xFFFFFFFF when there is none (the buffer is then left as it was). A stored
// answer shorter than the length fills its own bytes and zeros the rest; a
// longer one is no answer. Each call, whatever it read, sets the kind's
// request event when a print monitor keeps it; a null buffer or a length of 0
// does nothing at all. A stored stamp that happens to be 0xFFFFFFFF cannot be
// told from no answer; callers take both as none. Safe from any thread.
#pragma once

#include <cstdint>

#include "common/export.h"

extern "C" {

// Status answer, "TREVALO-PM-DATA-RESPONSE-PRINTER-STATUS", request bit 0x0001, 14 bytes.
TWL_EXPORT uint32_t Twl_Tb_Dat_GetPrinterStatus(const char* printer_name, void* buffer, uint32_t length);
// Information answer, "...-PRINTER-INFO", 0x0002, 109 bytes.
TWL_EXPORT uint32_t Twl_Tb_Dat_GetPrinterInfo(const char* printer_name, void* buffer, uint32_t length);
// Sensor answer, "...-PRINTER-SENSORS", 0x0004, 35 bytes.
TWL_EXPORT uint32_t Twl_Tb_Dat_GetPrinterSensors(const char* printer_name, void* buffer, uint32_t length);
// Flash-memory answer, "...-PRINTER-FLASH", 0x0008, 163 bytes.
TWL_EXPORT uint32_t Twl_Tb_Dat_GetPrinterFlash(const char* printer_name, void* buffer, uint32_t length);
// Presenter answer, "...-PRESENTER_STATUS", 0x0010, 26 bytes.
TWL_EXPORT uint32_t Twl_Tb_Dat_GetPresenterStatus(const char* printer_name, void* buffer, uint32_t length);
// Life-cycle answer, "...-PRINTER-LIFE-CYCLE", 0x0020, 39 bytes.
TWL_EXPORT uint32_t Twl_Tb_Dat_GetPrinterLifeCycle(const char* printer_name, void* buffer, uint32_t length);
// Recorded-data answer, "...-PRINTER-RECORD", 0x0040, 63 bytes.
TWL_EXPORT uint32_t Twl_Tb_Dat_GetPrinterRecord(const char* printer_name, void* buffer, uint32_t length);

}  // extern "C"
