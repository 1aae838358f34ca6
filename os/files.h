// Files through the C runtime's streams, and the Windows file-system queries.
#pragma once

#include "os/types.h"

namespace os {

struct File;  // a stdio-style stream

File* fopen(const char* name, const char* mode);
int fseek(File* stream, long offset, int origin);
std::size_t fwrite(const void* data, std::size_t size, std::size_t count, File* stream);
int fclose(File* stream);
int atexit(void (*function)());

constexpr int SEEK_SET_ = 0;
constexpr int SEEK_CUR_ = 1;
constexpr int SEEK_END_ = 2;

struct ULargeInteger {
  ULONGLONG QuadPart;
};

DWORD GetCurrentDirectoryA(DWORD buffer_length, char* buffer);
BOOL GetDiskFreeSpaceExA(const char* directory, ULargeInteger* free_to_caller, ULargeInteger* total,
                         ULargeInteger* total_free);

}  // namespace os

namespace os {

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000u;

struct Overlapped;

struct SecurityAttributes {
  DWORD nLength;
  void* lpSecurityDescriptor;
  BOOL bInheritHandle;
};

Handle CreateFileA(const char* name, DWORD access, DWORD share, void* security, DWORD disposition, DWORD flags,
                   Handle template_file);
BOOL WriteFile(Handle file, const void* data, DWORD size, DWORD* written, Overlapped* overlapped);
BOOL CloseHandle(Handle object);

}  // namespace os
