/*
 * Turns compiled-in type descriptions into ITypeLib and ITypeInfo objects and writes, removes and
 * reads their registry keys. A registration adds its description to one process-wide,
 * mutex-guarded list under the resolved path of its module; LoadTypeLib searches that list, loads
 * the module on a miss and searches again. The library object numbers its types and creates a
 * type-info object for an index; that object holds a reference on the library and answers from the
 * description. RegisterTypeLib stores the file path under a key that LoadRegTypeLib rebuilds to
 * find it.
 */
#include "platform/com/TypeLib.h"

#include "platform/com/ComRegistry.h"
#include "platform/com/ComString.h"
#include "platform/registry/Registry.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <new>
#include <vector>

namespace platform {

namespace {

// Private IID through which the layer recognises its own type-library objects.
constexpr IID IID_TypeLibDescHolder = MakeGuid("{6E1C2F0A-93B4-4D0E-A1F2-5B7C8D9E0F13}");

// Pairs a module's resolved path with its description. The pointers are borrowed: a registration
// adds its entry and must remove it before the description goes away.
struct LoadedDescs {
  std::mutex mutex;  // guards entries
  std::vector<std::pair<std::string, const TypeLibDesc*>> entries;
};
// Created on first use, so a library whose static constructors register early still finds the list
// ready.
LoadedDescs& Descs() {
  static LoadedDescs* d = new LoadedDescs();  // outlives every library's static destructors
  return *d;
}

// Registration and lookup both pass through here, so a symlink or a "/opt/x/../a.so" compares
// equal to "/opt/a.so". A path that cannot be resolved is kept as given.
std::string Canonical(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) ? std::string(buf) : path;
}

const TypeLibDesc* FindLoaded(const std::string& path) {
  LoadedDescs& d = Descs();
  std::scoped_lock lock(d.mutex);
  for (auto& [p, desc] : d.entries)
    if (p == path) return desc;
  return nullptr;
}

// Unregistering knows a libid but no path, hence this second lookup. The version is not compared;
// the first entry with the libid wins.
const TypeLibDesc* FindLoadedByLibid(REFGUID libid) {
  LoadedDescs& d = Descs();
  std::scoped_lock lock(d.mutex);
  for (auto& [p, desc] : d.entries)
    if (desc->libid == libid) return desc;
  return nullptr;
}

// A missing text becomes a null BSTR, not an empty one. The caller owns the returned string.
BSTR Dup(const char* text) { return text ? SysAllocStringUtf8(text) : nullptr; }

// Both parts are hexadecimal, as registry version keys are: 1 and 10 give "1.a". The longest text,
// "ffff.ffff", fits the buffer.
std::string VersionText(WORD major, WORD minor) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x.%x", major, minor);
  return buf;
}

// Hexadecimal without prefix or padding: 1033 gives "409" and the neutral locale gives "0".
std::string LcidText(LCID lcid) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x", lcid);
  return buf;
}

const char* SyskindText(SYSKIND k) { return k == SYS_WIN64 ? "win64" : k == SYS_WIN16 ? "win16" : "win32"; }

class TypeLibObject;

// One type of a description: an interface, a coclass or an enumeration.
class TypeInfoObject final : public RefCountedObject<ITypeInfo> {
 public:
  // One of itf, cls and en must be set, since the name and help lookups fall through to enum_ when
  // the other two are null. The reference on lib keeps the library object alive as long as this
  // one; lib is null for an object's own type information.
  TypeInfoObject(ITypeLib* lib, UINT index, const InterfaceDesc* itf, const CoClassDesc* cls, const EnumDesc* en)
      : lib_(lib), index_(index), itf_(itf), cls_(cls), enum_(en) {
    if (lib_) lib_->AddRef();
  }

  HRESULT GetTypeAttr(TYPEATTR**) override { return E_NOTIMPL; }
  HRESULT GetTypeComp(ITypeComp**) override { return E_NOTIMPL; }
  HRESULT GetFuncDesc(UINT, FUNCDESC**) override { return E_NOTIMPL; }
  HRESULT GetVarDesc(UINT, VARDESC**) override { return E_NOTIMPL; }
  HRESULT GetNames(MEMBERID memid, BSTR* names, UINT cMax, UINT* pcNames) override {
    if (pcNames == nullptr) return E_INVALIDARG;
    *pcNames = 0;
    // The result is a single name; parameter names are not reported. With no room for it the call
    // still succeeds and leaves the count at 0.
    const char* name = NameOf(memid);
    if (name == nullptr) return TYPE_E_ELEMENTNOTFOUND;
    if (cMax > 0 && names != nullptr) {
      names[0] = Dup(name);
      *pcNames = 1;
    }
    return S_OK;
  }
  // A coclass implements its default interface, then its source interface;
  // an interface derived from another one implements that one. Reference
  // handles are type indexes in the containing library; without a library
  // (an object's own type information) the one handle is the base's.
  HRESULT GetRefTypeOfImplType(UINT index, DWORD* pRefType) override {
    if (pRefType == nullptr) return E_INVALIDARG;
    INT flags = 0;
    const InterfaceDesc* impl = ImplType(index, flags);
    // An implemented type that is missing skips this branch, and IndexInLibrary then answers -1
    // for the null pointer, so both cases end in "not found".
    if (lib_ == nullptr && impl != nullptr) {
      *pRefType = kBaseRefType;
      return S_OK;
    }
    const int href = IndexInLibrary(impl);
    if (href < 0) return TYPE_E_ELEMENTNOTFOUND;
    *pRefType = static_cast<DWORD>(href);
    return S_OK;
  }
  HRESULT GetImplTypeFlags(UINT index, INT* pImplTypeFlags) override {
    if (pImplTypeFlags == nullptr) return E_INVALIDARG;
    INT flags = 0;
    if (ImplType(index, flags) == nullptr) return TYPE_E_ELEMENTNOTFOUND;
    *pImplTypeFlags = flags;
    return S_OK;
  }
  HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override {
    // Enumeration members have no ids of their own, so the id is the base constant plus the
    // position, which EnumMemberOf reverses. The comparison is exact, including case. A request
    // for several names falls through and fails, as an enumeration has no interface.
    if (enum_ != nullptr && count == 1 && names != nullptr && ids != nullptr) {
      const std::string wanted = Utf8FromUtf16(names[0]);
      for (size_t i = 0; i < enum_->members.size(); ++i)
        if (wanted == enum_->members[i].name) {
          ids[0] = kEnumMemberIdBase + static_cast<MEMBERID>(i);
          return S_OK;
        }
      ids[0] = MEMBERID_NIL;
      return DISP_E_UNKNOWNNAME;
    }
    if (itf_ == nullptr) return TYPE_E_ELEMENTNOTFOUND;
    return DispGetIDsOfNames(*itf_, names, count, ids);
  }
  HRESULT Invoke(void* instance, MEMBERID memid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* ei,
                 UINT* argErr) override {
    if (itf_ == nullptr) return TYPE_E_ELEMENTNOTFOUND;
    if (instance == nullptr) return E_INVALIDARG;
    // The cast performs no check, so the caller must pass a pointer that really is an IDispatch.
    return DispInvoke(*itf_, static_cast<IDispatch*>(instance), memid, flags, params, result, ei, argErr);
  }
  HRESULT GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc, DWORD* helpContext, BSTR* helpFile) override {
    const char* n = NameOf(memid);
    if (n == nullptr) return TYPE_E_ELEMENTNOTFOUND;
    if (name) *name = Dup(n);
    // A type or member without a help string still succeeds, with a null doc.
    if (doc) *doc = Dup(HelpOf(memid));
    if (helpContext) *helpContext = 0;
    if (helpFile) *helpFile = nullptr;
    return S_OK;
  }
  HRESULT GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override { return E_NOTIMPL; }
  HRESULT GetRefTypeInfo(DWORD hRefType, ITypeInfo** ppTInfo) override {
    if (ppTInfo == nullptr) return E_INVALIDARG;
    *ppTInfo = nullptr;
    // Without a library the only handle is the one GetRefTypeOfImplType gives for a base. The
    // object made for it has no library either, so a caller can walk up the chain of bases one
    // step at a time.
    if (lib_ == nullptr) {
      if (hRefType != kBaseRefType || itf_ == nullptr || itf_->base == nullptr) return TYPE_E_ELEMENTNOTFOUND;
      return CreateTypeInfoFromDesc(*itf_->base, ppTInfo);
    }
    // Within a library a handle is a type index, so the library's own range check rejects bad
    // ones.
    return lib_->GetTypeInfo(static_cast<UINT>(hRefType), ppTInfo);
  }
  HRESULT AddressOfMember(MEMBERID, INVOKEKIND, void**) override { return E_NOTIMPL; }
  HRESULT CreateInstance(IUnknown*, REFIID, void**) override { return E_NOTIMPL; }
  HRESULT GetMops(MEMBERID, BSTR* mops) override {
    if (mops) *mops = nullptr;
    return S_OK;
  }
  HRESULT GetContainingTypeLib(ITypeLib** pptlib, UINT* index) override {
    if (lib_ == nullptr) return E_NOTIMPL;
    if (pptlib) {
      // The caller receives its own reference and must release it.
      lib_->AddRef();
      *pptlib = lib_;
    }
    if (index) *index = index_;
    return S_OK;
  }
  // The matching Get methods return E_NOTIMPL and hand out no record, so there is nothing to free
  // here.
  void ReleaseTypeAttr(TYPEATTR*) override {}
  void ReleaseFuncDesc(FUNCDESC*) override {}
  void ReleaseVarDesc(VARDESC*) override {}

 private:
  ~TypeInfoObject() override {
    if (lib_) lib_->Release();
  }

  static constexpr DWORD kBaseRefType = 0;

  // Packs the interfaces that are present to the front, so indexes have no gaps: a coclass with
  // just a source interface reports it at index 0. flags is written only when an interface is
  // returned.
  const InterfaceDesc* ImplType(UINT index, INT& flags) const {
    if (cls_ != nullptr) {
      const InterfaceDesc* impl[2] = {};
      INT implFlags[2] = {};
      UINT n = 0;
      // The flag must be stored before n++ moves on, so that both arrays use the same slot.
      if (cls_->defaultInterface != nullptr) implFlags[n] = IMPLTYPEFLAG_FDEFAULT, impl[n++] = cls_->defaultInterface;
      if (cls_->sourceInterface != nullptr)
        implFlags[n] = IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE, impl[n++] = cls_->sourceInterface;
      if (index >= n) return nullptr;
      flags = implFlags[index];
      return impl[index];
    }
    if (itf_ != nullptr && index == 0 && itf_->base != nullptr) {
      flags = 0;
      return itf_->base;
    }
    return nullptr;
  }
  // The type index of an interface in the containing library; -1 when it is not there.
  int IndexInLibrary(const InterfaceDesc* itf) const {
    // The search compares addresses, not IIDs, so a base or default interface is found only if the
    // library lists that very description object. Interfaces are numbered after the coclasses:
    // with 2 coclasses, the interface at position 1 has index 3.
    const TypeLibDesc* desc = TypeLibDescOf(lib_);
    if (desc == nullptr || itf == nullptr) return -1;
    for (size_t i = 0; i < desc->interfaces.size(); ++i)
      if (desc->interfaces[i] == itf) return static_cast<int>(desc->coclasses.size() + i);
    return -1;
  }

  // Searches the interface before its bases, so a derived member hides a base member with the same
  // dispid.
  const MemberDesc* MemberOf(MEMBERID memid) const {
    for (const InterfaceDesc* d = itf_; d != nullptr; d = d->base)
      for (const MemberDesc& m : d->members)
        if (m.dispid == memid) return &m;
    return nullptr;
  }
  const EnumMemberDesc* EnumMemberOf(MEMBERID memid) const {
    // The lower bound is tested before the subtraction, because a smaller id would turn into a
    // huge unsigned position.
    if (enum_ == nullptr || memid < kEnumMemberIdBase) return nullptr;
    const size_t i = static_cast<size_t>(memid - kEnumMemberIdBase);
    return i < enum_->members.size() ? &enum_->members[i] : nullptr;
  }
  // MEMBERID_NIL means the type itself. A coclass has no members, so any other id gives null for
  // it.
  const char* NameOf(MEMBERID memid) const {
    if (memid == MEMBERID_NIL) return itf_ ? itf_->name : cls_ ? cls_->name : enum_->name;
    if (itf_) {
      const MemberDesc* m = MemberOf(memid);
      return m ? m->name : nullptr;
    }
    const EnumMemberDesc* e = EnumMemberOf(memid);
    return e ? e->name : nullptr;
  }
  const char* HelpOf(MEMBERID memid) const {
    if (memid == MEMBERID_NIL) return itf_ ? itf_->helpString : cls_ ? cls_->helpString : enum_->helpString;
    // No test of the type's kind is needed: EnumMemberOf gives null without an enumeration, and
    // MemberOf gives null without an interface.
    if (const EnumMemberDesc* e = EnumMemberOf(memid)) return e->helpString;
    const MemberDesc* m = MemberOf(memid);
    return m ? m->helpString : nullptr;
  }

  ITypeLib* lib_;
  UINT index_;
  const InterfaceDesc* itf_;
  const CoClassDesc* cls_;
  const EnumDesc* enum_;
};

class TypeLibObject final : public RefCountedObject<ITypeLib> {
 public:
  // Keeps a reference to desc, not a copy, so the description must outlive the library object.
  explicit TypeLibObject(const TypeLibDesc& desc) : desc_(desc) {}

  const TypeLibDesc& desc() const { return desc_; }

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    // This private query is how TypeLibDescOf gets from an interface pointer back to the
    // description. The pointer is not an interface and must not be released.
    if (riid == IID_TypeLibDescHolder) {
      *ppv = const_cast<TypeLibDesc*>(&desc_);  // no reference: valid while the caller holds the library
      return S_OK;
    }
    return RefCountedObject::QueryInterface(riid, ppv);
  }

  UINT GetTypeInfoCount() override {
    return static_cast<UINT>(desc_.coclasses.size() + desc_.interfaces.size() + desc_.enums.size());
  }
  HRESULT GetTypeInfo(UINT index, ITypeInfo** pp) override {
    if (pp == nullptr) return E_INVALIDARG;
    *pp = nullptr;
    const InterfaceDesc* itf = nullptr;
    const CoClassDesc* cls = nullptr;
    const EnumDesc* en = nullptr;
    if (!Locate(index, itf, cls, en)) return TYPE_E_ELEMENTNOTFOUND;
    // The new object starts with one reference, which passes to the caller.
    auto* info = new (std::nothrow) TypeInfoObject(this, index, itf, cls, en);
    if (info == nullptr) return E_OUTOFMEMORY;
    *pp = info;
    return S_OK;
  }
  HRESULT GetTypeInfoType(UINT index, TYPEKIND* kind) override {
    if (kind == nullptr) return E_INVALIDARG;
    const InterfaceDesc* itf = nullptr;
    const CoClassDesc* cls = nullptr;
    const EnumDesc* en = nullptr;
    if (!Locate(index, itf, cls, en)) return TYPE_E_ELEMENTNOTFOUND;
    *kind = itf ? TKIND_DISPATCH : cls ? TKIND_COCLASS : TKIND_ENUM;
    return S_OK;
  }
  HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** pp) override {
    if (pp == nullptr) return E_INVALIDARG;
    *pp = nullptr;
    for (UINT i = 0, n = GetTypeInfoCount(); i < n; ++i) {
      const InterfaceDesc* itf = nullptr;
      const CoClassDesc* cls = nullptr;
      const EnumDesc* en = nullptr;
      // The result needs no check, as i stays below the total and one of the three pointers is
      // therefore set.
      Locate(i, itf, cls, en);
      const GUID& g = itf ? itf->iid : cls ? cls->clsid : en->guid;
      if (g == guid) return GetTypeInfo(i, pp);
    }
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT GetLibAttr(TLIBATTR**) override { return E_NOTIMPL; }
  HRESULT GetTypeComp(ITypeComp**) override { return E_NOTIMPL; }
  HRESULT GetDocumentation(INT index, BSTR* name, BSTR* doc, DWORD* helpContext, BSTR* helpFile) override {
    if (helpContext) *helpContext = 0;
    if (helpFile) *helpFile = nullptr;
    // Index -1 asks about the library itself. Any other negative index becomes a very large
    // unsigned number, which GetTypeInfo rejects.
    if (index == -1) {
      if (name) *name = Dup(desc_.name);
      if (doc) *doc = Dup(desc_.helpString);
      return S_OK;
    }
    ITypeInfo* info = nullptr;
    const HRESULT hr = GetTypeInfo(static_cast<UINT>(index), &info);
    if (FAILED(hr)) return hr;
    const HRESULT hr2 = info->GetDocumentation(MEMBERID_NIL, name, doc, nullptr, nullptr);
    // The temporary object can go now, because the returned strings are separate allocations.
    info->Release();
    return hr2;
  }
  HRESULT IsName(LPOLESTR, ULONG, BOOL*) override { return E_NOTIMPL; }
  HRESULT FindName(LPOLESTR, ULONG, ITypeInfo**, MEMBERID*, USHORT*) override { return E_NOTIMPL; }
  void ReleaseTLibAttr(TLIBATTR*) override {}

 private:
  // Types are numbered coclasses first, then interfaces, then enumerations.
  bool Locate(UINT index, const InterfaceDesc*& itf, const CoClassDesc*& cls, const EnumDesc*& en) const {
    if (index < desc_.coclasses.size()) {
      cls = &desc_.coclasses[index];
      return true;
    }
    // Each subtraction follows a failed range test, so it cannot wrap. With 2 coclasses, 3
    // interfaces and 1 enumeration, index 4 becomes 2 and selects the third interface, while index
    // 5 becomes 3, then 0, and selects the enumeration.
    index -= static_cast<UINT>(desc_.coclasses.size());
    if (index < desc_.interfaces.size()) {
      itf = desc_.interfaces[index];
      return true;
    }
    index -= static_cast<UINT>(desc_.interfaces.size());
    if (index < desc_.enums.size()) {
      en = &desc_.enums[index];
      return true;
    }
    return false;
  }

  const TypeLibDesc& desc_;
};

}  // namespace

TypeLibRegistration::TypeLibRegistration(const TypeLibDesc& desc, const void* addressInModule) : desc_(desc) {
  // The path is worked out before the lock is taken. An unknown module gives an empty path, but
  // the entry is still added and can be found by its libid.
  std::string path = ModulePathOf(addressInModule);
  LoadedDescs& d = Descs();
  std::scoped_lock lock(d.mutex);
  d.entries.emplace_back(std::move(path), &desc);
}

TypeLibRegistration::~TypeLibRegistration() {
  LoadedDescs& d = Descs();
  std::scoped_lock lock(d.mutex);
  // Matches by the description's address, so registrations of other descriptions from the same
  // module stay.
  std::erase_if(d.entries, [this](const auto& e) { return e.second == &desc_; });
}

std::string ModulePathOf(const void* address) {
  Dl_info info{};
  if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr || *info.dli_fname == '\0') return {};
  // Resolved the same way as the argument of LoadTypeLib, so the two can be compared as plain
  // strings.
  return Canonical(info.dli_fname);
}

HRESULT CreateTypeLibFromDesc(const TypeLibDesc& desc, ITypeLib** pptlib) {
  if (pptlib == nullptr) return E_POINTER;
  *pptlib = new (std::nothrow) TypeLibObject(desc);
  return *pptlib ? S_OK : E_OUTOFMEMORY;
}

// Null library and index 0 mark a type info that stands alone; its single reference handle then
// means the base interface.
HRESULT CreateTypeInfoFromDesc(const InterfaceDesc& desc, ITypeInfo** pp) {
  if (pp == nullptr) return E_POINTER;
  *pp = new (std::nothrow) TypeInfoObject(nullptr, 0, &desc, nullptr, nullptr);
  return *pp ? S_OK : E_OUTOFMEMORY;
}

HRESULT LoadTypeLib(LPCOLESTR file, ITypeLib** pptlib) {
  if (pptlib == nullptr) return E_POINTER;
  *pptlib = nullptr;
  if (file == nullptr || *file == 0) return E_INVALIDARG;
  const std::string path = Canonical(Utf8FromUtf16(file));
  const TypeLibDesc* desc = FindLoaded(path);
  // No lock is held during the load: the library's registration takes the same non-recursive mutex
  // on this thread and would otherwise deadlock.
  if (desc == nullptr) {
    // Loading the library runs its registration; it stays loaded, as a type library's module does.
    if (::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr) return TYPE_E_CANTLOADLIBRARY;
    desc = FindLoaded(path);
    // The file loaded but registered no description under this path, so it counts as having no
    // type library.
    if (desc == nullptr) return TYPE_E_CANTLOADLIBRARY;
  }
  return CreateTypeLibFromDesc(*desc, pptlib);
}

const TypeLibDesc* TypeLibDescOf(ITypeLib* ptlib) {
  if (ptlib == nullptr) return nullptr;
  void* p = nullptr;
  // An object from elsewhere does not know the private IID, so its refusal becomes null.
  if (FAILED(ptlib->QueryInterface(IID_TypeLibDescHolder, &p))) return nullptr;
  return static_cast<const TypeLibDesc*>(p);
}

HRESULT RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir) {
  const TypeLibDesc* desc = TypeLibDescOf(ptlib);
  if (desc == nullptr || szFullPath == nullptr) return E_INVALIDARG;
  const std::string path = Utf8FromUtf16(szFullPath);
  std::string helpDir = Utf8FromUtf16(szHelpDir);
  // A null help directory defaults to the directory of the file: "/opt/app/libx.so" gives
  // "/opt/app", and a name without a slash gives an empty text. An empty string passed by the
  // caller is kept as it is.
  if (szHelpDir == nullptr) helpDir = path.substr(0, path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/'));
  const std::string libid = GuidToString(desc->libid);
  const std::string version = VersionText(desc->majorVersion, desc->minorVersion);
  const std::string verKey = "TypeLib\\" + libid + "\\" + version;
  // Once one write fails, the later ones are skipped through ok; keys already written stay in
  // place.
  bool ok = ComRegistry::SetString(verKey, "", desc->helpString ? desc->helpString : desc->name);
  // For version 1.0, neutral locale and win32 the path goes under TypeLib\{libid}\1.0\0\win32, the
  // form LoadRegTypeLib looks up.
  ok = ok && ComRegistry::SetString(verKey + "\\" + LcidText(desc->lcid) + "\\" + SyskindText(desc->syskind), "", path);
  ok = ok && ComRegistry::SetString(verKey + "\\FLAGS", "", "0");
  ok = ok && ComRegistry::SetString(verKey + "\\HELPDIR", "", helpDir);
  // The automation marshaler serves these interfaces from their type library, which is why each
  // Interface key also names the libid and version.
  const std::string marshaler = GuidToString(CLSID_PSOAInterface);
  for (const InterfaceDesc* itf : desc->interfaces) {
    const std::string key = "Interface\\" + GuidToString(itf->iid);
    ok = ok && ComRegistry::SetString(key, "", itf->name);
    ok = ok && ComRegistry::SetString(key + "\\ProxyStubClsid", "", marshaler);
    ok = ok && ComRegistry::SetString(key + "\\ProxyStubClsid32", "", marshaler);
    ok = ok && ComRegistry::SetString(key + "\\TypeLib", "", libid);
    ok = ok && ComRegistry::SetString(key + "\\TypeLib", "Version", version);
  }
  return ok ? S_OK : TYPE_E_REGISTRYACCESS;
}

// Removes the whole version with all its locales and platforms; the last two arguments are not
// used.
HRESULT UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID, SYSKIND) {
  const std::string libid = GuidToString(libID);
  const std::string libKey = "TypeLib\\" + libid;
  if (!ComRegistry::KeyExists(libKey + "\\" + VersionText(wVerMajor, wVerMinor))) return TYPE_E_LIBNOTREGISTERED;
  // The interface list comes from the description, so the Interface keys can be removed only while
  // the library is registered in this process.
  if (const TypeLibDesc* desc = FindLoadedByLibid(libID)) {
    for (const InterfaceDesc* itf : desc->interfaces) {
      const std::string key = "Interface\\" + GuidToString(itf->iid);
      // An interface key that now names a different type library belongs to that one and is left
      // alone.
      if (ComRegistry::GetString(key + "\\TypeLib") == libid) ComRegistry::DeleteTree(key);
    }
  }
  bool ok = ComRegistry::DeleteTree(libKey + "\\" + VersionText(wVerMajor, wVerMinor));
  // The library's key goes with its last version.
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, libKey.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
    char name[256];
    uint32_t len = sizeof name;
    // Only ERROR_NO_MORE_ITEMS at index 0 proves that no version is left. Any other result, errors
    // included, keeps the key.
    const bool empty = RegEnumKeyExA(key, 0, name, &len, nullptr, nullptr, nullptr, nullptr) == ERROR_NO_MORE_ITEMS;
    RegCloseKey(key);
    // The delete stands before ok so that it runs even after an earlier failure.
    if (empty) ok = ComRegistry::DeleteTree(libKey) && ok;
  }
  return ok ? S_OK : TYPE_E_REGISTRYACCESS;
}

// The version must match exactly. For locale 0x409 the order is 409\win32, 409\win64, 0\win32,
// 0\win64.
HRESULT LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID lcid, ITypeLib** pptlib) {
  if (pptlib == nullptr) return E_POINTER;
  *pptlib = nullptr;
  const std::string verKey = "TypeLib\\" + GuidToString(rguid) + "\\" + VersionText(wVerMajor, wVerMinor);
  for (const std::string& lc : {LcidText(lcid), std::string("0")})
    for (const char* sys : {"win32", "win64"})
      if (auto path = ComRegistry::GetString(verKey + "\\" + lc + "\\" + sys)) {
        const std::u16string wide = Utf16FromUtf8(*path);
        // The first path found decides the outcome: if it fails to load, that error is returned
        // and the remaining keys are not tried.
        return LoadTypeLib(wide.c_str(), pptlib);
      }
  return TYPE_E_LIBNOTREGISTERED;
}

}  // namespace platform
