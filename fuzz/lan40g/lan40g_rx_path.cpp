// The 40-gigabit transmit and receive path against untrusted device words.
//
// Input: byte 0 the settings (bit 0 the frames mode, else the host-record mode), then the mode's own
// bytes as its header lists them.
#include <cstddef>
#include <cstdint>

#include "hwl_connection.h"
#include "lan40g_rx_frames.h"
#include "lan40g_rx_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  if ((data[0] & 1) != 0) {
    lan40g_frames_fuzz::Run(data + 1, size - 1);
  } else {
    lan40g_records_fuzz::Run(data[0], data + 1, size - 1);
  }
  return 0;
}
