// The texts of the printer's data-exchange status bytes, as the upload tool
// shows a refusal. Pure function; safe from any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace twl::dx {

// "" for 0 (accepted), the status's text for 0x01 to 0x0F ("PROTOCOL NOT
// SUPPORTED" ... "HARDWARE MISMATCH"), "UNDEFINED" for any other value.
std::string_view DataExchangeStatusText(uint8_t status);

}  // namespace twl::dx
