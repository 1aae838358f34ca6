// Registry access.
#pragma once

#include "os/types.h"

namespace os {

struct RegistryKey;
using HKEY = RegistryKey*;
// Predefined root keys.
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x80000002u));

using REGSAM = DWORD;
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

// A value whose type the reader does not take.
constexpr DWORD ERROR_UNSUPPORTED_TYPE = 1630;

// Results are Windows error values (ERROR_SUCCESS on success).
LONG RegOpenKeyExA(HKEY key, const char* sub_key, DWORD options, REGSAM desired, HKEY* result);
LONG RegQueryValueExA(HKEY key, const char* value_name, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* data_size);
LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* name_size, DWORD* reserved, char* class_name,
                   DWORD* class_size, void* last_write_time);
// The index-th value of a key: its name (name_size: the buffer's characters
// in, the name's length out), and, where asked, its type and data. A name
// or data too long for its buffer answers ERROR_MORE_DATA; past the last
// value, ERROR_NO_MORE_ITEMS.
LONG RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* name_size, DWORD* reserved, DWORD* type, BYTE* data,
                   DWORD* data_size);
// What a key holds: any output may be null. Lengths count characters
// without the terminator; the class and the write time are not kept.
LONG RegQueryInfoKeyA(HKEY key, char* class_name, DWORD* class_size, DWORD* reserved, DWORD* sub_keys,
                      DWORD* max_sub_key_length, DWORD* max_class_length, DWORD* values, DWORD* max_value_name_length,
                      DWORD* max_value_length, DWORD* security_descriptor_size, void* last_write_time);
LONG RegCloseKey(HKEY key);

}  // namespace os
