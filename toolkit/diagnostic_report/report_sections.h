// The thirteen sections of the diagnostic report and its header. Each section
// is an empty row, then rows of the section title and a label (style s61)
// followed by the value cells (style s62). Texts that come from the printer
// or the system are turned into XML text here, so whatever the printer sends
// the workbook stays well-formed.
//
// Pure functions over the fetched answers; each writes to the one writer it
// is given, on the caller's thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "toolkit/diagnostic_report/report_answers.h"
#include "toolkit/diagnostic_report/report_writer.h"

namespace twl::dit {

// The list texts of the QZ configuration block that belong to the
// configuration block's own library: the code pages and the four sensor
// current lists, looked up by the number attached to an entry (not its
// index), padding blanks included. Unknown numbers give nullopt.
class ConfigurationListTexts {
 public:
  enum class CurrentList { kA, kB, kC, kD };
  virtual ~ConfigurationListTexts() = default;
  virtual std::optional<std::string_view> CodePage(uint8_t number) const = 0;
  virtual std::optional<std::string_view> Current(CurrentList list, uint8_t number) const = 0;
};

// The four header rows; `author` is the user name as the system gives it.
void WriteReportHeader(CTzl_DitXmlReportWriter& writer, std::string_view author, std::string_view date,
                       std::string_view time);

void WriteInfoSection(CTzl_DitXmlReportWriter& writer, const PrinterInfoResponse& info);
void WriteStatusSection(CTzl_DitXmlReportWriter& writer, const PrinterStatusResponse& status);
void WriteSensorsSection(CTzl_DitXmlReportWriter& writer, const PrinterSensorsResponse& sensors);
void WriteFlashSection(CTzl_DitXmlReportWriter& writer, const PrinterFlashResponse& flash);
void WritePresenterSection(CTzl_DitXmlReportWriter& writer, const PrinterStatusResponse& status,
                           const PresenterStatusResponse& presenter);
void WriteLifeCycleSection(CTzl_DitXmlReportWriter& writer, const PrinterLifeCycleResponse& life_cycle);
void WriteRecordedDataSection(CTzl_DitXmlReportWriter& writer, const PrinterRecordResponse& recorded);
void WriteMemoryInfoSection(CTzl_DitXmlReportWriter& writer, const MemoryInfoBlock& memory);
void WriteRecordingInfoSection(CTzl_DitXmlReportWriter& writer, const RecordingInfoBlock& recording);
void WriteSensorAdjustmentSection(CTzl_DitXmlReportWriter& writer, const SensorInfoBlock& currents,
                                  const SensorAdjustmentBlock& sampling);
void WriteManufacturingSection(CTzl_DitXmlReportWriter& writer, const ManufacturingBlock& manufacturing);
// `lists` may be null while no configuration library is at hand: the code
// page and current rows then read "UNDEFINED".
void WriteConfigurationSection(CTzl_DitXmlReportWriter& writer, std::span<const uint8_t, kQzConfigurationLength> block,
                               const ConfigurationListTexts* lists);
void WriteRecordedTicketsSection(CTzl_DitXmlReportWriter& writer,
                                 std::span<const TicketRecordBlock, kReportTicketCount> tickets);

// Every section in the report's order, from the answers.
void WriteReportSections(CTzl_DitXmlReportWriter& writer, const ReportAnswers& answers,
                         const ConfigurationListTexts* lists);

// Value texts with their own rules, for the tests of the tables behind them.
std::string ManufacturingFieldText(uint32_t word, uint32_t mask, uint8_t word_index);
std::string SensorSamplingText(std::span<const uint8_t> samples, std::span<const std::string_view> currents);

}  // namespace twl::dit
