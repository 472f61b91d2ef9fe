#pragma once
// What an in-process server library needs behind its four exports: the class
// objects of its classes, its lock count, and its self-registration from its
// compiled-in type library.
#include "platform/com/ComObject.h"

#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace platform {

struct ComClassEntry {
  CLSID clsid;
  const char* progId;          // "TradeNote.NewTradeNote"
  const char* threadingModel;  // "Apartment"
  HRESULT (*createFactory)(IClassFactory**);
};

class ComServerModule {
 public:
  // The module must be an object of the server library itself: its address
  // tells which file the library was loaded from.
  ComServerModule(const TypeLibDesc& typeLib, std::span<const ComClassEntry> classes);
  ~ComServerModule();
  ComServerModule(const ComServerModule&) = delete;
  ComServerModule& operator=(const ComServerModule&) = delete;

  ComModule& Module() { return module_; }

  // The class factory of a class, made on first request and then kept.
  HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
  // S_OK when no object lives and no factory is locked.
  HRESULT CanUnloadNow() const;
  // Writes every class's keys, stopping at the first failure, then registers the
  // type library. A failed registry write is reported (SELFREG_E_CLASS).
  HRESULT RegisterServer();
  // Removes every class's keys; the type library stays registered.
  HRESULT UnregisterServer();

  // The library's file, canonical; empty when unknown.
  std::string ModulePath() const;

 private:
  HRESULT RegisterClass(ITypeLib* typeLib, const ComClassEntry& entry, const std::string& path);

  const TypeLibDesc& typeLib_;
  std::span<const ComClassEntry> classes_;
  ComModule module_;
  std::mutex mutex_;                        // guards factories_
  std::vector<IClassFactory*> factories_;  // parallel to classes_
};

}  // namespace platform

// Defines a server library's four exports, each passing to its ComServerModule
// object `server` (named from the global namespace).
#define QX_COM_SERVER_EXPORTS(server)                                                             \
  extern "C" __attribute__((visibility("default"))) platform::HRESULT DllGetClassObject(          \
      platform::REFCLSID rclsid, platform::REFIID riid, void** ppv) {                             \
    return server.GetClassObject(rclsid, riid, ppv);                                              \
  }                                                                                               \
  extern "C" __attribute__((visibility("default"))) platform::HRESULT DllCanUnloadNow() {         \
    return server.CanUnloadNow();                                                                 \
  }                                                                                               \
  extern "C" __attribute__((visibility("default"))) platform::HRESULT DllRegisterServer() {       \
    return server.RegisterServer();                                                               \
  }                                                                                               \
  extern "C" __attribute__((visibility("default"))) platform::HRESULT DllUnregisterServer() {     \
    return server.UnregisterServer();                                                             \
  }
