// Stopping and starting a service the way the package's modules do it once
// a change needs a fresh service: open the manager and the service with full
// access, send the control unless the service is there already, then wait
// 500 ms, poll every 1000 ms while it reports the pending state (or still
// the state it had, until it takes the request up), and wait another 500 ms. The polling is bounded (kServicePendingLimitMs), so a
// service that never settles does not hold its caller forever.
//
// Waits go through a replaceable function, so tests need not sleep. Safe
// from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace platform::install {

inline constexpr uint32_t kServicePendingLimitMs = 60000;

using ServiceWait = std::function<void(uint32_t ms)>;

// True when the service is stopped at the end. False with the thread last
// error when the manager or the service cannot be opened with full access
// (kErrorAccessDenied for a user who is no administrator), the stop was
// refused, or the service was still not stopped when the wait ended.
bool StopServiceAndWait(std::string_view name, const ServiceWait& wait = {});

// The same for starting: true when the service runs at the end.
bool StartServiceAndWait(std::string_view name, const ServiceWait& wait = {});

}  // namespace platform::install
