/*
 * Loads a COM server library and follows it from registration, through creation by name, to the
 * moment it may be unloaded. Server fetches the library's exports; its registration call writes
 * keys that the tests read back through ComRegistry and that CoCreateInstance needs to find the
 * library. Each test declares a TempRegistry before anything else, and the failure test counts on
 * finding no class registered. Live objects are counted inside the loaded library, so the tests
 * ask its DllCanUnloadNow.
 */
#include "TempRegistry.h"
#include "com_test_server/TestCalc.h"

#include "platform/com/ComPtr.h"
#include "platform/com/ComRegistry.h"
#include "platform/com/ComRuntime.h"
#include "platform/com/ComString.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

using namespace platform;
using namespace comtest;

namespace comtest {
ComModule& TestModule() {  // unused here: objects come from the loaded server
  static ComModule module;
  return module;
}
}  // namespace comtest

namespace {

// The handle is not closed, so the library stays loaded and its state carries over between tests
// in one process. Each test must therefore release its objects and undo its locks.
struct Server {
  Server() {
    // RTLD_NOW makes an unresolved symbol fail here and not at some later call. RTLD_LOCAL keeps
    // the server's symbols out of general lookup, so they are reached through this handle.
    handle = ::dlopen(COM_TEST_SERVER, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(handle, nullptr) << ::dlerror();
    reg = reinterpret_cast<HRESULT (*)()>(::dlsym(handle, "DllRegisterServer"));
    unreg = reinterpret_cast<HRESULT (*)()>(::dlsym(handle, "DllUnregisterServer"));
    canUnload = reinterpret_cast<HRESULT (*)()>(::dlsym(handle, "DllCanUnloadNow"));
  }
  void* handle = nullptr;
  HRESULT (*reg)() = nullptr;
  HRESULT (*unreg)() = nullptr;
  HRESULT (*canUnload)() = nullptr;
};

// Resolves symbolic links and relative parts, so that two spellings of one path compare equal. It
// throws if the file does not exist.
std::string Canonical(const char* p) { return std::filesystem::canonical(p).string(); }

}  // namespace

TEST(ComRuntime, RegistrationWritesClassProgIdAndTypeLibKeys) {
  TempRegistry reg;
  Server server;
  ASSERT_EQ(server.reg(), S_OK);
  const std::string clsid = GuidToString(CLSID_TestCalc);
  const std::string key = "CLSID\\" + clsid;
  EXPECT_EQ(ComRegistry::GetString(key), "TestCalc Object");
  EXPECT_EQ(ComRegistry::GetString(key + "\\InprocServer32"), Canonical(COM_TEST_SERVER));
  EXPECT_EQ(ComRegistry::GetString(key + "\\InprocServer32", "ThreadingModel"), "Apartment");
  EXPECT_EQ(ComRegistry::GetString(key + "\\ProgID"), "ComTest.TestCalc");
  EXPECT_EQ(ComRegistry::GetString(key + "\\Version"), "1.0");
  EXPECT_EQ(ComRegistry::GetString(key + "\\Typelib"), GuidToString(LIBID_TestCalcLib));
  EXPECT_EQ(ComRegistry::GetString("ComTest.TestCalc"), "TestCalc Object");
  EXPECT_EQ(ComRegistry::GetString("ComTest.TestCalc\\CLSID"), clsid);
  const std::string lib = "TypeLib\\" + GuidToString(LIBID_TestCalcLib) + "\\1.0";
  EXPECT_EQ(ComRegistry::GetString(lib), "TestCalc Library");
  // The key spells the locale in hexadecimal without a prefix: 409 is the 0x409 passed to
  // LoadRegTypeLib below.
  EXPECT_EQ(ComRegistry::GetString(lib + "\\409\\win32"), Canonical(COM_TEST_SERVER));
  EXPECT_EQ(ComRegistry::GetString("Interface\\" + GuidToString(IID_ITestCalc)), "ITestCalc");

  ComPtr<ITypeLib> tl;
  ASSERT_EQ(LoadRegTypeLib(LIBID_TestCalcLib, 1, 0, 0x409, &tl), S_OK);
  EXPECT_EQ(tl->GetTypeInfoCount(), 3u);

  ASSERT_EQ(server.unreg(), S_OK);
  EXPECT_FALSE(ComRegistry::KeyExists(key));
  EXPECT_FALSE(ComRegistry::KeyExists("ComTest.TestCalc"));
  EXPECT_TRUE(ComRegistry::KeyExists(lib));  // the type library stays registered
  EXPECT_EQ(server.unreg(), S_OK);           // nothing left to remove is no failure
}

TEST(ComRuntime, CreatesByProgIdThroughTheRegistry) {
  TempRegistry reg;
  Server server;
  ASSERT_EQ(server.reg(), S_OK);
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"ComTest.TestCalc", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_TestCalc);
  LPOLESTR progId = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(clsid, &progId), S_OK);
  EXPECT_EQ(std::u16string_view(progId), u"ComTest.TestCalc");
  // The string comes from the COM task allocator and has to go back to it.
  CoTaskMemFree(progId);

  ComPtr<IDispatch> disp;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IDispatch, disp.AsOut()), S_OK);
  // S_FALSE means the library must stay loaded. disp and calc refer to one object, so both have to
  // be reset before the answer becomes S_OK.
  EXPECT_EQ(server.canUnload(), S_FALSE);
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"VALUE")};
  DISPID id = 0;
  ASSERT_EQ(disp->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_I4;
  arg.lVal = 8;
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params{&arg, &put, 1, 1};
  ASSERT_EQ(disp->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr), S_OK);
  ComPtr<ITestCalc> calc;
  // The value was put by late binding and is read back through the vtable, which shows that both
  // routes reach the same object.
  ASSERT_EQ(disp.As(calc), S_OK);
  int32_t v = 0;
  calc->get_Value(&v);
  EXPECT_EQ(v, 8);
  calc.Reset();
  disp.Reset();
  EXPECT_EQ(server.canUnload(), S_OK);
}

TEST(ComRuntime, FailuresOfLookupAndLoading) {
  TempRegistry reg;
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(u"ComTest.Nothing", &clsid), CO_E_CLASSSTRING);
  // A program id serves as a key name in the registry, so one that contains a path is answered as
  // an unknown class and not followed to another key.
  EXPECT_EQ(CLSIDFromProgID(u"..\\CLSID", &clsid), CO_E_CLASSSTRING);
  void* p = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_TestCalc, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
  LPOLESTR progId = nullptr;
  EXPECT_EQ(ProgIDFromCLSID(CLSID_TestCalc, &progId), REGDB_E_CLASSNOTREG);

  const std::string key = "CLSID\\" + GuidToString(CLSID_TestCalc) + "\\InprocServer32";
  // This one value is enough for the class to count as registered, so the failure moves on from
  // lookup to loading.
  ASSERT_TRUE(ComRegistry::SetString(key, "", "/nonexistent/libNothing.so"));
  EXPECT_EQ(CoCreateInstance(CLSID_TestCalc, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), CO_E_DLLNOTFOUND);
  // A library without the class-object export.
  Dl_info info{};
  // Finds the file that holds SysAllocString. It surely exists and can be loaded, so the error
  // that follows comes from the missing export and not from the path.
  ASSERT_NE(::dladdr(reinterpret_cast<void*>(&SysAllocString), &info), 0);
  ASSERT_TRUE(ComRegistry::SetString(key, "", info.dli_fname));
  EXPECT_EQ(CoCreateInstance(CLSID_TestCalc, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), CO_E_ERRORINDLL);
  // The entry is for an in-process server and does not serve a request for a local one. The
  // unknown context bit below is a bad argument instead.
  EXPECT_EQ(CoCreateInstance(CLSID_TestCalc, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CoCreateInstance(CLSID_TestCalc, nullptr, 0x80000000u, IID_IUnknown, &p), E_INVALIDARG);
  EXPECT_EQ(p, nullptr);
}

TEST(ComRuntime, ServerAnswersUnknownClassesAndAggregationRules) {
  TempRegistry reg;
  Server server;
  auto get = reinterpret_cast<DllGetClassObjectFn>(::dlsym(server.handle, "DllGetClassObject"));
  ASSERT_NE(get, nullptr);
  void* p = nullptr;
  // An interface id used as a class id is just a class this server does not have.
  EXPECT_EQ(get(IID_ITestCalc, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
  ComPtr<IClassFactory> f1, f2;
  ASSERT_EQ(get(CLSID_TestCalc, IID_IClassFactory, f1.AsOut()), S_OK);
  ASSERT_EQ(get(CLSID_TestCalc, IID_IClassFactory, f2.AsOut()), S_OK);
  EXPECT_EQ(f1.Get(), f2.Get());  // made once, then kept
  f1->LockServer(TRUE);
  EXPECT_EQ(server.canUnload(), S_FALSE);
  f1->LockServer(FALSE);
  // f1 and f2 are still held here, so a factory alone does not keep the library loaded; only the
  // lock did.
  EXPECT_EQ(server.canUnload(), S_OK);
  IUnknown* outer = f1.Get();  // any object will do: the request is refused before use
  EXPECT_EQ(f1->CreateInstance(outer, IID_IDispatch, &p), CLASS_E_NOAGGREGATION);
  // The server is not registered in this test, yet the answer is not REGDB_E_CLASSNOTREG: the
  // aggregation rule is checked before the class is looked up.
  EXPECT_EQ(CoCreateInstance(CLSID_TestCalc, outer, CLSCTX_INPROC_SERVER, IID_IDispatch, &p), CLASS_E_NOAGGREGATION);
}
