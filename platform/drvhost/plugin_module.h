// Loading a plug-in module (a shared library exporting DllGetClassObject and
// DllCanUnloadNow) and creating its objects through the class factory.
//
// A PluginModule is used by one thread at a time; several may exist at once.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/drvhost/com.h"

namespace platform::drvhost {

class PluginModule {
 public:
  // Loads the module at `path`. Nothing when it cannot be loaded or lacks
  // DllGetClassObject; `message` (when given) then says why.
  static std::optional<PluginModule> Load(const std::filesystem::path& path, std::string* message = nullptr);

  // Unloads the module, unless it still answers that it cannot be unloaded
  // (objects or server locks outstanding): then it stays mapped, since code
  // of it may still be called.
  ~PluginModule();
  PluginModule(PluginModule&& other) noexcept;
  PluginModule& operator=(PluginModule&& other) = delete;
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;

  // The class factory of `clsid`, queried for `iid` (DllGetClassObject's
  // answer and result).
  com::HRESULT GetClassObject(const Guid& clsid, const Guid& iid, void** object) const;
  // Creates one object of `clsid` and queries it for `iid`: the factory is
  // asked for IUnknown and released again, as the driver does.
  com::HRESULT CreateObject(const Guid& clsid, const Guid& iid, void** object) const;
  // DllCanUnloadNow's answer; S_OK for a module that does not export it.
  com::HRESULT CanUnloadNow() const;

 private:
  PluginModule(void* handle, com::DllGetClassObjectFunction get_class_object,
               com::DllCanUnloadNowFunction can_unload_now)
      : handle_(handle), get_class_object_(get_class_object), can_unload_now_(can_unload_now) {}

  void* handle_ = nullptr;
  com::DllGetClassObjectFunction get_class_object_ = nullptr;
  com::DllCanUnloadNowFunction can_unload_now_ = nullptr;
};

}  // namespace platform::drvhost
