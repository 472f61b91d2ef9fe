/*
 * Serves the class objects of one server library and writes or removes its registry entries. The
 * class table drives both jobs: GetClassObject searches it and fills the matching factory slot,
 * while registration and unregistration walk it from first to last. The InprocServer32, ProgID and
 * CLSID values written here are the ones ComRuntime.cpp looks up, so the key names must agree in
 * both places.
 */
#include "platform/com/ComServerModule.h"

#include "platform/com/ComRegistry.h"
#include "platform/com/ComString.h"

#include <cstdio>

namespace platform {

// The type library description and the class table are referred to, not copied, so both must
// outlive the module. Each class starts with a null factory slot at its own index.
ComServerModule::ComServerModule(const TypeLibDesc& typeLib, std::span<const ComClassEntry> classes)
    : typeLib_(typeLib), classes_(classes), factories_(classes.size(), nullptr) {}

ComServerModule::~ComServerModule() {
  for (IClassFactory* f : factories_)
    if (f) f->Release();
}

std::string ComServerModule::ModulePath() const { return ModulePathOf(this); }

HRESULT ComServerModule::GetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  for (size_t i = 0; i < classes_.size(); ++i) {
    if (classes_[i].clsid != rclsid) continue;
    // Held while the factory is made, so two first requests cannot both make one. The slot keeps
    // its reference until the destructor; QueryInterface gives the caller another.
    std::scoped_lock lock(mutex_);
    if (factories_[i] == nullptr) {
      const HRESULT hr = classes_[i].createFactory(&factories_[i]);
      if (FAILED(hr)) return hr;
    }
    return factories_[i]->QueryInterface(riid, ppv);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT ComServerModule::CanUnloadNow() const {
  return module_.GetLockCount() == 0 ? S_OK : S_FALSE;
}

HRESULT ComServerModule::RegisterClass(ITypeLib* typeLib, const ComClassEntry& entry, const std::string& path) {
  ITypeInfo* info = nullptr;
  // A class that the type library does not describe fails here, before any of its keys are
  // written.
  HRESULT hr = typeLib->GetTypeInfoOfGuid(entry.clsid, &info);
  if (FAILED(hr)) return hr;
  BSTR doc = nullptr;
  hr = info->GetDocumentation(MEMBERID_NIL, nullptr, &doc, nullptr, nullptr);
  info->Release();
  if (FAILED(hr)) return hr;
  const std::string help = Utf8FromUtf16(BstrView(doc));
  SysFreeString(doc);

  // The path is written as it is: Linux has no short form of a path with blanks.
  const std::string clsid = GuidToString(entry.clsid);
  const std::string classKey = "CLSID\\" + clsid;
  char version[32];
  std::snprintf(version, sizeof version, "%d.%d", typeLib_.majorVersion, typeLib_.minorVersion);
  // The chain stops at the first failed write, and keys written before it remain. The CLSID key
  // names the ProgID and the ProgID key names the CLSID, so lookup works both ways.
  const bool ok = ComRegistry::SetString(classKey, "", help) &&
                  ComRegistry::SetString(classKey + "\\InprocServer32", "", path) &&
                  ComRegistry::SetString(classKey + "\\InprocServer32", "ThreadingModel", entry.threadingModel) &&
                  ComRegistry::SetString(classKey + "\\ProgID", "", entry.progId) &&
                  ComRegistry::SetString(classKey + "\\Version", "", version) &&
                  ComRegistry::SetString(classKey + "\\Typelib", "", GuidToString(typeLib_.libid)) &&
                  ComRegistry::SetString(entry.progId, "", help) &&
                  ComRegistry::SetString(std::string(entry.progId) + "\\CLSID", "", clsid);
  return ok ? S_OK : SELFREG_E_CLASS;
}

HRESULT ComServerModule::RegisterServer() {
  const std::string path = ModulePath();
  if (path.empty()) return E_UNEXPECTED;
  const std::u16string widePath = Utf16FromUtf8(path);
  ITypeLib* typeLib = nullptr;
  HRESULT hr = LoadTypeLib(widePath.c_str(), &typeLib);
  if (FAILED(hr)) return hr;
  for (const ComClassEntry& entry : classes_) {
    hr = RegisterClass(typeLib, entry, path);
    if (FAILED(hr)) break;  // the classes after it stay unregistered
  }
  // Done last, and only when every class was registered.
  if (SUCCEEDED(hr)) hr = RegisterTypeLib(typeLib, widePath.c_str(), nullptr);
  typeLib->Release();
  return hr;
}

HRESULT ComServerModule::UnregisterServer() {
  bool ok = true;
  for (const ComClassEntry& entry : classes_) {
    // DeleteTree stands left of "&& ok" so that it still runs after an earlier failure; the other
    // order would skip the remaining keys.
    ok = ComRegistry::DeleteTree("CLSID\\" + GuidToString(entry.clsid)) && ok;
    ok = ComRegistry::DeleteTree(entry.progId) && ok;
  }
  return ok ? S_OK : SELFREG_E_CLASS;
}

}  // namespace platform
