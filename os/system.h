// Operating-system identity, error mode, time and waits.
#pragma once

#include "os/types.h"

namespace os {

struct OsVersionInfoA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  char szCSDVersion[128];
};
static_assert(sizeof(OsVersionInfoA) == 148);

BOOL GetVersionExA(OsVersionInfoA* info);

constexpr UINT SEM_FAILCRITICALERRORS = 0x0001;
UINT SetErrorMode(UINT mode);

void Sleep(DWORD milliseconds);
DWORD GetTickCount();
BOOL QueryPerformanceCounter(LONGLONG* count);
BOOL QueryPerformanceFrequency(LONGLONG* frequency);
// The C runtime's time(): seconds since 1970-01-01 00:00 UTC, also stored
// through `seconds` when it is not null.
LONGLONG time(LONGLONG* seconds);

}  // namespace os

namespace os {

UINT GetSystemDirectoryA(char* buffer, UINT size);

constexpr WORD PROCESSOR_ARCHITECTURE_X86 = 0;
constexpr WORD PROCESSOR_ARCHITECTURE_ARM = 5;
constexpr WORD PROCESSOR_ARCHITECTURE_IA64 = 6;
constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;
constexpr WORD PROCESSOR_ARCHITECTURE_ARM64 = 12;

struct SystemInfo {
  WORD wProcessorArchitecture;
  WORD wReserved;
  DWORD dwPageSize;
  void* lpMinimumApplicationAddress;
  void* lpMaximumApplicationAddress;
  DWORD dwActiveProcessorMask;
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;
  WORD wProcessorLevel;
  WORD wProcessorRevision;
};
static_assert(sizeof(SystemInfo) == 36);

void GetNativeSystemInfo(SystemInfo* info);
Handle GetCurrentProcess();

// Looked up at run time in "kernel32" (they may be missing).
using IsWow64ProcessFn = BOOL (*)(Handle process, BOOL* wow64);
using Wow64DisableWow64FsRedirectionFn = BOOL (*)(void** old_value);
using Wow64RevertWow64FsRedirectionFn = BOOL (*)(void* old_value);

}  // namespace os

namespace os {

// Text of a code page to UTF-16. Only UTF-8 is served. A length of -1 takes
// the text with its terminator; a wide length of 0 asks for the characters
// needed. 0 with the error set on failure (ERROR_INSUFFICIENT_BUFFER when the
// output does not hold it); invalid sequences become U+FFFD.
constexpr UINT CP_UTF8 = 65001;
int MultiByteToWideChar(UINT code_page, DWORD flags, const char* text, int length, WCHAR* wide, int wide_length);

}  // namespace os
