// The process heap of the simulated machine: every block the program takes
// through the seam is counted, and requests can be told to fail.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <vector>

namespace sim {

struct Allocations {
  // Faults: a request fails when any of them says so.
  bool fail_all = false;
  std::optional<std::size_t> fail_above;  // requests for more bytes than this fail
  int fail_nth = 0;                       // nonzero: the nth request from now fails (1: the next one)

  // Observations.
  std::map<const void*, std::size_t> live;  // blocks handed out and not yet freed, with their sizes
  std::vector<std::size_t> requests;        // the size of every request, in order, failed ones too
  bool keep_requests = true;                // off: `requests` stays as it is (long runs)
  std::size_t request_count = 0;            // requests, kept or not
  int refused = 0;                          // requests that failed
};

}  // namespace sim
