// The command tool's main window (template 132): the printer list, the
// connection status, the edit of the current slot, the ten slot buttons,
// sending to the printer, writing a print file and the data files. The
// handlers call the plain functions of tool_state.h; the window's actions
// are public so tests call them directly.
//
// CommandToolPrinters is what the window needs of the access library and
// the stored answers, so tests give it printers of their own.
//
// Threads: the user-interface thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Twl-CommandTool/tool_state.h"
#include "toolkit/dialog_program_frame/dialog_program_frame.h"

namespace twl::cot {

class CommandToolPrinters {
 public:
  virtual ~CommandToolPrinters() = default;
  virtual std::vector<std::string> ListPrinters() = 0;
  // The stamp of the printer's stored information answer, or nullopt when
  // there is none; the read asks the monitor for a fresh one.
  virtual std::optional<uint32_t> InformationStamp(const std::string& printer) = 0;
  // Opens a channel (with wake-up bytes, 5000 ms), writes (10000 ms), closes.
  virtual bool Send(const std::string& printer, std::span<const uint8_t> bytes) = 0;
};

class ApiCommandToolPrinters final : public CommandToolPrinters {
 public:
  std::vector<std::string> ListPrinters() override;
  std::optional<uint32_t> InformationStamp(const std::string& printer) override;
  bool Send(const std::string& printer, std::span<const uint8_t> bytes) override;
};

inline constexpr int kToolTemplate = 132;
inline constexpr int kPrinterCombo = 1000;
inline constexpr int kLoadButton = 1004;
inline constexpr int kSaveButton = 1005;
inline constexpr int kSendButton = 1006;
inline constexpr int kExitButton = 1007;
inline constexpr int kStatusText = 1008;
inline constexpr int kPrintToFileButton = 1009;
inline constexpr int kSlotEdit = 1018;
inline constexpr int kFirstSlotButton = 1019;
inline constexpr uint32_t kCheckTimer = 1;
inline constexpr uint32_t kCheckPeriodMs = 1000;
// Connected while the information answer is younger than this.
inline constexpr uint32_t kConnectedAgeMs = 15001;

platform::ui::DialogTemplate ToolTemplate();

class CTwl_CotDlgMain : public twl::frame::FramedMainDialog {
 public:
  CTwl_CotDlgMain(std::filesystem::path profile, CommandToolPrinters& printers);

  const CommandToolState& state() const { return *state_; }
  bool connected() const { return connected_; }

  // Takes the printer and the current slot's text from the controls.
  void StoreControls();
  void ShowSlot();
  void SelectSlot(size_t slot);
  void CheckConnection();
  void PrinterChanged();
  bool SendToPrinter();
  bool PrintToFile(const std::filesystem::path& file);
  bool SavePreferences(const std::filesystem::path& file);
  bool LoadPreferences(const std::filesystem::path& file);

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, uint16_t code, platform::ui::WindowHandle control) override;
  void OnTimer(uint32_t timer_id) override;
  void OnDestroy() override;

 private:
  void ShowConnected(bool connected);
  void ChoosePrintFile();
  void ChooseDataFileToSave();
  void ChooseDataFileToLoad();

  std::filesystem::path profile_;
  CommandToolPrinters& printers_;
  std::unique_ptr<CommandToolState> state_;
  uint32_t stamp_ = 0;
  bool connected_ = false;
};

}  // namespace twl::cot
