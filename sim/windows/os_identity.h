// What the operating system says of itself: its version, the processor
// architecture, the user's rights, the process's environment and affinity.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "os/types.h"

namespace sim {

struct OsIdentity {
  os::DWORD major = 10;
  os::DWORD minor = 0;
  os::DWORD build = 19045;
  os::DWORD platform_id = 2;
  std::string service_pack;
  bool version_query_fails = false;
  os::WORD architecture = 0;  // the native processor architecture (0 x86, 6 IA-64, 9 x64)
  bool administrator = true;
  bool wow64_functions = true;       // kernel32 offers the redirection calls
  bool is_wow64_fails = false;
  bool redirection_disable_fails = false;
  std::uint32_t processor_signature = 0x000906EA;  // CPUID leaf 1, EAX: family, model and stepping
  bool performance_counter_missing = false;  // the performance counter and its frequency cannot be read
  // The process's environment; names are compared without regard to case.
  std::map<std::string, std::string> environment;
  os::DWORD process_id = 4242;
  std::uint32_t affinity_mask = 1;  // the system's processors, one bit each
  bool affinity_query_fails = false;
};

}  // namespace sim
