#pragma once
// Object creation through the registry: a class's InprocServer32 path names
// the shared library, which is loaded with dlopen and asked for its class
// object through its DllGetClassObject export.
#include "platform/com/Unknown.h"

#include <cstddef>

namespace platform {

using CLSCTX = DWORD;
inline constexpr CLSCTX CLSCTX_INPROC_SERVER = 0x1;
inline constexpr CLSCTX CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr CLSCTX CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr CLSCTX CLSCTX_REMOTE_SERVER = 0x10;
inline constexpr CLSCTX CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
inline constexpr CLSCTX CLSCTX_ALL = CLSCTX_SERVER | CLSCTX_INPROC_HANDLER;

inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
inline constexpr DWORD COINIT_MULTITHREADED = 0x0;

// Apartments are not modelled: every object is called on the thread its client
// chose. These keep Windows-shaped client code working.
HRESULT CoInitialize(void* pvReserved);
HRESULT CoInitializeEx(void* pvReserved, DWORD dwCoInit);
void CoUninitialize();

void* CoTaskMemAlloc(size_t cb);
void CoTaskMemFree(void* pv);

// Only in-process servers exist here: a context without CLSCTX_INPROC_SERVER finds no
// server (REGDB_E_CLASSNOTREG); unknown context bits give E_INVALIDARG.
HRESULT CoGetClassObject(REFCLSID rclsid, CLSCTX dwClsContext, void* pvReserved, REFIID riid, void** ppv);
HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, CLSCTX dwClsContext, REFIID riid, void** ppv);

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, CLSID* lpclsid);
// *lplpszProgID is allocated with CoTaskMemAlloc; the caller frees it.
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID);

}  // namespace platform
