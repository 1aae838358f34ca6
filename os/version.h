// Version resources of executable files.
#pragma once

#include "os/types.h"

namespace os {

// The fixed part of a version resource: its root block "\".
struct VS_FIXEDFILEINFO {
  DWORD dwSignature;  // 0xFEEF04BD
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;
constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;

// The bytes the file's version resource needs; 0 with the last error set
// when the file has none.
DWORD GetFileVersionInfoSizeW(const WCHAR* file_name, DWORD* handle);
// Copies the version resource into `data` (at most `size` bytes).
BOOL GetFileVersionInfoW(const WCHAR* file_name, DWORD handle, DWORD size, void* data);
// A value of a block that GetFileVersionInfoW filled: `sub_block` "\" gives
// the fixed part, pointing into the block.
BOOL VerQueryValueW(const void* block, const WCHAR* sub_block, void** buffer, UINT* length);

// The same with texts in the system's code page.
DWORD GetFileVersionInfoSizeA(const char* file_name, DWORD* handle);
BOOL GetFileVersionInfoA(const char* file_name, DWORD handle, DWORD size, void* data);
BOOL VerQueryValueA(const void* block, const char* sub_block, void** buffer, UINT* length);

}  // namespace os
