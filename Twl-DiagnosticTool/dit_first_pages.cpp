/*
 * Adapts the shared page views to this edition's texts. ViewOfPage takes the shared view of a tab,
 * puts its placeholders in brackets and then corrects the status, mark test and sensor pages; the
 * flash page is built here from the decoded record instead. Nothing is kept between calls, so a
 * view depends only on the tab and the data passed in.
 */
#include "Twl-DiagnosticTool/dit_first_pages.h"

#include <algorithm>

#include "toolkit/answers/answer_texts.h"
#include "toolkit/answers/record_decoders.h"
#include "toolkit/diagnostic_tool/dit_resources.h"
#include "common/block_answer_records.h"
#include "common/printer_answer_records.h"

namespace twl::dit::first {
namespace {

constexpr size_t kPrintStatusOffset = 3;
// MarkTestPrintStatusText reads the field from raw bytes, so a change to the record's layout must
// stop the build here.
static_assert(offsetof(MarkTestBlock, print_status) == kPrintStatusOffset);
constexpr int kMarkPrintStatusId = kMarkResultIds[1];

// Rewrites each value except those in keep_ids. Text already in brackets matches no placeholder,
// so a second pass would not add another pair.
void BracketValues(PageView& view, std::span<const int> keep_ids = {}) {
  for (ControlValue& value : view.values) {
    if (std::find(keep_ids.begin(), keep_ids.end(), value.id) != keep_ids.end()) continue;
    value.text = Bracketed(value.text);
  }
}

// Status bits 20 and 21 read as one value: exactly one of the three
// partial-cut labels for 1, 2 and 3.
void LightPartialCutLabels(PageView& view, std::span<const uint8_t> status) {
  const answers::DecodedStatus decoded = answers::DecodeStatus(status);
  // Status bits 0x00300000 give 3, which lights only the label whose mask shifts down to 3. An
  // invalid status gives 0 and puts all of these labels out.
  const uint32_t value = decoded.valid() ? (decoded.record->status_bits.value() >> 20) & 3 : 0;
  for (size_t i = 0; i < answers::kStatusLabels.size(); ++i) {
    const uint32_t mask = answers::kStatusLabels[i].mask;
    if ((mask & (kStatusPartialCutPrintTaken | kStatusPartialCutPrintRemoved)) == 0) continue;
    for (LabelLight& label : view.labels) {
      if (label.id == kStatusLabelIds[i]) label.lit = value != 0 && (mask >> 20) == value;
    }
  }
}

PageView FlashView(const PageData& d) {
  const answers::DecodedFlash r = answers::DecodeFlash(d.flash);
  PageView v;
  for (size_t i = 0; i < r.areas.size(); ++i) {
    // FlashStatusText returns finished text. Bracketing it again would turn the plain "UNDEFINED"
    // of status 0 into "<UNDEFINED>".
    const std::string status = r.valid() ? FlashStatusText(r.record->area_status[i]) : Bracketed(r.areas[i].status);
    v.values.push_back({kFlashRowIds[i][0], Bracketed(r.areas[i].information), r.valid()});
    // The ids in a row follow the order information, checksum, status, not ascending numbers: the
    // first row has 1115 for the checksum and 1113 for the status.
    v.values.push_back({kFlashRowIds[i][1], Bracketed(r.areas[i].checksum), r.valid()});
    v.values.push_back({kFlashRowIds[i][2], status, r.valid()});
  }
  return v;
}

}  // namespace

std::string Bracketed(std::string_view text) {
  for (std::string_view placeholder :
       {answers::kInvalid, answers::kUndefined, answers::kNotAvailable, answers::kUnknown}) {
    if (text == placeholder) return "<" + std::string(text) + ">";
  }
  return std::string(text);
}

std::string FlashStatusText(uint8_t status) {
  if (status == 0) return std::string(answers::kUndefined);
  return Bracketed(answers::FlashAreaStatusText(status));
}

std::string MarkTestPrintStatusText(std::span<const uint8_t> block) {
  if (block.size() != pcl::kLengthMarkTest) return Bracketed(answers::kNotAvailable);
  // Low byte first: 02 00 is 2, "PRINT COMPLETED", but 02 01 is 258 and reads "UNDEFINED".
  const uint16_t value = static_cast<uint16_t>(block[kPrintStatusOffset] | block[kPrintStatusOffset + 1] << 8);
  switch (value) {
    case 1: return "PRINT BUSY";
    case 2: return "PRINT COMPLETED";
    case 3: return "PRINT FAILED";
    default: return std::string(answers::kUndefined);
  }
}

PageView ViewOfPage(int tab, const PageData& data) {
  if (tab < 0 || tab >= static_cast<int>(kPageCount)) return {};
  // Leaves before the bracketing below, which would alter the plain text of a zero status.
  if (tab == kTabFlash) return FlashView(data);
  PageView view = dit::ViewOfPage(tab, data);
  switch (tab) {
    case kTabStatus:
      BracketValues(view);
      LightPartialCutLabels(view, data.status);
      break;
    case kTabMarkTest:
      BracketValues(view, std::array{kMarkPrintStatusId});
      for (ControlValue& value : view.values) {
        if (value.id == kMarkPrintStatusId) value.text = MarkTestPrintStatusText(data.mark_test);
      }
      break;
    case kTabSensorInfo: {
      // The configuration value 0xFF of a block that came reads "INVALID" as
      // it stands.
      std::array<int, kSensorCurrentIds.size()> configuration{};
      // Without a block the ids stay 0, so the configuration values are bracketed like the others.
      if (!data.sensor_info.empty()) {
        for (size_t r = 0; r < configuration.size(); ++r) configuration[r] = kSensorCurrentIds[r][0];
      }
      BracketValues(view, configuration);
      break;
    }
    default: BracketValues(view); break;
  }
  return view;
}

}  // namespace twl::dit::first
