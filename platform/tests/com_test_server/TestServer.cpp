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

QX_COM_SERVER_EXPORTS(comtest::gServer)
