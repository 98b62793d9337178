// Test fixture: a dialog that writes down every handler call as a line of
// text, and the template most tests open.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/dialog.h"

namespace platform::ui::testing {

// Tests spell some of these numbers out in expected log lines, such as "command 1002 0" and
// "notify 1010 -552", so renumbering breaks them.
enum DemoId {
  kDemoDialog = 500,
  kName = 1001,      // edit, limit 8
  kApply = 1002,     // push button
  kSpeed = 1003,     // trackbar 50..350
  kSpeedText = 1004, // static
  kEngine = 1005,    // drop-down list
  kCut = 1006,       // auto check box
  kRadioA = 1007,    // auto radio, group start
  kRadioB = 1008,
  kProgress = 1009,
  kTabs = 1010,
  kLog = 1011,       // list view
  kNotes = 1012,     // multi-line edit
  kBanner = 1013,    // picture
  kOff = 1014,       // disabled button
};

inline DialogTemplate DemoTemplate() {
  DialogTemplate t;
  t.id = kDemoDialog;
  t.width = 300;
  t.height = 200;
  t.caption = "DEMO";
  using K = ControlKind;
  namespace s = style;
  // Controls given only kVisible, such as the static text and the progress bar, are passed over by
  // Tab.
  const uint32_t v = s::kVisible | s::kTabStop;
  // The order here is the tab order. Tests rely on kName being the first tab stop, kApply the next
  // and kIdCancel the last. kRadioB must follow kRadioA to share its group.
  t.controls = {
      {K::kGroupBox, kStaticId, {4, 4, 140, 60}, "Printer", s::kVisible},
      {K::kEdit, kName, {10, 16, 80, 12}, "", v},
      {K::kButton, kApply, {100, 16, 40, 14}, "&Apply", v | s::kPushButton},
      {K::kTrackbar, kSpeed, {10, 34, 100, 16}, "", v},
      {K::kStatic, kSpeedText, {112, 36, 30, 10}, "-", s::kVisible | s::kTextCentre},
      {K::kComboBox, kEngine, {150, 16, 100, 60}, "", v | s::kComboDropDownList},
      {K::kButton, kCut, {150, 34, 80, 10}, "&Cut", v | s::kAutoCheckBox},
      {K::kButton, kRadioA, {150, 46, 40, 10}, "A", v | s::kAutoRadioButton | s::kGroup},
      {K::kButton, kRadioB, {195, 46, 40, 10}, "B", v | s::kAutoRadioButton},
      {K::kProgressBar, kProgress, {4, 70, 290, 8}, "", s::kVisible},
      {K::kTabControl, kTabs, {4, 82, 140, 60}, "", v},
      {K::kListView, kLog, {150, 82, 140, 60}, "", v | s::kListReport},
      {K::kEdit, kNotes, {4, 146, 140, 30}, "", v | s::kEditMultiLine},
      {K::kPicture, kBanner, {150, 146, 60, 20}, "", s::kVisible | s::kPictureBitmap, 77},
      {K::kButton, kOff, {220, 146, 40, 14}, "Off", v | s::kDisabled},
      {K::kButton, kIdOk, {180, 180, 50, 14}, "OK", v | s::kDefaultPushButton},
      {K::kButton, kIdCancel, {240, 180, 50, 14}, "Cancel", v},
  };
  return t;
}

// Overrides that pass a call on log it before calling Dialog, so when one handler leads to another
// the log reads in call order. The log has no lock: read it on the dialog's thread or after that
// thread is done with it.
class RecordingDialog : public Dialog {
 public:
  explicit RecordingDialog(DialogTemplate t = DemoTemplate()) : Dialog(std::move(t)) {}
  std::vector<std::string> log;
  // Grows by one with each hscroll entry. The pointers are not owned and serve for comparison
  // only.
  std::vector<Window*> scroll_senders;

 protected:
  bool OnInitDialog() override {
    log.push_back("init");
    // A dialog built from another template may have no trackbar, hence the null check.
    if (auto* bar = ItemAs<Trackbar>(kSpeed)) bar->SetRange(50, 350);
    return true;
  }
  bool OnCommand(int id, uint16_t code, WindowHandle control) override {
    log.push_back("command " + std::to_string(id) + " " + std::to_string(code));
    (void)control;
    // Dialog turns the OK and Cancel ids into OnOK and OnCancel; without this call the dialog
    // would log the command but not end.
    return Dialog::OnCommand(id, code, control);
  }
  bool OnNotify(int id, NotifyHeader& header, int64_t& result) override {
    // The cast keeps codes readable: -552 would print as 4294966744 if taken as unsigned 32 bits.
    log.push_back("notify " + std::to_string(id) + " " + std::to_string(static_cast<int32_t>(header.code)));
    return Dialog::OnNotify(id, header, result);
  }
  void OnHScroll(ScrollCode code, int position, Window* control) override {
    log.push_back("hscroll " + std::to_string(static_cast<int>(code)) + " " + std::to_string(position));
    scroll_senders.push_back(control);
  }
  void OnTimer(uint32_t id) override { log.push_back("timer " + std::to_string(id)); }
  void OnSysCommand(uint32_t command, int64_t parameter) override {
    // Logged before any masking, so the low four bits still show. Dialog then carries out closing,
    // minimizing and restoring.
    log.push_back("syscommand " + std::to_string(command));
    Dialog::OnSysCommand(command, parameter);
  }
  void OnOK() override {
    log.push_back("ok");
    Dialog::OnOK();
  }
  void OnCancel() override {
    log.push_back("cancel");
    Dialog::OnCancel();
  }
  void OnClose() override {
    log.push_back("close");
    // Dialog answers a close with the cancel command, so OnCommand and OnCancel log after this
    // entry.
    Dialog::OnClose();
  }
  void OnDestroy() override { log.push_back("destroy"); }
};

}  // namespace platform::ui::testing
