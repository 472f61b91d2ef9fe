// The Kestrin library without a connection: its registration, exports, type
// information, the client version number, the connection point and every
// member while the object has no core.
#include "orderconn/Kestrin/KestrinTypeLib.h"
#include "orderconn/Kestrin/KestrinVersion.h"
#include "orderconn/Kestrin/tests/KestrinTestSupport.h"
#include "messages/TradeNote/TradeNoteIds.h"
#include "platform/com/TypeLib.h"
#include "platform/tests/DefinedSymbols.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

using namespace kestrintest;
using namespace Kestrin_tlb;

namespace {

std::string Braced(const GUID& g) { return GuidToString(g); }

// Groups the tests that need registered servers. Those that examine the library file or its tables
// directly use plain TEST and need no registry.
class KestrinServer : public RegisteredServers {};

TEST_F(KestrinServer, RegistersTheClassItsProgIDAndTheTypeLibrary) {
  const std::string cls = "CLSID\\{9CDD273C-C3F9-4150-9079-2B732C9EFA7B}";
  // A missing value reads as "?", which matches no expected text, so the check fails with a
  // readable message instead of reading an empty optional.
  EXPECT_EQ(ComRegistry::GetString(cls).value_or("?"), "DunmarConnection Object");
  // The path is compared in canonical form, so a relative path or symbolic link in the macro does
  // not matter as long as the server registers the resolved one.
  EXPECT_EQ(ComRegistry::GetString(cls + "\\InprocServer32").value_or("?"),
            std::filesystem::canonical(KESTRIN_LIBRARY).string());
  EXPECT_EQ(ComRegistry::GetString(cls + "\\InprocServer32", "ThreadingModel").value_or("?"), "Apartment");
  EXPECT_EQ(ComRegistry::GetString(cls + "\\ProgID").value_or("?"), "Kestrin.DunmarConnection");
  EXPECT_EQ(ComRegistry::GetString(cls + "\\Version").value_or("?"), "1.0");
  EXPECT_EQ(ComRegistry::GetString(cls + "\\Typelib").value_or("?"), "{46091260-130A-4199-B111-117EB8DFEEFC}");
  EXPECT_EQ(ComRegistry::GetString("Kestrin.DunmarConnection").value_or("?"), "DunmarConnection Object");
  EXPECT_EQ(ComRegistry::GetString("Kestrin.DunmarConnection\\CLSID").value_or("?"),
            "{9CDD273C-C3F9-4150-9079-2B732C9EFA7B}");
  EXPECT_EQ(ComRegistry::GetString("TypeLib\\{46091260-130A-4199-B111-117EB8DFEEFC}\\1.0").value_or("?"),
            "Kestrin Library");

  void* handle = ::dlopen(KESTRIN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr);
  auto unreg = reinterpret_cast<HRESULT (*)()>(::dlsym(handle, "DllUnregisterServer"));
  // Unregistering must remove the class key and the ProgID key. It runs through the test's own
  // handle, which stays open until the function has returned.
  ASSERT_EQ(unreg(), S_OK);
  EXPECT_FALSE(ComRegistry::KeyExists(cls));
  EXPECT_FALSE(ComRegistry::KeyExists("Kestrin.DunmarConnection"));
  ::dlclose(handle);
}

// Compares the library's defined symbols with an exact list, so an additional export fails the
// test just as a missing one does. Afterwards two identifiers are read from the loaded library to
// check their values.
TEST(KestrinLibrary, ExportsTheServerEntryPointsAndBothTypeLibrariesIdentifiers) {
  std::vector<std::string> exported;
  int status = 0;
  // A fatal assertion inside the helper would return only from the helper; this wrapper makes it
  // end the test as well.
  ASSERT_NO_FATAL_FAILURE(ReadDefinedSymbols(KESTRIN_LIBRARY, exported, status));
  // Skips only when nothing was read and the tool also reported failure. An empty list with status
  // 0 goes on and fails the comparison below.
  if (exported.empty() && status != 0) GTEST_SKIP() << "nm is not available";
  std::vector<std::string> expected{"DllCanUnloadNow",
                                    "DllGetClassObject",
                                    "DllRegisterServer",
                                    "DllUnregisterServer",
                                    "Kestrin_tlb::LIBID_Kestrin",
                                    "Kestrin_tlb::CLSID_DunmarConnection",
                                    "Kestrin_tlb::IID_IDunmarConnection",
                                    "Kestrin_tlb::DIID_IDunmarConnectionEvents"};
#define EXPECTED_ID(name) expected.push_back("TradeNote_tlb::" #name);
  // Applies the macro to each TradeNote identifier in the list, so the expected names follow that
  // list. A name such as IID_INewTradeNote becomes "TradeNote_tlb::IID_INewTradeNote".
  TRADENOTE_TLB_IDS(EXPECTED_ID)
#undef EXPECTED_ID
  std::sort(exported.begin(), exported.end());
  // Both lists are sorted because the comparison is by position, and the order in which symbols
  // are read has no meaning here.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(exported, expected);

  void* handle = ::dlopen(KESTRIN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr);
  // dlsym needs the mangled name. It is made of lengths and names: 11 for Kestrin_tlb and 22 for
  // CLSID_DunmarConnection. Renaming either one changes this string, and no compiler error would
  // point to it.
  const auto* clsid = static_cast<const GUID*>(::dlsym(handle, "_ZN11Kestrin_tlb22CLSID_DunmarConnectionE"));
  ASSERT_NE(clsid, nullptr);
  EXPECT_EQ(Braced(*clsid), "{9CDD273C-C3F9-4150-9079-2B732C9EFA7B}");
  const auto* diid = static_cast<const GUID*>(::dlsym(handle, "_ZN11Kestrin_tlb28DIID_IDunmarConnectionEventsE"));
  ASSERT_NE(diid, nullptr);
  EXPECT_EQ(Braced(*diid), "{3FCFCED6-0BD8-4519-9D20-24B518F1B04D}");
  ::dlclose(handle);
}

// One expected interface slot. The get and put of a property share name and dispid, so they appear
// as two equal rows.
struct MemberRow {
  const char16_t* name;
  DISPID dispid;
  const char* help;  // null: none
};

// Every member of IDunmarConnection in slot order; a get/put pair takes two slots.
const MemberRow kMembers[] = {
    {u"Create", 1, "Create a connection object with a unique name."},
    {u"Destroy", 2, "Destroy a connection object."},
    {u"Connect", 3, "Connect to the Vantrel Order Gateway"},
    {u"Disconnect", 4, "Disconnect."},
    {u"Logon", 5, "Logon to the Vantrel Order Gateway"},
    {u"NewOrder", 6, "Place a new order"},
    {u"ReplaceOrder", 7, "Send an order replace message."},
    {u"CancelOrder", 8, "Send an order cancel message."},
    {u"Quote", 9, "Send a quote message."},
    {u"QuoteCancel", 10, "Send a quote cancel message."},
    {u"QuoteRequest", 11, "Send a quote request message."},
    {u"Recover", 12, "Recover executions from Order Gateway."},
    {u"ClearMemberID", 14, nullptr},
    {u"ClearMemberID", 14, nullptr},
    {u"IsAdministrator", 15, nullptr},
    {u"SetLanguage", 16, nullptr},
    {u"GenerateUniqueID", 201, nullptr},
    {u"GetBrokerID", 202, nullptr},
    {u"SetBrokerID", 203, nullptr},
    {u"Create2", 204, nullptr},
    {u"BrokerID", 205, nullptr},
    {u"BrokerID", 205, nullptr},
    {u"UseNewFuturesSymbol", 206, nullptr},
    {u"UseNewFuturesSymbol", 206, nullptr},
    {u"SetDebugLog", 207, nullptr},
    {u"OrderStatusRequest", 208, nullptr},
    {u"Recover2", 209, nullptr},
    {u"SendFillZeroQty", 210, nullptr},
    {u"NewsRequest", 211, nullptr},
    {u"LockThisAE", 212, nullptr},
    {u"EnableFilledStatus", 213, nullptr},
};

std::string Doc(ITypeInfo* info, MEMBERID id, std::string* name = nullptr) {
  BSTR n = nullptr, d = nullptr;
  EXPECT_EQ(info->GetDocumentation(id, &n, &d, nullptr, nullptr), S_OK) << id;
  if (name) *name = Utf8FromUtf16(BstrView(n));
  std::string help = d ? Utf8FromUtf16(BstrView(d)) : "<none>";
  // Both strings belong to the caller of GetDocumentation. They have been copied by now, and
  // freeing a null one does nothing.
  SysFreeString(n);
  SysFreeString(d);
  return help;
}

TEST(KestrinTypeLibrary, DescribesTheMembersInSlotOrderWithTheirDispids) {
  const auto members = kIDunmarConnectionDesc.members;
  // Fatal, because the loop indexes kMembers with positions taken from members and would run past
  // its end if the sizes differed.
  ASSERT_EQ(members.size(), std::size(kMembers));
  for (size_t i = 0; i < members.size(); ++i) {
    SCOPED_TRACE(Utf8FromUtf16(kMembers[i].name));
    EXPECT_EQ(Utf16FromUtf8(members[i].name), kMembers[i].name);
    EXPECT_EQ(members[i].dispid, kMembers[i].dispid);
    // The first member has slot 7. The ClearMemberID pair, at positions 12 and 13, therefore has
    // slots 19 and 20, so inserting a row moves every later slot.
    EXPECT_EQ(members[i].slot(), static_cast<int>(7 + i));  // after IDispatch's seven
  }
}

// Checks the same table as a client sees it, through a created object and the registered type
// library. A get/put pair is looked up twice and must give the same answer both times.
TEST_F(KestrinServer, TypeInformationGivesNamesDispidsAndHelpStrings) {
  auto obj = CreateByProgID(u"Kestrin.DunmarConnection");
  ASSERT_TRUE(obj);
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(obj->GetTypeInfo(0, 0, &info), S_OK);
  EXPECT_EQ(Doc(info.Get(), MEMBERID_NIL), "Dispatch interface for DunmarConnection Object");
  for (const MemberRow& m : kMembers) {
    SCOPED_TRACE(Utf8FromUtf16(m.name));
    EXPECT_EQ(IdOf(obj.Get(), m.name), m.dispid);
    std::string name;
    EXPECT_EQ(Doc(info.Get(), m.dispid, &name), m.help ? m.help : "<none>");
    EXPECT_EQ(Utf16FromUtf8(name), m.name);
  }

  ComPtr<ITypeLib> lib;
  // Found through the registry by identifier and version 1.0, so it works only after the fixture
  // has registered the server.
  ASSERT_EQ(LoadRegTypeLib(LIBID_Kestrin, 1, 0, 0x409, &lib), S_OK);
  ComPtr<ITypeInfo> events;
  // The object's own type information describes its dispatch interface; the events are described
  // separately and are fetched from the library by their identifier.
  ASSERT_EQ(lib->GetTypeInfoOfGuid(DIID_IDunmarConnectionEvents, &events), S_OK);
  EXPECT_EQ(Doc(events.Get(), MEMBERID_NIL), "Events interface for DunmarConnection Object");
  const struct {
    const char16_t* name;
    DISPID dispid;
    const char* help;
  } kEvents[] = {
      {u"OnConnected", 1, "Occurs when this connection object connected to the order gateway."},
      {u"OnDisconnected", 2, "Occurs when this connection object disconnected."},
      {u"OnLogonReply", 3, "Occurs when the order gateway reply the logon result."},
      {u"OnExecutionReport", 4, "Occurs when an execution report arrived."},
      {u"OnRecoverFinished", 5, "Occurs when recover execution reports finished."},
      {u"OnNews", 201, nullptr},
  };
  for (const auto& e : kEvents) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(e.name)};
    // No event has dispid 0, so an id left unwritten would fail the comparison.
    MEMBERID id = 0;
    ASSERT_EQ(events->GetIDsOfNames(names, 1, &id), S_OK);
    EXPECT_EQ(id, e.dispid);
    EXPECT_EQ(Doc(events.Get(), id), e.help ? e.help : "<none>");
  }
  ComPtr<ITypeInfo> coclass;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(CLSID_DunmarConnection, &coclass), S_OK);
  EXPECT_EQ(Doc(coclass.Get(), MEMBERID_NIL), "DunmarConnection Object");
  BSTR libHelp = nullptr;
  // Index -1 asks for the library itself rather than one of its types.
  ASSERT_EQ(lib->GetDocumentation(-1, nullptr, &libHelp, nullptr, nullptr), S_OK);
  EXPECT_EQ(Utf8FromUtf16(BstrView(libHelp)), "Kestrin Library");
  SysFreeString(libHelp);
}

TEST_F(KestrinServer, TheClassNamesItsEventsAsItsSourceAndTheLibraryImportsTradeNote) {
  ComPtr<ITypeLib> lib;
  ASSERT_EQ(LoadRegTypeLib(LIBID_Kestrin, 1, 0, 0x409, &lib), S_OK);
  ComPtr<ITypeInfo> coclass;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(CLSID_DunmarConnection, &coclass), S_OK);
  // What a client does to find the events: walk the implemented interfaces for the source.
  std::vector<std::pair<std::string, INT>> implemented;
  // The number of interfaces is not asked for: the walk ends when an index is answered with
  // TYPE_E_ELEMENTNOTFOUND.
  for (UINT i = 0;; ++i) {
    INT flags = -1;
    const HRESULT hr = coclass->GetImplTypeFlags(i, &flags);
    if (hr == TYPE_E_ELEMENTNOTFOUND) break;
    ASSERT_EQ(hr, S_OK);
    DWORD href = 0;
    // The handle has meaning only for the type information that issued it, so it is resolved
    // through coclass again.
    ASSERT_EQ(coclass->GetRefTypeOfImplType(i, &href), S_OK);
    ComPtr<ITypeInfo> type;
    ASSERT_EQ(coclass->GetRefTypeInfo(href, &type), S_OK);
    std::string name;
    Doc(type.Get(), MEMBERID_NIL, &name);
    implemented.emplace_back(name, flags);
    // Bounds the walk, so type information that kept answering with S_OK would fail here instead
    // of looping on.
    ASSERT_LT(i, 8u);
  }
  // Order matters in this comparison. The source flag marks the interface that the object calls on
  // its clients; both entries are defaults, one for incoming calls and one for events.
  EXPECT_EQ(implemented, (std::vector<std::pair<std::string, INT>>{
                             {"IDunmarConnection", IMPLTYPEFLAG_FDEFAULT},
                             {"IDunmarConnectionEvents", IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}}));
  DWORD href = 0;
  // Index 2 is the first one past the two interfaces, and this method must refuse it as
  // GetImplTypeFlags does.
  EXPECT_EQ(coclass->GetRefTypeOfImplType(2, &href), TYPE_E_ELEMENTNOTFOUND);

  // The imported library is TradeNote's, with the message interfaces and the two enumerations.
  const TypeLibDesc* desc = TypeLibDescOf(lib.Get());
  ASSERT_NE(desc, nullptr);
  ASSERT_EQ(desc->imports.size(), 1u);
  ComPtr<ITypeLib> imported;
  // Uses the identifier and version recorded in the import itself, so this shows that the
  // reference can be resolved in the registry and not merely that it is present.
  ASSERT_EQ(LoadRegTypeLib(desc->imports[0].libid, desc->imports[0].majorVersion, desc->imports[0].minorVersion,
                           0x409, &imported),
            S_OK);
  BSTR name = nullptr;
  ASSERT_EQ(imported->GetDocumentation(-1, &name, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(Utf8FromUtf16(BstrView(name)), "TradeNote");
  SysFreeString(name);
  ComPtr<ITypeInfo> note;
  EXPECT_EQ(imported->GetTypeInfoOfGuid(TradeNote_tlb::IID_INewTradeNote, &note), S_OK);
  std::vector<std::string> enums;
  for (UINT i = 0; i < imported->GetTypeInfoCount(); ++i) {
    TYPEKIND kind{};
    imported->GetTypeInfoType(i, &kind);
    ComPtr<ITypeInfo> info;
    imported->GetTypeInfo(i, &info);
    std::string enumName;
    Doc(info.Get(), MEMBERID_NIL, &enumName);
    // The library holds other kinds of types too, so only the names of enumerations are collected
    // for the two searches below.
    if (kind == TKIND_ENUM) enums.push_back(enumName);
  }
  EXPECT_NE(std::find(enums.begin(), enums.end(), "MarketEnum"), enums.end());
  EXPECT_NE(std::find(enums.begin(), enums.end(), "MessageTypeEnum"), enums.end());
}

// Finds each enumeration by walking the library and then checks its help text and that of its
// members. Texts are compared letter for letter; the numeric values of the members are not
// checked.
TEST_F(KestrinServer, TypeLibraryHoldsTheFourEnumerationsWithTheirHelpStrings) {
  ComPtr<ITypeLib> lib;
  ASSERT_EQ(LoadRegTypeLib(LIBID_Kestrin, 1, 0, 0x409, &lib), S_OK);
  const struct {
    const char* enumName;
    const char* enumHelp;
    std::vector<std::pair<const char16_t*, const char*>> members;
  } kEnums[] = {
      {"RecoverTypeEnum", "Recover Execution Report types enumeration.",
       {{u"rtConfirm", "Execution report to confirm new order."},
        {u"rtFilled", "Execution reports for filled."},
        {u"rtAll", "All execution repoorts."}}},
      {"RecoverMarketEnum", "Recover market types enumeration",
       {{u"rmFutures", "Recover Futures executions."},
        {u"rmOption", "Recover Option executions."},
        {u"rmTSE", "Recover all executions."},
        {u"rmOTC", "<none>"},
        {u"rmAll", "<none>"}}},
      {"MessageLanguageEnum", "<none>", {{u"mlEnglish", "<none>"}, {u"mlChinese", "<none>"}}},
      {"ConnectionTypeEnum", "<none>", {{u"ctSendOrder", "<none>"}, {u"ctRecvExecution", "<none>"}, {u"ctBoth", "<none>"}}},
  };
  for (const auto& e : kEnums) {
    SCOPED_TRACE(e.enumName);
    ComPtr<ITypeInfo> info;
    // Stops as soon as info is set. The kind is tested along with the name, so a type of another
    // kind with the same name is passed over.
    for (UINT i = 0; i < lib->GetTypeInfoCount() && !info; ++i) {
      TYPEKIND kind{};
      lib->GetTypeInfoType(i, &kind);
      ComPtr<ITypeInfo> candidate;
      lib->GetTypeInfo(i, &candidate);
      std::string name;
      Doc(candidate.Get(), MEMBERID_NIL, &name);
      if (kind == TKIND_ENUM && name == e.enumName) info = std::move(candidate);
    }
    // An enumeration that was not found ends the test here, before the null pointer is used.
    ASSERT_TRUE(info);
    EXPECT_EQ(Doc(info.Get(), MEMBERID_NIL), e.enumHelp);
    for (const auto& [member, help] : e.members) {
      LPOLESTR names[] = {const_cast<LPOLESTR>(member)};
      MEMBERID id = MEMBERID_NIL;
      ASSERT_EQ(info->GetIDsOfNames(names, 1, &id), S_OK) << Utf8FromUtf16(member);
      EXPECT_EQ(Doc(info.Get(), id), help) << Utf8FromUtf16(member);
    }
  }
}

TEST(KestrinVersion, NumberFromTheFileVersionAndTwentyThousandWhenUnreadable) {
  // The expected 31507 equals 3 * 10000 + 15 * 100 + 7, and 20005 below equals 2 * 10000 + 0 * 100
  // + 5. The third part is zero in both samples, so its effect is not tested.
  const VS_FIXEDFILEINFO v3 = MakeFixedFileInfo(3, 15, 0, 207);
  EXPECT_EQ(ClientVersionOf(&v3), 31507);
  const VS_FIXEDFILEINFO v2 = MakeFixedFileInfo(2, 0, 0, 5);
  EXPECT_EQ(ClientVersionOf(&v2), 20005);
  EXPECT_EQ(ClientVersionOf(nullptr), 20000);
  // This program carries version 3.15.0.207, found through the address of the
  // code that reads it.
  EXPECT_EQ(ClientVersion(), 31507);
  // A module without a version resource.
  VS_FIXEDFILEINFO none{};
  // The address of dlopen serves as one that lies outside this program's own code, so the lookup
  // reaches a different module.
  EXPECT_FALSE(GetModuleFixedFileInfo(ModuleOfAddress(reinterpret_cast<const void*>(&::dlopen)), &none));
}

TEST_F(KestrinServer, ConnectionPointTakesEightSinksInFirstFreeSlots) {
  auto obj = CreateByProgID(u"Kestrin.DunmarConnection");
  ASSERT_TRUE(obj);
  // One sink more than the connection point accepts; the ninth is first refused and later takes a
  // slot that has been freed.
  EventSink sinks[9];
  DWORD cookies[9] = {};
  for (int i = 0; i < 8; ++i) {
    HRESULT hr = E_FAIL;
    cookies[i] = Advise(obj.Get(), &sinks[i], &hr);
    ASSERT_EQ(hr, S_OK);
  }
  HRESULT hr = S_OK;
  Advise(obj.Get(), &sinks[8], &hr);
  // hr was set to S_OK before the call, so a refusal that was not reported would show.
  EXPECT_EQ(hr, CONNECT_E_ADVISELIMIT);
  // Back at the test's own reference: whatever the refused Advise took while asking for the
  // interface has been released.
  EXPECT_EQ(sinks[8].refs, 1u);
  EXPECT_EQ(Unadvise(obj.Get(), cookies[2]), S_OK);
  EXPECT_EQ(Unadvise(obj.Get(), cookies[2]), CONNECT_E_NOCONNECTION);
  // The freed slot is used again and gives the same cookie as before, so a cookie identifies a
  // slot and not a particular sink.
  EXPECT_EQ(Advise(obj.Get(), &sinks[8], &hr), cookies[2]);

  EventSink plain;
  plain.answersEventInterface = false;
  Advise(obj.Get(), &plain, &hr);
  // All eight slots are taken again at this point, yet the answer is not the limit error. The
  // sink's interface is thus asked for before a free slot is sought.
  EXPECT_EQ(hr, CONNECT_E_CANNOTCONNECT);

  ComPtr<IConnectionPointContainer> cpc;
  ASSERT_EQ(obj->QueryInterface(IID_IConnectionPointContainer, cpc.AsOut()), S_OK);
  ComPtr<IConnectionPoint> none;
  EXPECT_EQ(cpc->FindConnectionPoint(IID_IDispatch, &none), CONNECT_E_NOCONNECTION);

  // The last release lets every sink go.
  cpc.Reset();
  // The container pointer also holds a reference to the object, so it is reset first; otherwise
  // this would not be the last release and the sinks would still be held.
  obj.Reset();
  for (auto& s : sinks) EXPECT_EQ(s.refs, 1u);
}

// Every member while the object has no core: S_OK, nothing done, outputs untouched.
TEST_F(KestrinServer, EveryMemberWithoutACoreAnswersOkAndLeavesOutputsAlone) {
  auto obj = CreateByProgID(u"Kestrin.DunmarConnection");
  ASSERT_TRUE(obj);
  EventSink sink;
  // Connected so that an event fired by any of the calls would be recorded; the empty list checked
  // below would mean little without a sink.
  Advise(obj.Get(), &sink);
  ExpectEveryMemberDoesNothing(obj.Get());
  EXPECT_TRUE(sink.events.empty());
  obj.Reset();  // lets the sink go while it lives
  EXPECT_EQ(sink.refs, 1u);
}

TEST_F(KestrinServer, CanUnloadOnlyWithoutLiveObjectsAndAggregates) {
  // Opening the library that the runtime also loads gives the same loaded copy, so this function
  // sees the count of the objects created below.
  void* handle = ::dlopen(KESTRIN_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr);
  auto canUnload = reinterpret_cast<HRESULT (*)()>(::dlsym(handle, "DllCanUnloadNow"));
  {
    // The inner scope releases the object before the next check. While it lives the answer must be
    // S_FALSE.
    auto obj = CreateByProgID(u"Kestrin.DunmarConnection");
    EXPECT_EQ(canUnload(), S_FALSE);
  }
  EXPECT_EQ(canUnload(), S_OK);

  // Inside an aggregate the object answers through the outer object's IUnknown.
  struct Outer final : IUnknown {
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
      if (riid == IID_IUnknown) {
        *ppv = this;
        return S_OK;
      }
      return inner->QueryInterface(riid, ppv);
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    ULONG refs = 1;
    IUnknown* inner = nullptr;
  } outer;
  // Creation inside an aggregate must ask for IID_IUnknown. The pointer received is the inner
  // object's own IUnknown, which controls its lifetime, while its other interfaces count
  // references on outer.
  ASSERT_EQ(CoCreateInstance(CLSID_DunmarConnection, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&outer.inner)),
            S_OK);
  ComPtr<IDispatch> d;
  ASSERT_EQ(outer.QueryInterface(IID_IDunmarConnection, d.AsOut()), S_OK);
  EXPECT_EQ(Call(d.Get(), u"Destroy").hr, S_OK);
  // Given back before the inner object is released, since d points into that object and must not
  // be used after it is gone.
  d.Reset();
  // This reference alone keeps the inner object alive. Releasing it destroys the object, so the
  // library may be unloaded again although outer still exists.
  outer.inner->Release();
  EXPECT_EQ(canUnload(), S_OK);
  ::dlclose(handle);
}

}  // namespace
