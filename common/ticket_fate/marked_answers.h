// Telling the answers to one's own record inquiry from answers the port still
// owes earlier holders (a status poller or a channel client whose inquiry
// waited behind a slow ticket and was given up): those arrive first, and
// each looks like any other answer.
//
// A holder sends a marker inquiry first, of a record that orders at or after
// the first record it wants, then its own inquiry, and takes answers only
// from directly behind the marker's answer. One inquiry is answered in
// ascending record order, each record once, so no single inquiry of another
// holder gives the marker's answer followed by the wanted one.
//
// Pure functions; safe from any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "common/printer_command_language.h"

namespace twl {

// The offset in `bytes` of the first head `first` that directly follows a
// whole answer with head `marker` (its four head bytes and its data),
// wherever that pair begins; nullopt while `bytes` holds no such pair. Only
// the heads are compared: the data behind `first` need not have come yet.
std::optional<size_t> FindAnswerBehindMarker(std::span<const uint8_t> bytes, pcl::AnswerHeader marker,
                                             pcl::AnswerHeader first);

// The fewest further bytes before `bytes` could hold a whole answer with head
// `marker` directly followed by the head `first` and the first `behind` bytes
// of that answer's data; 0 when it holds them. Counted from the first place
// where what is there of the two heads matches them, so a reader that asks
// for no more never waits out its time-out for bytes the printer does not owe
// it.
size_t BytesBeforeMarkedAnswer(std::span<const uint8_t> bytes, pcl::AnswerHeader marker, pcl::AnswerHeader first,
                               size_t behind);

}  // namespace twl
