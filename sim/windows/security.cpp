// Tokens, security identifiers, privileges and the shut-down call.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "os/memory.h"
#include "os/security.h"
#include "os/system.h"
#include "sim/machine.h"

namespace os {
// A SID as the system lays it out: revision, sub-authority count, the 6-byte
// authority, then the sub-authorities (read at their offsets, never through
// this header).
struct Sid {
  BYTE Revision;
  BYTE SubAuthorityCount;
  BYTE IdentifierAuthority[6];
};
static_assert(sizeof(Sid) == 8);
}  // namespace os

namespace sim {
namespace {

constexpr std::size_t kSidHeader = 8;
constexpr os::BYTE kMaxSubAuthorities = 8;
constexpr os::DWORD ERROR_NO_SUCH_PRIVILEGE = 1313;
constexpr os::DWORD ERROR_PRIVILEGE_NOT_HELD = 1314;
constexpr char kShutdownPrivilege[] = "SeShutdownPrivilege";

struct TokenObject : KernelObject {
  bool thread = false;
  os::DWORD access = 0;
};

TokenObject* FindToken(Machine& machine, os::Handle handle) {
  return dynamic_cast<TokenObject*>(machine.handles.Find(handle));
}

// A SID's bytes: revision 1, count, authority (big-endian), sub-authorities.
using SidBytes = std::vector<os::BYTE>;

std::size_t SidSize(const os::Sid* sid) { return kSidHeader + 4u * sid->SubAuthorityCount; }

// "S-1-5-32-544"; an unreadable text gives no bytes.
SidBytes ParseSid(std::string_view text) {
  std::vector<std::uint64_t> parts;
  if (text.size() < 2 || (text[0] != 'S' && text[0] != 's') || text[1] != '-') return {};
  std::uint64_t value = 0;
  bool digits = false;
  for (std::size_t i = 2; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '-') {
      if (!digits) return {};
      parts.push_back(value);
      value = 0;
      digits = false;
    } else if (std::isdigit(static_cast<unsigned char>(text[i])) && value < (std::uint64_t{1} << 48)) {
      value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
      digits = true;
    } else {
      return {};
    }
  }
  if (parts.size() < 2 || parts.size() - 2 > kMaxSubAuthorities || parts[0] != 1) return {};
  for (std::size_t i = 2; i < parts.size(); ++i) {
    if (parts[i] > 0xFFFFFFFFu) return {};
  }
  SidBytes bytes(kSidHeader + 4 * (parts.size() - 2), 0);
  bytes[0] = 1;
  bytes[1] = static_cast<os::BYTE>(parts.size() - 2);
  for (int i = 0; i < 6; ++i) bytes[2 + i] = static_cast<os::BYTE>(parts[1] >> (8 * (5 - i)));
  for (std::size_t i = 2; i < parts.size(); ++i) {
    const auto sub = static_cast<os::DWORD>(parts[i]);
    std::memcpy(&bytes[kSidHeader + 4 * (i - 2)], &sub, 4);
  }
  return bytes;
}

std::vector<TokenGroup> ProcessGroups(Machine& machine) {
  if (machine.security.process_groups) return *machine.security.process_groups;
  constexpr os::DWORD kMandatoryEnabled = 0x7;  // mandatory, enabled by default, enabled
  const os::DWORD admins =
      machine.os_identity().administrator ? kMandatoryEnabled | 0x8 : os::SE_GROUP_USE_FOR_DENY_ONLY;
  return {{"S-1-1-0", kMandatoryEnabled}, {"S-1-5-32-544", admins}, {"S-1-5-32-545", kMandatoryEnabled}};
}

std::vector<TokenGroup> GroupsOf(Machine& machine, bool thread) {
  return thread ? machine.security.thread_groups.value_or(std::vector<TokenGroup>{}) : ProcessGroups(machine);
}

// The token in force for the calling thread: its own, else the process's.
bool EffectiveIsThread(Machine& machine) { return machine.security.thread_groups.has_value(); }

os::Handle OpenToken(Machine& machine, bool thread, os::DWORD access) {
  auto token = std::make_unique<TokenObject>();
  token->thread = thread;
  token->access = access;
  return machine.handles.Add(std::move(token));
}

struct Privilege {
  const char* name;
  os::DWORD luid;
};
constexpr Privilege kPrivileges[] = {
    {"SeLoadDriverPrivilege", 10},
    {"SeSystemtimePrivilege", 12},
    {"SeBackupPrivilege", 17},
    {"SeRestorePrivilege", 18},
    {kShutdownPrivilege, 19},
    {"SeDebugPrivilege", 20},
    {"SeRemoteShutdownPrivilege", 24},
};

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::string PrivilegeName(const os::Luid& luid) {
  for (const Privilege& privilege : kPrivileges) {
    if (luid.HighPart == 0 && luid.LowPart == privilege.luid) return privilege.name;
  }
  return "#" + std::to_string(luid.LowPart);
}

}  // namespace
}  // namespace sim

namespace os {

BOOL AllocateAndInitializeSid(const SidIdentifierAuthority* authority, BYTE sub_authority_count, DWORD sub0,
                              DWORD sub1, DWORD sub2, DWORD sub3, DWORD sub4, DWORD sub5, DWORD sub6, DWORD sub7,
                              Sid** sid) {
  auto& machine = sim::Current();
  if (authority == nullptr || sid == nullptr || sub_authority_count > sim::kMaxSubAuthorities) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (machine.security.sid_allocation_fails) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  const std::size_t size = sim::kSidHeader + 4u * sub_authority_count;
  auto* bytes = static_cast<BYTE*>(HeapAlloc(size));
  if (bytes == nullptr) return FALSE;  // HeapAlloc set the error
  bytes[0] = 1;
  bytes[1] = sub_authority_count;
  std::memcpy(bytes + 2, authority->Value, 6);
  const DWORD subs[] = {sub0, sub1, sub2, sub3, sub4, sub5, sub6, sub7};
  std::memcpy(bytes + sim::kSidHeader, subs, 4u * sub_authority_count);
  *sid = reinterpret_cast<Sid*>(bytes);
  machine.security.live_sids.insert(bytes);
  return TRUE;
}

void* FreeSid(Sid* sid) {
  auto& machine = sim::Current();
  if (sid == nullptr || machine.security.live_sids.erase(sid) == 0) return sid;
  HeapFree(sid);
  return nullptr;
}

BOOL EqualSid(const Sid* a, const Sid* b) {
  if (a == nullptr || b == nullptr) return FALSE;
  const std::size_t size = sim::SidSize(a);
  return size == sim::SidSize(b) && std::memcmp(a, b, size) == 0 ? TRUE : FALSE;
}

BOOL CheckTokenMembership(Handle token, const Sid* sid, BOOL* is_member) {
  auto& machine = sim::Current();
  if (sid == nullptr || is_member == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool thread = sim::EffectiveIsThread(machine);
  if (token != nullptr) {
    const sim::TokenObject* object = sim::FindToken(machine, token);
    if (object == nullptr) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    thread = object->thread;
  }
  if (machine.security.membership_check_fails) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  *is_member = FALSE;
  for (const sim::TokenGroup& group : sim::GroupsOf(machine, thread)) {
    const sim::SidBytes bytes = sim::ParseSid(group.sid);
    if (bytes.empty() || !EqualSid(sid, reinterpret_cast<const Sid*>(bytes.data()))) continue;
    if ((group.attributes & SE_GROUP_ENABLED) != 0 && (group.attributes & SE_GROUP_USE_FOR_DENY_ONLY) == 0) {
      *is_member = TRUE;
    }
  }
  return TRUE;
}

// A pseudo handle, as the system's: it names the calling thread and is not closed.
Handle GetCurrentThread() { return reinterpret_cast<Handle>(static_cast<std::intptr_t>(-2)); }

BOOL OpenThreadToken(Handle thread, DWORD desired_access, BOOL, Handle* token) {
  auto& machine = sim::Current();
  if (token == nullptr || thread != GetCurrentThread()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (machine.security.thread_token_open_fails) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!machine.security.thread_groups) {
    SetLastError(ERROR_NO_TOKEN);
    return FALSE;
  }
  *token = sim::OpenToken(machine, true, desired_access);
  return TRUE;
}

BOOL OpenProcessToken(Handle process, DWORD desired_access, Handle* token) {
  auto& machine = sim::Current();
  if (token == nullptr || process != GetCurrentProcess()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (machine.security.process_token_open_fails) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  *token = sim::OpenToken(machine, false, desired_access);
  return TRUE;
}

BOOL GetTokenInformation(Handle token, TokenInformationClass information_class, void* information, DWORD length,
                         DWORD* needed) {
  auto& machine = sim::Current();
  const sim::TokenObject* object = sim::FindToken(machine, token);
  if (object == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (information_class != TokenGroupsClass || needed == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if ((object->access & TOKEN_QUERY) == 0 || machine.security.group_query_fails) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // The record, then the SIDs it points at, in the caller's buffer.
  std::vector<sim::SidBytes> sids;
  std::vector<DWORD> attributes;
  for (const sim::TokenGroup& group : sim::GroupsOf(machine, object->thread)) {
    sim::SidBytes bytes = sim::ParseSid(group.sid);
    if (bytes.empty()) continue;  // a group the test wrote unreadably is not in the token
    sids.push_back(std::move(bytes));
    attributes.push_back(group.attributes);
  }
  const std::size_t table = offsetof(TokenGroups, Groups) + sids.size() * sizeof(SidAndAttributes);
  std::size_t size = table;
  for (const sim::SidBytes& sid : sids) size += sid.size();
  *needed = static_cast<DWORD>(size);
  if (information == nullptr || length < size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  auto* bytes = static_cast<BYTE*>(information);
  const DWORD count = static_cast<DWORD>(sids.size());
  std::memcpy(bytes, &count, sizeof(count));
  std::size_t place = table;
  for (std::size_t i = 0; i < sids.size(); ++i) {
    std::memcpy(bytes + place, sids[i].data(), sids[i].size());
    const SidAndAttributes entry = {reinterpret_cast<Sid*>(bytes + place), attributes[i]};
    std::memcpy(bytes + offsetof(TokenGroups, Groups) + i * sizeof(SidAndAttributes), &entry, sizeof(entry));
    place += sids[i].size();
  }
  return TRUE;
}

BOOL LookupPrivilegeValueA(const char* system_name, const char* name, Luid* luid) {
  auto& machine = sim::Current();
  if (system_name != nullptr || name == nullptr || luid == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!machine.security.privilege_lookup_fails) {
    for (const sim::Privilege& privilege : sim::kPrivileges) {
      if (!sim::SameName(privilege.name, name)) continue;
      *luid = {privilege.luid, 0};
      return TRUE;
    }
  }
  SetLastError(sim::ERROR_NO_SUCH_PRIVILEGE);
  return FALSE;
}

BOOL AdjustTokenPrivileges(Handle token, BOOL disable_all, TokenPrivileges* new_state, DWORD, TokenPrivileges*,
                           DWORD* return_length) {
  auto& machine = sim::Current();
  const sim::TokenObject* object = sim::FindToken(machine, token);
  if (object == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if ((object->access & TOKEN_ADJUST_PRIVILEGES) == 0 || machine.security.privilege_adjust_fails) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  auto& enabled = object->thread ? machine.security.thread_privileges : machine.security.process_privileges;
  if (disable_all != FALSE) {
    enabled.clear();
  } else if (new_state == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  } else {
    // The entries follow one another past the declared one.
    const auto* entries = reinterpret_cast<const BYTE*>(new_state) + offsetof(TokenPrivileges, Privileges);
    for (DWORD i = 0; i < new_state->PrivilegeCount; ++i) {
      LuidAndAttributes entry;
      std::memcpy(&entry, entries + i * sizeof(LuidAndAttributes), sizeof(entry));
      const std::string name = sim::PrivilegeName(entry.luid);
      if (machine.keeps_records()) machine.security.adjustments.push_back({object->thread, name, entry.Attributes});
      if ((entry.Attributes & SE_PRIVILEGE_ENABLED) != 0) {
        enabled.insert(name);
      } else {
        enabled.erase(name);
      }
    }
  }
  if (return_length != nullptr) *return_length = 0;  // the previous state is not kept
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL ExitWindowsEx(UINT flags, DWORD reason) {
  auto& machine = sim::Current();
  auto& security = machine.security;
  const auto& enabled = sim::EffectiveIsThread(machine) ? security.thread_privileges : security.process_privileges;
  const bool held = enabled.count(sim::kShutdownPrivilege) != 0;
  const bool accepted = held && !security.reboot_fails;
  if (machine.keeps_records()) security.reboots.push_back({flags, reason, accepted});
  if (!accepted) {
    SetLastError(held ? ERROR_ACCESS_DENIED : sim::ERROR_PRIVILEGE_NOT_HELD);
    return FALSE;
  }
  return TRUE;
}

}  // namespace os
