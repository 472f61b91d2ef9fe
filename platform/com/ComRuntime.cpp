/*
 * Creates objects in process by way of the registry. CoCreateInstance asks CoGetClassObject for
 * the class factory; that turns the CLSID into a library path through ComRegistry, has LoadServer
 * load the library or find it in the table, and calls its entry point. The ProgID functions read
 * related keys to map names to CLSIDs and back. The table of loaded libraries is the shared state,
 * guarded by its mutex.
 */
#include "platform/com/ComRuntime.h"

#include "platform/com/ComRegistry.h"
#include "platform/com/ComString.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

namespace platform {

namespace {

// Server libraries loaded so far; they stay loaded for the life of the process,
// since objects and class factories they handed out may still be alive.
struct ServerLibraries {
  std::mutex mutex;  // guards byPath
  std::unordered_map<std::string, DllGetClassObjectFn> byPath;
};
// The table is allocated once and not deleted, so it can still be used while static objects are
// being destroyed at exit.
ServerLibraries& Libraries() {
  static ServerLibraries* libs = new ServerLibraries();
  return *libs;
}

HRESULT LoadServer(const std::string& path, DllGetClassObjectFn& entry) {
  ServerLibraries& libs = Libraries();
  // Held across dlopen too, so two threads asking for the same new path load it once.
  std::scoped_lock lock(libs.mutex);
  if (auto it = libs.byPath.find(path); it != libs.byPath.end()) {
    entry = it->second;
    return S_OK;
  }
  // RTLD_NOW makes an unresolved symbol fail here instead of at some later call; RTLD_LOCAL keeps
  // one server's exports from satisfying another's symbols.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return CO_E_DLLNOTFOUND;
  auto fn = reinterpret_cast<DllGetClassObjectFn>(::dlsym(handle, "DllGetClassObject"));
  if (fn == nullptr) {
    ::dlclose(handle);
    return CO_E_ERRORINDLL;
  }
  // Successful loads alone are remembered, so a path that failed is tried again on the next
  // request.
  libs.byPath.emplace(path, fn);
  entry = fn;
  return S_OK;
}

}  // namespace

HRESULT CoInitialize(void*) { return S_OK; }
HRESULT CoInitializeEx(void*, DWORD) { return S_OK; }
void CoUninitialize() {}

// malloc(0) may return null, which a caller would take for lack of memory.
void* CoTaskMemAlloc(size_t cb) { return std::malloc(cb == 0 ? 1 : cb); }
void CoTaskMemFree(void* pv) { std::free(pv); }

HRESULT CoGetClassObject(REFCLSID rclsid, CLSCTX ctx, void*, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_INVALIDARG;
  *ppv = nullptr;
  // CLSCTX_ALL is 0x17, so 0x8 is rejected here, while 0x4 passes and then finds no server below.
  if (ctx == 0 || (ctx & ~CLSCTX_ALL) != 0) return E_INVALIDARG;
  if (!(ctx & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  const std::string key = "CLSID\\" + GuidToString(rclsid) + "\\InprocServer32";
  const auto path = ComRegistry::GetString(key);
  if (!path || path->empty()) return REGDB_E_CLASSNOTREG;
  DllGetClassObjectFn entry = nullptr;
  const HRESULT hr = LoadServer(*path, entry);
  if (FAILED(hr)) return hr;
  return entry(rclsid, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* outer, CLSCTX ctx, REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  // An aggregating outer object must ask for IUnknown first, since that is how it gets hold of the
  // inner object's own unknown.
  if (outer != nullptr && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(rclsid, ctx, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(outer, riid, ppv);
  factory->Release();
  return hr;
}

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid) {
  if (progId == nullptr || clsid == nullptr) return E_INVALIDARG;
  const std::string name = Utf8FromUtf16(progId);
  // A backslash would turn the name into a path to a deeper key.
  if (name.empty() || name.find('\\') != std::string::npos) return CO_E_CLASSSTRING;
  const auto text = ComRegistry::GetString(name + "\\CLSID");
  if (!text) return CO_E_CLASSSTRING;
  const auto guid = ParseGuid(*text);
  if (!guid) return CO_E_CLASSSTRING;
  *clsid = *guid;
  return S_OK;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  const auto progId = ComRegistry::GetString("CLSID\\" + GuidToString(clsid) + "\\ProgID");
  if (!progId) return REGDB_E_CLASSNOTREG;
  const std::u16string wide = Utf16FromUtf8(*progId);
  // Room for the terminating null as well: 10 UTF-16 units take 22 bytes.
  auto* buf = static_cast<LPOLESTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(OLECHAR)));
  if (buf == nullptr) return E_OUTOFMEMORY;
  std::memcpy(buf, wide.c_str(), (wide.size() + 1) * sizeof(OLECHAR));
  *out = buf;
  return S_OK;
}

}  // namespace platform
