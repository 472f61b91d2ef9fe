/*
 * Declares the interfaces for calling objects by name or number at run time, with the structures
 * such calls pass. A client turns a name into an id with GetIDsOfNames, packs its arguments into
 * DISPPARAMS, and hands both to Invoke, which reports failures through EXCEPINFO. Type information
 * comes from the object's ITypeInfo or is looked up in an ITypeLib, as registration does. Callers
 * reach methods by their position in the method table, so reordering, inserting or removing a
 * virtual function breaks code built against the old layout.
 */
#pragma once
// IDispatch, ITypeInfo and ITypeLib of OLE Automation. The type library here
// is a description compiled into the server (TypeDesc.h) rather than a binary
// file; ITypeInfo and ITypeLib keep their standard slot order, and members
// that would expose the binary structures answer E_NOTIMPL.
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

namespace platform {

inline constexpr IID IID_IDispatch = MakeGuid("{00020400-0000-0000-C000-000000000046}");
inline constexpr IID IID_ITypeInfo = MakeGuid("{00020401-0000-0000-C000-000000000046}");
inline constexpr IID IID_ITypeLib = MakeGuid("{00020402-0000-0000-C000-000000000046}");
// The OLE Automation marshaler, registered as the proxy/stub of dual interfaces.
inline constexpr CLSID CLSID_PSOAInterface = MakeGuid("{00020424-0000-0000-C000-000000000046}");

// These are bits and may be combined: 0x3 asks for a method call or a property read, for clients
// whose syntax cannot tell the two apart.
inline constexpr WORD DISPATCH_METHOD = 0x1;
inline constexpr WORD DISPATCH_PROPERTYGET = 0x2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;

// GetIDsOfNames stores this for a name it does not know.
inline constexpr DISPID DISPID_UNKNOWN = -1;
// The default member, used when a client names the object alone.
inline constexpr DISPID DISPID_VALUE = 0;
// Not a member to call: it labels the argument that carries the new value in a property put.
inline constexpr DISPID DISPID_PROPERTYPUT = -3;
// Stands for the type itself instead of one of its members; RegisterClass passes it to get the
// class's own help text.
inline constexpr MEMBERID MEMBERID_NIL = -1;

struct DISPPARAMS {
  // For f(a, b, c), rgvarg[0] is c and rgvarg[2] is a, so argument i, counted from 0, is at cArgs
  // - 1 - i.
  VARIANTARG* rgvarg;        // arguments in reverse order
  // Entry i names rgvarg[i], so named arguments come first in the array. A property put has one,
  // DISPID_PROPERTYPUT, with the new value in rgvarg[0].
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  // Named arguments are counted in cArgs too, so cArgs - cNamedArgs are positional.
  UINT cNamedArgs;
};

// Filled in by Invoke when it returns DISP_E_EXCEPTION; the caller then owns the three strings and
// frees them.
struct EXCEPINFO {
  // The error is given either here or in scode, and the other one is zero.
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  void* pvReserved;
  // When set, the caller runs this before reading the strings, so a server can put off building
  // them until they are wanted.
  HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
  SCODE scode;
};

enum TYPEKIND : int32_t {
  TKIND_ENUM = 0,
  TKIND_RECORD = 1,
  TKIND_MODULE = 2,
  TKIND_INTERFACE = 3,
  TKIND_DISPATCH = 4,
  TKIND_COCLASS = 5,
  TKIND_ALIAS = 6,
  TKIND_UNION = 7,
};

enum SYSKIND : int32_t { SYS_WIN16 = 0, SYS_WIN32 = 1, SYS_MAC = 2, SYS_WIN64 = 3 };

// Binary type-library structures that this layer does not model.
struct TYPEATTR;
// Declared but not defined, so pointers to them can appear in the signatures below while nothing
// here can read their contents.
struct FUNCDESC;
struct VARDESC;
struct TLIBATTR;
struct ITypeComp;
struct ITypeLib;
// The values equal the DISPATCH_ flags above, so a kind can be compared with wFlags directly.
enum INVOKEKIND : int32_t {
  INVOKE_FUNC = 1,
  INVOKE_PROPERTYGET = 2,
  INVOKE_PROPERTYPUT = 4,
  INVOKE_PROPERTYPUTREF = 8,
};

struct ITypeInfo : IUnknown {
  // Ties the id to the type, so generic code that is given the interface type can reach its id.
  static constexpr const IID& iid = IID_ITypeInfo;
  virtual HRESULT GetTypeAttr(TYPEATTR** ppTypeAttr) = 0;
  virtual HRESULT GetTypeComp(ITypeComp** ppTComp) = 0;
  virtual HRESULT GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) = 0;
  virtual HRESULT GetVarDesc(UINT index, VARDESC** ppVarDesc) = 0;
  virtual HRESULT GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) = 0;
  virtual HRESULT GetRefTypeOfImplType(UINT index, DWORD* pRefType) = 0;
  virtual HRESULT GetImplTypeFlags(UINT index, INT* pImplTypeFlags) = 0;
  virtual HRESULT GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) = 0;
  virtual HRESULT Invoke(void* pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams,
                         VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
  // An output that is not wanted may be null, as RegisterClass relies on; strings returned are
  // freed by the caller with SysFreeString.
  virtual HRESULT GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString,
                                   DWORD* pdwHelpContext, BSTR* pBstrHelpFile) = 0;
  virtual HRESULT GetDllEntry(MEMBERID memid, INVOKEKIND invKind, BSTR* pBstrDllName, BSTR* pBstrName,
                              WORD* pwOrdinal) = 0;
  virtual HRESULT GetRefTypeInfo(DWORD hRefType, ITypeInfo** ppTInfo) = 0;
  virtual HRESULT AddressOfMember(MEMBERID memid, INVOKEKIND invKind, void** ppv) = 0;
  virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObj) = 0;
  virtual HRESULT GetMops(MEMBERID memid, BSTR* pBstrMops) = 0;
  virtual HRESULT GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) = 0;
  virtual void ReleaseTypeAttr(TYPEATTR* pTypeAttr) = 0;
  virtual void ReleaseFuncDesc(FUNCDESC* pFuncDesc) = 0;
  virtual void ReleaseVarDesc(VARDESC* pVarDesc) = 0;

 protected:
  // Protected, so deleting through an interface pointer does not compile and Release stays the way
  // to let go. It is not virtual, because that would add entries to the method table.
  ~ITypeInfo() = default;
};

struct ITypeLib : IUnknown {
  static constexpr const IID& iid = IID_ITypeLib;
  // Returns the count itself, unlike the IDispatch method of the same name, which returns an
  // HRESULT and stores the count.
  virtual UINT GetTypeInfoCount() = 0;
  virtual HRESULT GetTypeInfo(UINT index, ITypeInfo** ppTInfo) = 0;
  virtual HRESULT GetTypeInfoType(UINT index, TYPEKIND* pTKind) = 0;
  virtual HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTinfo) = 0;
  virtual HRESULT GetLibAttr(TLIBATTR** ppTLibAttr) = 0;
  virtual HRESULT GetTypeComp(ITypeComp** ppTComp) = 0;
  virtual HRESULT GetDocumentation(INT index, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                   BSTR* pBstrHelpFile) = 0;
  virtual HRESULT IsName(LPOLESTR szNameBuf, ULONG lHashVal, BOOL* pfName) = 0;
  virtual HRESULT FindName(LPOLESTR szNameBuf, ULONG lHashVal, ITypeInfo** ppTInfo, MEMBERID* rgMemId,
                           USHORT* pcFound) = 0;
  virtual void ReleaseTLibAttr(TLIBATTR* pTLibAttr) = 0;

 protected:
  ~ITypeLib() = default;
};

struct IDispatch : IUnknown {
  static constexpr const IID& iid = IID_IDispatch;
  virtual HRESULT GetTypeInfoCount(UINT* pctinfo) = 0;
  virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
  // The first name is the member and any others are names of its parameters.
  virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) = 0;
  // On a bad argument, puArgErr receives an index into rgvarg, which therefore counts from the
  // last argument.
  virtual HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                         VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;

 protected:
  ~IDispatch() = default;
};

}  // namespace platform
