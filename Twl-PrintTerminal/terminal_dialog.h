// The print terminal's main window (template 102): the printer list, the
// traffic log, the command line with its history, the 24 predefined command
// buttons of the current group, preference files, print files, images and
// the printer reset. The handlers call the plain functions of this
// directory; what they do to the window's state is public so tests can call
// it directly.
//
// Threads: the user-interface thread.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "Twl-PrintTerminal/command_history.h"
#include "Twl-PrintTerminal/predefined_commands.h"
#include "Twl-PrintTerminal/printer_link.h"
#include "toolkit/dialog_program_frame/dialog_program_frame.h"

namespace twl::pt {

inline constexpr uint32_t kPollTimer = 1;
inline constexpr uint32_t kPollTimerPeriodMs = 250;
inline constexpr uint32_t kPollIntervalMs = 500;
inline constexpr size_t kPathCharacters = 260;

class CTwl_PtDlgMain : public twl::frame::FramedMainDialog {
 public:
  // `profile` is the program's INI file; `channels` reach the printers.
  CTwl_PtDlgMain(std::filesystem::path profile, PrinterChannels& channels);

  const std::string& selected_printer() const { return printer_; }
  const CommandHistory& history() const { return history_; }
  const CommandTable& commands() const { return commands_; }
  int current_group() const { return group_; }
  PrinterLink& link() { return link_; }

  // The actions behind the controls.
  void SendCommandLine();
  void PressCommandButton(int position);
  void SelectGroup(int group);
  void SelectPrinter(const std::string& printer);
  // One tick of the poll timer.
  void PollTick();
  // A sent ('>') or received ('<') block for the traffic log.
  void AppendHexDump(std::span<const uint8_t> bytes, char mark, size_t total);
  bool LoadPreferences(const std::filesystem::path& file);
  bool SavePreferences(const std::filesystem::path& file);
  // Sends the file's bytes as a print file (plain, port log, dump or coded
  // command file); false when nothing was sent.
  bool SendPrintFile(const std::filesystem::path& file);
  // After the editor closed with OK: the table to the profile, the buttons.
  void CommandsEdited(int group);

 protected:
  bool OnInitDialog() override;
  bool OnCommand(int id, uint16_t code, platform::ui::WindowHandle control) override;
  void OnTimer(uint32_t timer_id) override;
  void OnDestroy() override;

 private:
  void FillPrinterList(const std::string& stored);
  void ShowCommandButtons();
  void ShowHistory();
  void EnablePrinterActions();
  void EditCommands();
  void ChoosePreferencesToLoad();
  void ChoosePreferencesToSave();
  void ChoosePrintFile();
  void ChooseImage();

  std::filesystem::path profile_;
  PrinterChannels& channels_;
  PrinterLink link_;
  std::string printer_;
  CommandHistory history_;
  CommandTable commands_;
  int group_ = 0;
  uint32_t last_send_ = 0;
  uint32_t last_poll_ = 0;
  std::array<char, kPathCharacters> preferences_path_{};
  std::array<char, kPathCharacters> print_file_path_{};
  std::array<char, kPathCharacters> image_path_{};
};

}  // namespace twl::pt
