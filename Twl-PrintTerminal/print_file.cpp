/*
 * Decides from the first bytes of a print file what it is, then turns it into the bytes for the
 * printer. Text forms are decoded or compiled, and whatever cannot be compiled falls through to an
 * unchanged copy of the file.
 */
#include "Twl-PrintTerminal/print_file.h"

#include <string>

#include "Twl-ToolBox/twl_tb_cmd.h"
#include "common/port_log/port_log_reader.h"

namespace twl::pt {
namespace {

std::string_view AsText(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

PrintFileKind RecognisePrintFile(std::span<const uint8_t> file) {
  const std::string_view text = AsText(file);
  if (port_log::IsPortLogStart(text)) return PrintFileKind::kPortLog;
  if (port_log::IsHexDumpStart(text)) return PrintFileKind::kHexDump;
  // The full head length is required although its last byte is not compared, because
  // PrintFileBytes cuts off all 24 bytes and substr would throw on a shorter text.
  if (text.size() >= kCodedCommandFileHead.size() &&
      text.starts_with(kCodedCommandFileHead.substr(0, kCodedCommandFileHead.size() - 1))) {
    return PrintFileKind::kCodedCommandFile;
  }
  return PrintFileKind::kPlain;
}

std::vector<uint8_t> PrintFileBytes(std::span<const uint8_t> file) {
  switch (RecognisePrintFile(file)) {
    case PrintFileKind::kPortLog:
    case PrintFileKind::kHexDump:
      return port_log::ReadDumpBytes(AsText(file), port_log::DumpLines::kWritesOnly);
    case PrintFileKind::kCodedCommandFile: {
      // The text with its terminating zero, which the reader drops.
      std::string text(AsText(file).substr(kCodedCommandFileHead.size()));
      text.push_back('\0');
      twl::CommandSession* session = Twl_Tb_Cmd_InitCoded(text.data(), static_cast<uint32_t>(text.size()));
      const uint8_t* raw = nullptr;
      uint32_t count = 0;
      if (session != nullptr && Twl_Tb_Cmd_GetRaw(session, &raw, &count) != 0) {
        // The bytes are copied before the session that handed out the pointer is ended.
        std::vector<uint8_t> bytes(raw, raw + count);
        Twl_Tb_Cmd_Exit(session);
        return bytes;
      }
      Twl_Tb_Cmd_Exit(session);
      break;
    }
    case PrintFileKind::kPlain:
      break;
  }
  return {file.begin(), file.end()};
}

}  // namespace twl::pt
