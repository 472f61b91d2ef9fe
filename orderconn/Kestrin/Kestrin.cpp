// The Kestrin in-process server: the class DunmarConnection, its class
// factory, the library's lock count, its four exports and the identifier
// constants of its own type library and of TradeNote's, which it compiles in.
#include "messages/TradeNote/TradeNoteIds.h"
#include "orderconn/Kestrin/KestrinModule.h"
#include "orderconn/Kestrin/TDunmarConnectionImpl.h"
#include "platform/com/ComServerModule.h"

using namespace platform;

namespace Kestrin_tlb {

namespace {

const ComClassEntry kClasses[] = {
    {CLSID_DunmarConnection, "Kestrin.DunmarConnection", "Apartment",
     &ComClassFactory<TDunmarConnectionImpl>::Create},
};

ComServerModule gServer(kKestrinTypeLib, kClasses);
// Lets LoadTypeLib find the description by this library's path.
TypeLibRegistration gTypeLib(kKestrinTypeLib, &gServer);

#define KESTRIN_TLB_ID_ADDRESS(name) &::Kestrin_tlb::name,
// Both type libraries' identifiers, exported as constants (the version script names them).
[[gnu::used]] const void* const kExportedIds[] = {
    KESTRIN_TLB_ID_ADDRESS(LIBID_Kestrin) KESTRIN_TLB_ID_ADDRESS(CLSID_DunmarConnection)
    KESTRIN_TLB_ID_ADDRESS(IID_IDunmarConnection) KESTRIN_TLB_ID_ADDRESS(DIID_IDunmarConnectionEvents)
    TRADENOTE_TLB_IDS(TRADENOTE_TLB_ID_ADDRESS)};

}  // namespace

ComModule& KestrinModule() { return gServer.Module(); }

ModuleHandle KestrinModuleHandle() { return ModuleOfAddress(&gServer); }

}  // namespace Kestrin_tlb

QX_COM_SERVER_EXPORTS(Kestrin_tlb::gServer)
