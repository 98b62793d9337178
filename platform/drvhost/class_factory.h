// The class factory a plug-in module hands out from DllGetClassObject: it
// answers IUnknown and IClassFactory, refuses aggregation, makes objects
// through the module's create function and counts the module's server locks
// (which the module's DllCanUnloadNow reads). One template, so every plug-in
// module of the driver meets the driver with the same factory.
//
// Reference counts and lock counts change atomically; safe from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <new>

#include "platform/drvhost/com.h"

namespace platform::drvhost {

// `Create(iid, object)` makes one object and queries it for `iid` (null and
// E_NOINTERFACE, or E_OUTOFMEMORY, on failure). `Locks` is the module's
// server-lock count.
template <com::HRESULT (*Create)(const Guid* iid, void** object), std::atomic<int32_t>* Locks>
struct ClassFactory {
  com::IClassFactory interface;
  std::atomic<uint32_t> references{1};

  // A new factory queried for `iid` (DllGetClassObject's work once the class
  // is known to be the module's).
  static com::HRESULT Make(const Guid* iid, void** object) {
    if (object) *object = nullptr;
    ClassFactory* factory = new (std::nothrow) ClassFactory;
    if (!factory) return com::E_OUTOFMEMORY;
    const com::HRESULT result = QueryInterface(&factory->interface, iid, object);
    Release(&factory->interface);
    return result;
  }

 private:
  static ClassFactory* Of(com::IClassFactory* self) { return reinterpret_cast<ClassFactory*>(self); }
  static com::HRESULT QueryInterface(com::IClassFactory* self, const Guid* iid, void** object) {
    if (!object) return com::E_POINTER;
    *object = nullptr;
    if (!iid) return com::E_POINTER;
    if (*iid != com::IID_IUnknown && *iid != com::IID_IClassFactory) return com::E_NOINTERFACE;
    AddRef(self);
    *object = self;
    return com::S_OK;
  }
  static uint32_t AddRef(com::IClassFactory* self) { return ++Of(self)->references; }
  static uint32_t Release(com::IClassFactory* self) {
    const uint32_t left = --Of(self)->references;
    if (left == 0) delete Of(self);
    return left;
  }
  static com::HRESULT CreateInstance(com::IClassFactory*, com::IUnknown* outer, const Guid* iid, void** object) {
    if (object) *object = nullptr;
    if (outer) return com::CLASS_E_NOAGGREGATION;
    return Create(iid, object);
  }
  static com::HRESULT LockServer(com::IClassFactory*, int32_t lock) {
    if (lock) {
      ++*Locks;
    } else {
      --*Locks;
    }
    return com::S_OK;
  }

  static constexpr com::IClassFactoryVtbl kVtable = {QueryInterface, AddRef, Release, CreateInstance, LockServer};
  ClassFactory() : interface{&kVtable} {}
};

}  // namespace platform::drvhost
