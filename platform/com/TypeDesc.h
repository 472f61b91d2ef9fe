#pragma once
// The compiled-in description of a type library: what a binary type library
// gives OLE Automation on Windows (names, dispids, help strings, coclasses,
// enumerations), held as constant tables in the server that owns it.
#include "platform/com/Dispatch.h"

#include <cstddef>
#include <span>

namespace platform {

// Calls one member through the interface's vtable with arguments taken from
// DISPPARAMS. memberFailed tells a failure of the member from a failure of the
// arguments.
using MemberInvoker = HRESULT (*)(IDispatch* self, DISPPARAMS* params, VARIANT* result, UINT* argErr,
                                  bool& memberFailed);

struct MemberDesc {
  DISPID dispid;
  const char* name;
  INVOKEKIND kind;
  const char* helpString;  // null when the member has none
  MemberInvoker invoke;    // null for a member of a dispinterface that the server only calls (events)
  int (*slot)();           // vtable slot of the C++ member, for checks
  UINT paramCount;         // C++ parameters, out and retval included
};

struct InterfaceDesc {
  const char* name;
  IID iid;
  const InterfaceDesc* base;  // null for an interface that derives from IDispatch
  const char* helpString;
  std::span<const MemberDesc> members;
};

struct EnumMemberDesc {
  const char* name;
  int32_t value;
  const char* helpString = nullptr;
};

// Member IDs of enumeration constants in a type library: the constant's index
// from this base, as MIDL numbers them.
inline constexpr MEMBERID kEnumMemberIdBase = 0x40000000;

struct EnumDesc {
  const char* name;
  GUID guid;
  WORD majorVersion;
  WORD minorVersion;
  const char* helpString;
  std::span<const EnumMemberDesc> members;
};

// Flags of a coclass's implemented interfaces (GetImplTypeFlags).
inline constexpr INT IMPLTYPEFLAG_FDEFAULT = 0x1;
inline constexpr INT IMPLTYPEFLAG_FSOURCE = 0x2;

struct CoClassDesc {
  const char* name;
  CLSID clsid;
  const char* helpString;
  const InterfaceDesc* defaultInterface;
  // The default event interface the class fires (its [default, source]); null when none.
  const InterfaceDesc* sourceInterface = nullptr;
};

// A type library that another one imports (importlib): found by LIBID and version.
struct TypeLibImport {
  GUID libid;
  WORD majorVersion;
  WORD minorVersion;
};

struct TypeLibDesc {
  const char* name;
  const char* helpString;
  GUID libid;
  WORD majorVersion;
  WORD minorVersion;
  LCID lcid;
  SYSKIND syskind;
  std::span<const CoClassDesc> coclasses;
  std::span<const InterfaceDesc* const> interfaces;
  std::span<const EnumDesc> enums;
  std::span<const TypeLibImport> imports = {};
};

// Finds a member by dispid and kind through the interface and its bases.
const MemberDesc* FindMember(const InterfaceDesc& desc, DISPID dispid, WORD flags);

// IDispatch over a description: names compare without regard to ASCII case.
HRESULT DispGetIDsOfNames(const InterfaceDesc& desc, LPOLESTR* names, UINT count, DISPID* ids);
// Runs the member; a failing member becomes DISP_E_EXCEPTION with its HRESULT and the
// thread's error information in pExcepInfo.
HRESULT DispInvoke(const InterfaceDesc& desc, IDispatch* self, DISPID dispid, WORD flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr);

}  // namespace platform
