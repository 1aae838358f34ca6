// COM and WMI: what a program needs to call a method of a WMI class, namely
// COM on the calling thread, the WBEM locator, a namespace's services, class
// objects with their methods and parameter instances, and the variants that
// carry parameter values. Objects are reference-counted: each one handed out
// is released once.
#pragma once

#include "os/types.h"

namespace os {

using HRESULT = LONG;
using ULONG = std::uint32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106u);  // COM runs in the other mode here
constexpr HRESULT RPC_E_TOO_LATE = static_cast<HRESULT>(0x80010119u);      // security is set already
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);
constexpr HRESULT WBEM_E_FAILED = static_cast<HRESULT>(0x80041001u);
constexpr HRESULT WBEM_E_NOT_FOUND = static_cast<HRESULT>(0x80041002u);
constexpr HRESULT WBEM_E_TYPE_MISMATCH = static_cast<HRESULT>(0x80041005u);
constexpr HRESULT WBEM_E_INVALID_PARAMETER = static_cast<HRESULT>(0x80041008u);
constexpr HRESULT WBEM_E_INVALID_NAMESPACE = static_cast<HRESULT>(0x8004100Eu);
constexpr HRESULT WBEM_E_INVALID_METHOD = static_cast<HRESULT>(0x8004102Eu);
constexpr HRESULT WBEM_E_INVALID_OBJECT_PATH = static_cast<HRESULT>(0x8004103Au);

// Every result with the severity bit clear is a success, S_FALSE among them.
constexpr bool Succeeded(HRESULT result) { return result >= 0; }

// ---- COM on the calling thread ----------------------------------------------------
constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

// S_OK, S_FALSE when this thread has COM in that mode already (the call still
// counts), RPC_E_CHANGED_MODE when it has it in the other mode (it does not).
HRESULT CoInitializeEx(void* reserved, DWORD co_init);
// Undoes one counted CoInitializeEx of this thread.
void CoUninitialize();

constexpr DWORD RPC_C_AUTHN_LEVEL_DEFAULT = 0;
constexpr DWORD RPC_C_AUTHN_LEVEL_CALL = 3;
constexpr DWORD RPC_C_IMP_LEVEL_IMPERSONATE = 3;
constexpr DWORD RPC_C_AUTHN_WINNT = 10;
constexpr DWORD RPC_C_AUTHZ_NONE = 0;
constexpr DWORD EOAC_NONE = 0;

// The process's COM security, once per process: later calls answer RPC_E_TOO_LATE.
HRESULT CoInitializeSecurity(void* security_descriptor, LONG authentication_service_count,
                             void* authentication_services, void* reserved1, DWORD authentication_level,
                             DWORD impersonation_level, void* authentication_list, DWORD capabilities, void* reserved3);

// ---- variants -------------------------------------------------------------------------
using VARTYPE = WORD;
using BSTR = WCHAR*;  // a counted UTF-16 string that the system allocates
constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_BSTR = 8;

struct Variant {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONG lVal;
    BSTR bstrVal;
    LONGLONG llVal;
  };
};
static_assert(sizeof(Variant) == 16);

void VariantInit(Variant* variant);
// Frees what the variant owns (a string) and empties it.
HRESULT VariantClear(Variant* variant);
// Converts `source` to type `vt` into `destination` (the two may be one);
// on failure `destination` is unchanged.
HRESULT VariantChangeType(Variant* destination, const Variant* source, WORD flags, VARTYPE vt);

// ---- WBEM ----------------------------------------------------------------------------------
constexpr LONG CIM_UINT32 = 19;

// A class, a method's parameter class, or an instance of one.
class WbemClassObject {
 public:
  virtual ULONG Release() = 0;
  // Sets a property of an instance: its value and CIM type.
  virtual HRESULT Put(const WCHAR* name, LONG flags, Variant* value, LONG cim_type) = 0;
  virtual HRESULT SpawnInstance(LONG flags, WbemClassObject** instance) = 0;
  // A method of a class: its in- and out-parameter classes (either pointer may be null).
  virtual HRESULT GetMethod(const WCHAR* name, LONG flags, WbemClassObject** in_signature,
                            WbemClassObject** out_signature) = 0;

 protected:
  ~WbemClassObject() = default;
};

// One namespace.
class WbemServices {
 public:
  virtual ULONG Release() = 0;
  // A class by name, or an object by path.
  virtual HRESULT GetObject(const WCHAR* path, LONG flags, void* context, WbemClassObject** object,
                            void* call_result) = 0;
  // Runs a method on the object a path names ("Class.Key=\"value\"").
  virtual HRESULT ExecMethod(const WCHAR* object_path, const WCHAR* method_name, LONG flags, void* context,
                             WbemClassObject* in_parameters, WbemClassObject** out_parameters, void* call_result) = 0;

 protected:
  ~WbemServices() = default;
};

class WbemLocator {
 public:
  virtual ULONG Release() = 0;
  // Connects to a namespace such as "root\wmi".
  virtual HRESULT ConnectServer(const WCHAR* network_resource, const WCHAR* user, const WCHAR* password,
                                const WCHAR* locale, LONG security_flags, const WCHAR* authority, void* context,
                                WbemServices** services) = 0;

 protected:
  ~WbemLocator() = default;
};

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;

// CoCreateInstance of the WBEM locator class for its locator interface.
HRESULT CoCreateWbemLocator(DWORD class_context, WbemLocator** locator);
// The authentication of the calls made through a namespace's services.
HRESULT CoSetProxyBlanket(WbemServices* proxy, DWORD authentication_service, DWORD authorization_service,
                          const WCHAR* principal_name, DWORD authentication_level, DWORD impersonation_level,
                          void* authentication_info, DWORD capabilities);

}  // namespace os
