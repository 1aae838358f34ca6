// Tokens, security identifiers and privileges of the simulated process.
// SIDs are blocks of the process heap (counted with the machine's
// allocations); tokens are handles. Groups name their SID as text
// ("S-1-5-32-544").
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "os/types.h"

namespace sim {

struct TokenGroup {
  std::string sid;
  os::DWORD attributes = 0;  // SE_GROUP_* bits
};

struct Security {
  // The calling thread impersonates when set: its token's groups. Unset, the
  // thread has no token (ERROR_NO_TOKEN) and the process token counts.
  std::optional<std::vector<TokenGroup>> thread_groups;
  // The process token's groups. Unset: Everyone, Users and Administrators,
  // the last enabled when the OS identity says administrator, else deny-only.
  std::optional<std::vector<TokenGroup>> process_groups;

  // Faults.
  bool thread_token_open_fails = false;  // ERROR_ACCESS_DENIED, not ERROR_NO_TOKEN
  bool process_token_open_fails = false;
  bool group_query_fails = false;
  bool sid_allocation_fails = false;
  bool membership_check_fails = false;
  bool privilege_lookup_fails = false;
  bool privilege_adjust_fails = false;
  bool reboot_fails = false;

  // Observations.
  struct Adjustment {
    bool thread_token = false;
    std::string privilege;  // its name, or "#<luid>" for one the system does not know
    os::DWORD attributes = 0;
  };
  struct Reboot {
    os::UINT flags = 0;
    os::DWORD reason = 0;
    bool accepted = false;
  };
  std::vector<Adjustment> adjustments;  // every privilege adjusted, in order
  std::set<std::string> thread_privileges;   // enabled in the thread's token
  std::set<std::string> process_privileges;  // enabled in the process's token
  std::vector<Reboot> reboots;               // every shut-down asked, in order
  std::set<const void*> live_sids;           // made and not yet freed
};

}  // namespace sim
