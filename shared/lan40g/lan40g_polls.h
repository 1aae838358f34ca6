// How many times each wait of the 40-gigabit shared code polls the controller
// or its firmware before it gives up. The figures are the hardware's and stay
// the defaults; a test that drives a part which never answers shortens the
// count it meets and puts the figure back when it ends.
#pragma once

#include <cstdint>

struct lan40g_poll_counts {
  std::uint32_t asq_timeout_us = 60000000;  // accumulated wait steps for a command's write-back
  std::uint32_t srctl_done = 100000;        // shadow-RAM done bit, 5 us apart
  std::uint32_t pf_reset = 10;              // PF reset bit clear, 500 ms apart
  std::uint32_t core_reset_done = 102;      // core reset done after the MFP set-up, 50 ms apart
};

inline lan40g_poll_counts lan40g_polls;
