// A loadable in-process server offering TestCalc, for the CoCreateInstance tests.
#include "com_test_server/TestCalc.h"

#include "platform/com/ComServerModule.h"

namespace comtest {

namespace {
const ComClassEntry kClasses[] = {
    {CLSID_TestCalc, "ComTest.TestCalc", "Apartment", &ComClassFactory<TestCalcImpl>::Create}};
ComServerModule gServer(kTestCalcLib, kClasses);
TypeLibRegistration gTypeLib(kTestCalcLib, &gServer);
}  // namespace

ComModule& TestModule() { return gServer.Module(); }

}  // namespace comtest

using namespace platform;

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  return comtest::gServer.GetClassObject(rclsid, riid, ppv);
}
extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return comtest::gServer.CanUnloadNow(); }
extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() { return comtest::gServer.RegisterServer(); }
extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
  return comtest::gServer.UnregisterServer();
}
