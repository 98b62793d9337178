// The main dialog of both configuration tools: the printer list, the firmware
// list, the connection status, the tab pages of the edition's configuration
// block and the buttons that request, send, load and save it. What differs
// between the QZ tool and the first-edition tool is data (the edition's field
// table, pages, firmware list, state record); the logic sits in plain
// functions of configuration_form.h, configuration_tool_state.h and the
// exchange jobs, which this dialog only calls.
//
// Threads: a dialog of the user-interface thread; its jobs run on the
// progress dialog's worker.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "Twl-ToolBox2/twl_tb2_dtb.h"
#include "common/configuration_blocks/configuration_form.h"
#include "toolkit/configuration_tool/configuration_tool_state.h"
#include "toolkit/dialog_program_frame/dialog_program_frame.h"

namespace twl::configuration {

// The timer of the connection check, every second.
inline constexpr uint32_t kConnectionTimer = 1;
inline constexpr uint32_t kConnectionPeriodMs = 1000;

class ConfigurationToolDialog : public frame::FramedMainDialog {
 public:
  // `profile` is the program's INI file, where the state is kept. The
  // templates of `edition` must be registered (RegisterTemplates).
  ConfigurationToolDialog(Edition edition, std::filesystem::path profile);
  ~ConfigurationToolDialog() override;

  // The steps the handlers are made of, for the tests.
  void Encode();
  void Decode();
  void Enable();
  void CheckConnection();
  void SaveState();

  Edition edition() const { return edition_; }
  const ToolSettings& settings() const { return settings_; }
  bool connected() const { return watch_.connected(); }
  CTwl_Tb2TabDialog* page(size_t index) const { return index < pages_.size() ? pages_[index] : nullptr; }
  int visible_page() const { return visible_page_; }

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, uint16_t code, platform::ui::WindowHandle control) override;
  bool OnNotify(int id, platform::ui::NotifyHeader& header, int64_t& result) override;
  void OnTimer(uint32_t timer_id) override;
  void OnSysCommand(uint32_t command, int64_t parameter) override;
  void OnDestroy() override;

 private:
  void FillLists();
  void ReadForm();
  void WriteForm();
  void RefreshInformation();
  void ShowPage(int index);
  void RequestFromPrinter();
  void SendToPrinter();
  void SaveToFile();
  void LoadFromFile();
  void RunPrinterJob(DioWorkerProc worker);
  std::string SelectedPrinter() const;

  Edition edition_;
  std::filesystem::path profile_;
  ToolSettings settings_;
  ConfigurationForm form_;
  ConnectionWatch watch_;
  std::array<uint8_t, 109> information_{};
  std::vector<CTwl_Tb2TabDialog*> pages_;
  int visible_page_ = 0;
};

}  // namespace twl::configuration
