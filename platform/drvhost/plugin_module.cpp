/*
 * Wraps a dlopen handle and the two functions looked up in it. Load fills all three, CreateObject
 * goes through GetClassObject to a factory and from there to the object, and the destructor asks
 * CanUnloadNow before it closes the handle. Interfaces obtained from the module must be released
 * before that, or the library stays mapped.
 */
#include "platform/drvhost/plugin_module.h"

#include <dlfcn.h>

#include <utility>

#include "platform/core/last_error.h"

namespace platform::drvhost {

std::optional<PluginModule> PluginModule::Load(const std::filesystem::path& path, std::string* message) {
  // RTLD_LOCAL: two plug-ins may export the same names without meeting.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    if (message) *message = "cannot load plug-in " + path.string() + ": " + dlerror();
    // A file that exists but does not load counts as bad data, so callers can tell it from a wrong
    // path.
    SetLastError(std::filesystem::exists(path) ? kErrorInvalidData : kErrorFileNotFound);
    return std::nullopt;
  }
  auto get_class_object =
      reinterpret_cast<com::DllGetClassObjectFunction>(dlsym(handle, com::kDllGetClassObjectName));
  if (!get_class_object) {
    if (message) *message = "plug-in " + path.string() + " does not export " + com::kDllGetClassObjectName;
    dlclose(handle);
    SetLastError(kErrorInvalidData);
    return std::nullopt;
  }
  // This export may be missing; the null pointer is kept and CanUnloadNow then answers S_OK.
  auto can_unload_now = reinterpret_cast<com::DllCanUnloadNowFunction>(dlsym(handle, com::kDllCanUnloadNowName));
  return PluginModule(handle, get_class_object, can_unload_now);
}

PluginModule::~PluginModule() {
  if (handle_ && CanUnloadNow() == com::S_OK) dlclose(handle_);
}

// Clearing the source's handle keeps its destructor from closing the library that the new object
// now owns.
PluginModule::PluginModule(PluginModule&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      get_class_object_(other.get_class_object_),
      can_unload_now_(other.can_unload_now_) {}

com::HRESULT PluginModule::GetClassObject(const Guid& clsid, const Guid& iid, void** object) const {
  if (!object) return com::E_POINTER;
  *object = nullptr;
  return get_class_object_(&clsid, &iid, object);
}

com::HRESULT PluginModule::CreateObject(const Guid& clsid, const Guid& iid, void** object) const {
  if (!object) return com::E_POINTER;
  *object = nullptr;
  com::ComPtr<com::IClassFactory> factory;
  com::HRESULT result = GetClassObject(clsid, com::IID_IClassFactory, factory.put());
  if (com::Failed(result)) return result;
  // A module may report success yet store null; this check prevents a call through a null pointer.
  if (!factory) return com::E_NOINTERFACE;
  com::ComPtr<com::IUnknown> unknown;
  result = factory->vtable->CreateInstance(factory.get(), nullptr, &com::IID_IUnknown, unknown.put());
  if (com::Failed(result)) return result;
  if (!unknown) return com::E_NOINTERFACE;
  result = unknown->vtable->QueryInterface(unknown.get(), &iid, object);
  if (com::Failed(result)) *object = nullptr;
  return result;
}

com::HRESULT PluginModule::CanUnloadNow() const { return can_unload_now_ ? can_unload_now_() : com::S_OK; }

}  // namespace platform::drvhost
