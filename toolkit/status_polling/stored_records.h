// The stored records as the programs read them: the tool box's stored
// answers of the print monitor (Twl_Tb_Dat_), each read also asking the
// monitor for a fresh copy. Safe from any thread.
#pragma once

#include "toolkit/status_polling/record_polling.h"

namespace twl::polling {

class ToolBoxStoredRecords final : public StoredRecords {
 public:
  std::optional<uint32_t> Read(const std::string& printer, RecordFlag record, std::span<uint8_t> buffer) override;
};

}  // namespace twl::polling
