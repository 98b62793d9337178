// The in-process component ABI that the universal printer driver speaks with
// its plug-in modules (the rendering plug-in and, later, the user-interface
// plug-in): interface tables laid out as plain C structs of function
// pointers, every method taking the object as its first argument, result
// codes as 32-bit numbers and interfaces named by GUIDs. A plug-in module is
// a shared library exporting DllGetClassObject and DllCanUnloadNow.
//
// The layouts are fixed: a plug-in built elsewhere against this header meets
// the driver's objects slot for slot, so every table carries static_asserts
// on its size. Declarations only; thread-safety is each object's business
// (reference counts change atomically in the objects of this package).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/core/guid.h"

namespace platform::com {

using HRESULT = int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);

constexpr bool Succeeded(HRESULT result) { return result >= 0; }
constexpr bool Failed(HRESULT result) { return result < 0; }

// Builds the fixed ids at compile time; a malformed text does not compile.
consteval Guid MakeGuid(const char* text) {
  const auto guid = GuidFromString(text);
  if (!guid) throw "malformed GUID";
  return *guid;
}

inline constexpr Guid IID_IUnknown = MakeGuid("{00000000-0000-0000-C000-000000000046}");
inline constexpr Guid IID_IClassFactory = MakeGuid("{00000001-0000-0000-C000-000000000046}");
// The rendering plug-in's class, its interface and the driver's service
// interface that it queries from the object the driver publishes.
inline constexpr Guid CLSID_OEMRENDER = MakeGuid("{6D6ABF26-9F38-11D1-882A-00C04FB961EC}");
inline constexpr Guid IID_IPrintOemUni = MakeGuid("{D67EBBF0-78BF-11D1-9480-00A0C90640B8}");
inline constexpr Guid IID_IPrintOemDriverUni = MakeGuid("{D67EBBF1-78BF-11D1-9480-00A0C90640B8}");
// The user-interface plug-in's class and interface.
inline constexpr Guid CLSID_OEMUI = MakeGuid("{ABCE80D7-9F46-11D1-882A-00C04FB961EC}");
inline constexpr Guid IID_IPrintOemUI = MakeGuid("{C6A7A9D0-774C-11D1-947F-00A0C90640B8}");

struct IUnknown;
struct IUnknownVtbl {
  // Stores the object's interface `iid` in `*object` with one reference added
  // and answers S_OK; else stores null and answers E_NOINTERFACE (E_POINTER
  // for a null `object`).
  HRESULT (*QueryInterface)(IUnknown* self, const Guid* iid, void** object);
  // The new reference count.
  uint32_t (*AddRef)(IUnknown* self);
  // The new reference count; the object is gone when it reaches 0.
  uint32_t (*Release)(IUnknown* self);
};
// Every interface begins with a pointer to its table, whose first three slots
// are those of IUnknown; any interface pointer may be used as an IUnknown*.
struct IUnknown {
  const IUnknownVtbl* vtable;
};

struct IClassFactory;
struct IClassFactoryVtbl {
  HRESULT (*QueryInterface)(IClassFactory* self, const Guid* iid, void** object);
  uint32_t (*AddRef)(IClassFactory* self);
  uint32_t (*Release)(IClassFactory* self);
  // Creates an object of the factory's class and queries it for `iid`.
  // A non-null `outer` (aggregation) is refused with CLASS_E_NOAGGREGATION.
  HRESULT (*CreateInstance)(IClassFactory* self, IUnknown* outer, const Guid* iid, void** object);
  // Non-zero keeps the module loaded, zero undoes one such call.
  HRESULT (*LockServer)(IClassFactory* self, int32_t lock);
};
struct IClassFactory {
  const IClassFactoryVtbl* vtable;
};

// The two exports of a plug-in module.
using DllGetClassObjectFunction = HRESULT (*)(const Guid* clsid, const Guid* iid, void** object);
using DllCanUnloadNowFunction = HRESULT (*)();
inline constexpr const char* kDllGetClassObjectName = "DllGetClassObject";
inline constexpr const char* kDllCanUnloadNowName = "DllCanUnloadNow";

static_assert(sizeof(IUnknownVtbl) == 3 * sizeof(void*));
static_assert(offsetof(IUnknownVtbl, QueryInterface) == 0 && offsetof(IUnknownVtbl, Release) == 2 * sizeof(void*));
static_assert(sizeof(IClassFactoryVtbl) == 5 * sizeof(void*));
static_assert(offsetof(IClassFactoryVtbl, CreateInstance) == 3 * sizeof(void*));
static_assert(sizeof(IUnknown) == sizeof(void*) && sizeof(IClassFactory) == sizeof(void*));

// Owns one reference to an interface and releases it at the end of its scope.
template <typename Interface>
class ComPtr {
 public:
  ComPtr() = default;
  // Takes over a reference the caller already holds.
  explicit ComPtr(Interface* object) : object_(object) {}
  ~ComPtr() { reset(); }
  ComPtr(ComPtr&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = other.object_;
      other.object_ = nullptr;
    }
    return *this;
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;

  Interface* get() const { return object_; }
  Interface* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // For out parameters: releases what is held and hands out the slot.
  void** put() {
    reset();
    return reinterpret_cast<void**>(&object_);
  }
  void reset() {
    if (object_) object_->vtable->Release(object_);
    object_ = nullptr;
  }

 private:
  Interface* object_ = nullptr;
};

}  // namespace platform::com
