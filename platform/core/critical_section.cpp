/*
 * Forwards each call to a recursive mutex, which counts the holder's nested entries.
 */
#include "platform/core/critical_section.h"

namespace platform {

void CriticalSection::Enter() { mutex_.lock(); }
bool CriticalSection::TryEnter() { return mutex_.try_lock(); }
void CriticalSection::Leave() { mutex_.unlock(); }

}  // namespace platform
