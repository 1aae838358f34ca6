// Tokens, security identifiers and privileges, as far as the library's
// administrator check and reboot need them.
#pragma once

#include "os/types.h"

namespace os {

struct Sid;  // opaque, made by AllocateAndInitializeSid

struct SidIdentifierAuthority {
  BYTE Value[6];
};
constexpr SidIdentifierAuthority SECURITY_NT_AUTHORITY = {{0, 0, 0, 0, 0, 5}};
constexpr DWORD SECURITY_BUILTIN_DOMAIN_RID = 32;
constexpr DWORD DOMAIN_ALIAS_RID_ADMINS = 544;

// FALSE with the last error set when the SID cannot be made.
BOOL AllocateAndInitializeSid(const SidIdentifierAuthority* authority, BYTE sub_authority_count, DWORD sub0,
                              DWORD sub1, DWORD sub2, DWORD sub3, DWORD sub4, DWORD sub5, DWORD sub6, DWORD sub7,
                              Sid** sid);
void* FreeSid(Sid* sid);
BOOL EqualSid(const Sid* a, const Sid* b);
// `token` null: the calling thread's (or process's) token. FALSE when the
// check itself fails.
BOOL CheckTokenMembership(Handle token, const Sid* sid, BOOL* is_member);

constexpr DWORD TOKEN_QUERY = 0x0008;
constexpr DWORD TOKEN_ADJUST_PRIVILEGES = 0x0020;
constexpr DWORD ERROR_NO_TOKEN = 1008;

Handle GetCurrentThread();
// A thread that impersonates no one has no token: FALSE, ERROR_NO_TOKEN.
BOOL OpenThreadToken(Handle thread, DWORD desired_access, BOOL open_as_self, Handle* token);
BOOL OpenProcessToken(Handle process, DWORD desired_access, Handle* token);

constexpr DWORD SE_GROUP_ENABLED = 0x00000004;
constexpr DWORD SE_GROUP_USE_FOR_DENY_ONLY = 0x00000010;

struct SidAndAttributes {
  Sid* sid;
  DWORD Attributes;
};
struct TokenGroups {
  DWORD GroupCount;
  SidAndAttributes Groups[1];  // as many as GroupCount
};

enum TokenInformationClass { TokenGroupsClass = 2 };
// With too small a buffer: FALSE, ERROR_INSUFFICIENT_BUFFER and the size in `needed`.
BOOL GetTokenInformation(Handle token, TokenInformationClass information_class, void* information, DWORD length,
                         DWORD* needed);

struct Luid {
  DWORD LowPart;
  LONG HighPart;
};
struct LuidAndAttributes {
  Luid luid;
  DWORD Attributes;
};
struct TokenPrivileges {
  DWORD PrivilegeCount;
  LuidAndAttributes Privileges[1];
};
constexpr DWORD SE_PRIVILEGE_ENABLED = 0x00000002;
BOOL LookupPrivilegeValueA(const char* system_name, const char* name, Luid* luid);
BOOL AdjustTokenPrivileges(Handle token, BOOL disable_all, TokenPrivileges* new_state, DWORD length,
                           TokenPrivileges* previous_state, DWORD* return_length);

constexpr UINT EWX_REBOOT = 0x00000002;
BOOL ExitWindowsEx(UINT flags, DWORD reason);

}  // namespace os
