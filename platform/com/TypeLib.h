#pragma once
// Type libraries as compiled-in descriptions. A server library announces its
// description when it is loaded (TypeLibRegistration); LoadTypeLib finds it by
// the library's path, loading the library when needed, and RegisterTypeLib
// writes the usual TypeLib and Interface keys under HKEY_CLASSES_ROOT.
#include "platform/com/TypeDesc.h"

namespace platform {

// Announces desc as the type library of the shared object that holds
// addressInModule (any object or function of that library); withdraws it when
// destroyed. Define one at namespace scope in the server library.
class TypeLibRegistration {
 public:
  TypeLibRegistration(const TypeLibDesc& desc, const void* addressInModule);
  ~TypeLibRegistration();
  TypeLibRegistration(const TypeLibRegistration&) = delete;
  TypeLibRegistration& operator=(const TypeLibRegistration&) = delete;

 private:
  const TypeLibDesc& desc_;
};

// The file of the shared object (or program) holding the address; empty when unknown.
std::string ModulePathOf(const void* addressInModule);

HRESULT LoadTypeLib(LPCOLESTR file, ITypeLib** pptlib);
// The type library of a description directly, without a file.
HRESULT CreateTypeLibFromDesc(const TypeLibDesc& desc, ITypeLib** pptlib);
HRESULT RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir);
HRESULT UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid, SYSKIND syskind);
HRESULT LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID lcid, ITypeLib** pptlib);

// The description behind a type library of this layer; null for any other object.
const TypeLibDesc* TypeLibDescOf(ITypeLib* ptlib);
// The ITypeInfo of one interface description (for IDispatch::GetTypeInfo).
HRESULT CreateTypeInfoFromDesc(const InterfaceDesc& desc, ITypeInfo** ppTInfo);

}  // namespace platform
