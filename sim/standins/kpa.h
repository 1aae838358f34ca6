// The physical-access library the machine stands in for: its faults, and
// what the program asked of it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sim {

struct KpaLibrary {
  bool present = true;
  bool init_fails = false;
  bool pci_refuses = false;
  bool map_fails = false;
  bool unmap_fails = false;
  bool map_gives_no_address = false;  // a mapping "succeeds" with no address
  // The pages mapped without an address (physical page, mapped address): the
  // library still holds them, and an unmap of that page's record releases one.
  std::vector<std::pair<std::uint32_t, std::uintptr_t>> unaddressed;
  // Observations.
  bool initialised = false;
  int inits = 0;
  int destroys = 0;
  int maps = 0;
  int unmaps = 0;
  std::vector<std::uint32_t> pci_reads;  // configuration addresses read
  std::string last_error;
};

}  // namespace sim
