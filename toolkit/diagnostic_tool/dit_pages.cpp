/*
 * Turns the held printer records into what one page shows: each value's control id, text and
 * enabled flag, plus the lit state of its labels. ViewOfPage picks a builder by tab number; the
 * builder decodes the records it needs from PageData and pairs the decoded texts with control ids.
 * Nothing here touches a window or keeps state between calls, so the same data gives a view built
 * afresh each time. A record that is not valid still yields its entries, only disabled, so the set
 * of controls in a page's view doesn't depend on validity.
 */
#include "toolkit/diagnostic_tool/dit_pages.h"

#include "toolkit/answers/block_decoders.h"
#include "toolkit/answers/record_decoders.h"
#include "toolkit/diagnostic_tool/dit_resources.h"

namespace twl::dit {
namespace {

using namespace twl::answers;

// Pairs ids and texts by position: ids[3] gets *texts[3]. The pointers refer to strings in the
// caller's decoded record, which has to outlive the call. One enabled flag covers the whole group,
// so values that follow different conditions need separate calls or entries.
template <size_t N, size_t M>
void Values(PageView& view, const std::array<int, N>& ids, const std::array<const std::string*, M>& texts,
            bool enabled) {
  // Catches a missing or surplus text at compile time, but not two swapped ones; the order of each
  // list below has to follow its id array.
  static_assert(N == M);
  for (size_t i = 0; i < N; ++i) view.values.push_back({ids[i], *texts[i], enabled});
}

// Labels carry a lit state but no enabled flag, so the callers pass them on even for a record that
// is not valid, and the decoder's lit values decide what shows.
template <size_t N>
void Labels(PageView& view, const std::array<int, N>& ids, const std::array<LitLabel, N>& labels) {
  for (size_t i = 0; i < N; ++i) view.labels.push_back({ids[i], labels[i].lit});
}

PageView InfoView(const PageData& d) {
  const DecodedInformation r = DecodeInformation(d.information);
  PageView v;
  Values(v, kInfoValues,
         std::array<const std::string*, 10>{&r.part_number, &r.serial_number, &r.manufacturing_date,
                                            &r.configuration_code, &r.sensor_code, &r.feature_code,
                                            &r.firmware_part_number, &r.firmware_version,
                                            &r.firmware_build_date, &r.firmware_patch_code},
         r.valid());
  return v;
}

PageView StatusView(const PageData& d) {
  const DecodedStatus r = DecodeStatus(d.status);
  PageView v;
  // This assignment replaces the whole list, so it has to come before anything is appended to the
  // values.
  v.values = {{kStatusBits, r.status_bits, r.valid()},
              {kStateNumber, r.state_number, r.valid()},
              {kStateText, r.state, r.valid()},
              {kErrorValue, r.error, r.valid()}};
  Labels(v, kStatusLabelIds, r.status_labels);
  Labels(v, kErrorKindIds, r.error_kinds);
  Labels(v, kErrorPhaseIds, r.error_phases);
  return v;
}

// A row needs two things to be enabled: a valid record and a fitted sensor. With a valid record
// and one sensor not fitted, only that row's four values are disabled.
PageView SensorsView(const PageData& d) {
  const DecodedSensors r = DecodeSensors(d.sensors);
  PageView v;
  v.values.push_back({kAnalogInputs, r.analog_inputs, r.valid()});
  auto row = [&](const std::array<int, 4>& ids, const SensorRow& s) {
    const bool enabled = r.valid() && s.fitted;
    v.values.push_back({ids[0], s.value, enabled});
    v.values.push_back({ids[1], s.kind, enabled});
    v.values.push_back({ids[2], s.reading, enabled});
    v.values.push_back({ids[3], s.voltage, enabled});
  };
  row(kSensorRowIds[0], r.head_temperature);
  row(kSensorRowIds[1], r.board_voltage);
  // The first two id rows belong to head temperature and board voltage, so sensors[0] goes to row
  // 2 and sensors[1] to row 3. The id table therefore needs at least two rows more than there are
  // sensors; the index is not checked here.
  for (size_t i = 0; i < r.sensors.size(); ++i) row(kSensorRowIds[i + 2], r.sensors[i]);
  return v;
}

PageView FlashView(const PageData& d) {
  const DecodedFlash r = DecodeFlash(d.flash);
  PageView v;
  // The decoded areas set the number of rows, so the id table must have a row of three ids for
  // each of them.
  for (size_t i = 0; i < r.areas.size(); ++i) {
    v.values.push_back({kFlashRowIds[i][0], r.areas[i].information, r.valid()});
    v.values.push_back({kFlashRowIds[i][1], r.areas[i].checksum, r.valid()});
    v.values.push_back({kFlashRowIds[i][2], r.areas[i].status, r.valid()});
  }
  return v;
}

PageView PresenterView(const PageData& d) {
  const DecodedPresenter r = DecodePresenter(d.presenter, d.presenter_available);
  PageView v;
  // The type follows the record's validity alone, while everything else also needs an available
  // presenter. A valid record with none available thus leaves the type enabled and disables the
  // other seven values.
  const bool enabled = r.valid() && r.available;
  v.values = {{kPresenterType, r.type, r.valid()},
              {kPresenterStatus, r.status_bits, enabled},
              {kPresenterStateNumber, r.state_number, enabled},
              {kPresenterStateText, r.state, enabled}};
  Values(v, kPresenterCountIds,
         std::array<const std::string*, 4>{&r.pages_loaded, &r.pages_processed, &r.pages_ejected, &r.pages_rejected},
         enabled);
  Labels(v, kPresenterLabelIds, r.status_labels);
  return v;
}

// Serves two tabs from the same record: without the extra group it gives 8 values, with it 16.
// Both tabs use the same ids for the first eight, so a change to that group shows on both.
PageView LifeCycleView(const PageData& d, bool with_extra) {
  const DecodedRecordedData r = DecodeRecordedData(d.recorded_data);
  PageView v;
  Values(v, kLifeCycleIds,
         std::array<const std::string*, 8>{&r.time_powered, &r.distance_stepped, &r.distance_burned,
                                           &r.paper_transported, &r.system_starts, &r.hard_resets, &r.paper_cuts,
                                           &r.paper_loads},
         r.valid());
  if (with_extra) {
    Values(v, kRecordedExtraIds,
           std::array<const std::string*, 8>{&r.distance_burned_below_0c, &r.distance_burned_above_50c,
                                             &r.distance_burned_above_70c, &r.presenter_jams, &r.paper_jams,
                                             &r.cutter_jams, &r.flash_writes, &r.eeprom_writes},
           r.valid());
  }
  return v;
}

PageView MarkTestView(const PageData& d) {
  const DecodedMarkTest r = DecodeMarkTest(d.mark_test);
  PageView v;
  Values(v, kMarkResultIds,
         std::array<const std::string*, 11>{&r.print_counter, &r.print_status, &r.print_length, &r.page_counter,
                                            &r.page_length, &r.paper_mark_detected, &r.paper_mark_offset,
                                            &r.paper_mark_length, &r.lowest_sensor_reading, &r.sensor_threshold,
                                            &r.highest_sensor_reading},
         r.valid());
  return v;
}

// Combines two records that become valid independently: the current rows follow the sensor
// information and the samples follow the sensor adjustment. One half can be enabled while the
// other is disabled.
PageView SensorInfoView(const PageData& d) {
  const DecodedSensorInfo info = DecodeSensorInfo(d.sensor_info);
  const DecodedSensorAdjustment samples = DecodeSensorAdjustment(d.sensor_adjustment);
  PageView v;
  const SensorCurrentTexts* rows[] = {&info.paper_entry, &info.paper_exit, &info.presenter_exit};
  for (size_t r = 0; r < 3; ++r) {
    v.values.push_back({kSensorCurrentIds[r][0], rows[r]->configuration, info.valid()});
    v.values.push_back({kSensorCurrentIds[r][1], rows[r]->applied_current, info.valid()});
    v.values.push_back({kSensorCurrentIds[r][2], rows[r]->measured_voltage, info.valid()});
  }
  for (size_t i = 0; i < kEntrySampleIds.size(); ++i) {
    v.values.push_back({kEntrySampleIds[i], samples.paper_entry_samples[i], samples.valid()});
  }
  // One index runs over both exit sensors, bounded by the paper exit ids alone, so the presenter
  // ids and both sample lists must be at least that long.
  for (size_t i = 0; i < kExitSampleIds.size(); ++i) {
    v.values.push_back({kExitSampleIds[i], samples.paper_exit_samples[i], samples.valid()});
    v.values.push_back({kPresenterSampleIds[i], samples.presenter_exit_samples[i], samples.valid()});
  }
  return v;
}

PageView MemoryView(const PageData& d) {
  const DecodedMemoryInfo r = DecodeMemoryInfo(d.memory);
  PageView v;
  // Here the ids set the count, so the decoder has to supply at least as many rows as there are
  // ids.
  for (size_t i = 0; i < kMemoryIds.size(); ++i) v.values.push_back({kMemoryIds[i], r.rows[i].text, r.valid()});
  return v;
}

PageView RecordingView(const PageData& d) {
  const DecodedRecordingInfo r = DecodeRecordingInfo(d.recording);
  PageView v;
  v.values = {{kRecordingCapacity, r.recording_capacity, r.valid()},
              {kWriteCycleLimit, r.write_cycle_limit, r.valid()}};
  for (size_t i = 0; i < kRecordingAreaIds.size(); ++i) v.values.push_back({kRecordingAreaIds[i], r.areas[i], r.valid()});
  return v;
}

// The sixteen texts share the validity of the one ticket record held in the data; choosing which
// ticket that is happens before this call.
PageView TicketView(const PageData& d) {
  const DecodedTicketRecord r = DecodeTicketRecord(d.ticket);
  PageView v;
  Values(v, kTicketIds,
         std::array<const std::string*, 16>{&r.ticket_number, &r.print_speed, &r.burn_time, &r.print_density,
                                            &r.head_temperature, &r.board_voltage, &r.dimension, &r.dot_lines,
                                            &r.black_dots, &r.head_settings, &r.head_powering_time, &r.duration,
                                            &r.paper_entry_sensor, &r.paper_mark_sensor, &r.paper_exit_sensor,
                                            &r.ticket_status},
         r.valid());
  return v;
}

}  // namespace

// Has the signature of DiagnosticEdition::view, so an edition can point to it directly. The tab
// number selects the builder, and only that page's records are decoded.
PageView ViewOfPage(int tab, const PageData& data) {
  switch (tab) {
    case kTabInfo: return InfoView(data);
    case kTabStatus: return StatusView(data);
    case kTabSensors: return SensorsView(data);
    case kTabFlash: return FlashView(data);
    case kTabPresenter: return PresenterView(data);
    case kTabLifeCycle: return LifeCycleView(data, false);
    // This page shows nothing taken from a record, so its view is empty.
    case kTabPrintTest: return {};
    case kTabMarkTest: return MarkTestView(data);
    case kTabSensorInfo: return SensorInfoView(data);
    case kTabRecordedData: return LifeCycleView(data, true);
    case kTabMemory: return MemoryView(data);
    case kTabRecording: return RecordingView(data);
    case kTabTickets: return TicketView(data);
    // An unknown number, such as the -1 the dialog holds before a tab is selected, gives an empty
    // view rather than an error.
    default: return {};
  }
}

}  // namespace twl::dit
