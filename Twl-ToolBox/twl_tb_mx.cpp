#include "Twl-ToolBox/twl_tb_mx.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "Twl-ToolBox/memory_block.h"
#include "platform/core/critical_section.h"
#include "platform/core/last_error.h"
#include "platform/ipc/mutex.h"

namespace {

constexpr char kGlobalMutexPrefix[] = "Global\\TwlTbGblMutex-";
constexpr uint32_t kGlobalMutexWaitMs = 250;

// Only a block made for a local mutex is taken for one, so a stray pointer is
// refused instead of being run as a lock.
platform::CriticalSection* LocalMutexOf(void* mutex) {
  if (mutex == nullptr || twl::tb::BlockSize(mutex) != sizeof(platform::CriticalSection)) return nullptr;
  return static_cast<platform::CriticalSection*>(mutex);
}

struct GlobalMutexHandle {
  std::unique_ptr<platform::ipc::NamedMutex> mutex;
};

}  // namespace

extern "C" {

void* Twl_Tb_Mx_CreateLocMutex(void) {
  void* block = twl::tb::AllocateBlock(sizeof(platform::CriticalSection));
  if (block == nullptr) return nullptr;
  static_assert(alignof(platform::CriticalSection) <= alignof(std::max_align_t));
  return new (block) platform::CriticalSection();
}

void Twl_Tb_Mx_DestroyLocMutex(void* mutex) {
  platform::CriticalSection* section = LocalMutexOf(mutex);
  if (section == nullptr) return;
  section->~CriticalSection();
  twl::tb::FreeBlock(mutex);
}

void Twl_Tb_Mx_EnterLocMutex(void* mutex) {
  if (platform::CriticalSection* section = LocalMutexOf(mutex)) section->Enter();
}

void Twl_Tb_Mx_LeaveLocMutex(void* mutex) {
  if (platform::CriticalSection* section = LocalMutexOf(mutex)) section->Leave();
}

void* Twl_Tb_Mx_LockGblMutex(const char* name) {
  if (name == nullptr) {
    platform::SetLastError(platform::kErrorInvalidParameter);
    return nullptr;
  }
  try {
    auto handle = std::make_unique<GlobalMutexHandle>();
    handle->mutex = platform::ipc::NamedMutex::OpenOrCreate(std::string(kGlobalMutexPrefix) + name);
    if (!handle->mutex) return nullptr;
    const platform::ipc::WaitResult result = handle->mutex->Wait(kGlobalMutexWaitMs);
    if (result == platform::ipc::WaitResult::kSignaled) return handle.release();
    // A mutex whose holder died is owned now, but what it guarded may be half
    // done: the caller gets nothing. It is given back before the handle
    // closes, so it is free, not abandoned again, and the next lock has it.
    if (result == platform::ipc::WaitResult::kAbandoned) handle->mutex->Release();
    if (result == platform::ipc::WaitResult::kTimeout) platform::SetLastError(platform::kErrorTimeout);
    return nullptr;
  } catch (const std::bad_alloc&) {
    platform::SetLastError(platform::kErrorNotEnoughMemory);
    return nullptr;
  }
}

void Twl_Tb_Mx_UnlockGblMutex(void* handle) {
  if (handle == nullptr) return;
  std::unique_ptr<GlobalMutexHandle> owned(static_cast<GlobalMutexHandle*>(handle));
  owned->mutex->Release();
}

}  // extern "C"

