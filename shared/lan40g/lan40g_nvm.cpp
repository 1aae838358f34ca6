#include "lan40g_nvm.h"

#include "lan40g_commands.h"
#include "lan40g_osdep.h"
#include "lan40g_polls.h"

namespace {

constexpr std::uint32_t kSizeCodeShift = 5;
constexpr std::uint32_t kSizeCodeMask = 0x7;
constexpr std::uint32_t kMinimumWords = 512;
constexpr std::uint32_t kRetryMs = 10;
constexpr std::uint32_t kSrctlPollUs = 5;

std::uint64_t ReadTimeBase(lan40g_hw* hw) { return lan40g_rd32(hw, LAN40G_GLVFGEN_TIMER); }

// A request's answer: its status and the time (ms) it carries; the time is
// 0 unless the request succeeded or the NVM is held elsewhere.
struct Request {
  std::int32_t status;
  std::uint64_t time_ms;
};

Request RequestNvm(lan40g_hw* hw, std::uint16_t access) {
  Request request{LAN40G_SUCCESS, 0};
  request.status = lan40g_aq_request_resource(hw, LAN40G_NVM_RESOURCE_ID, access, 0, &request.time_ms, nullptr);
  return request;
}

}  // namespace

std::int32_t lan40g_init_nvm(lan40g_hw* hw) {
  LAN40G_TRACE_ENTER();
  const std::uint32_t code = (lan40g_rd32(hw, LAN40G_GLNVM_GENS) >> kSizeCodeShift) & kSizeCodeMask;
  hw->sr_size = kMinimumWords << code;
  if ((lan40g_rd32(hw, LAN40G_GLNVM_FLA) & LAN40G_GLNVM_FLA_VALID) != 0) {
    hw->nvm_timeout = LAN40G_NVM_TIMEOUT_MS;
    hw->nvm_blank_mode = 0;
    return LAN40G_SUCCESS;
  }
  hw->nvm_blank_mode = 1;
  LAN40G_DIAG(hw, "%s: NVM init error: unsupported blank mode.\n");
  return LAN40G_ERR_NVM_BLANK_MODE;
}

std::int32_t lan40g_acquire_nvm(lan40g_hw* hw, std::uint16_t access) {
  LAN40G_TRACE_ENTER();
  if (hw->nvm_blank_mode != 0) return LAN40G_SUCCESS;

  Request request = RequestNvm(hw, access);
  std::uint64_t time_base = ReadTimeBase(hw);
  hw->nvm_hw_semaphore_timeout = time_base + lan40g_ms_to_ticks(request.time_ms);
  if (request.status == LAN40G_SUCCESS) return LAN40G_SUCCESS;

  // Another owner's time tells how long to keep asking, but never past the
  // ownership time-out. The time base is 32 bits and wraps: the wait is
  // measured from its start, so a wrap neither ends it early nor makes a
  // deadline beyond the counter's range unreachable.
  const std::uint64_t start = time_base;
  const std::uint64_t wait_ticks = request.time_ms > LAN40G_NVM_TIMEOUT_MS
                                       ? lan40g_ms_to_ticks(LAN40G_NVM_TIMEOUT_MS)
                                       : lan40g_ms_to_ticks(request.time_ms);
  while (static_cast<std::uint32_t>(time_base - start) < wait_ticks) {
    lan40g_msec_delay(kRetryMs);
    request = RequestNvm(hw, access);
    if (request.status == LAN40G_SUCCESS) {
      hw->nvm_hw_semaphore_timeout = time_base + lan40g_ms_to_ticks(request.time_ms);
      break;
    }
    time_base = ReadTimeBase(hw);
  }
  if (request.status != LAN40G_SUCCESS) {
    hw->nvm_hw_semaphore_timeout = 0;
    hw->nvm_hw_semaphore_wait = time_base + lan40g_ms_to_ticks(request.time_ms);
    LAN40G_DIAG(hw, "%s: NVM acquire timed out, wait %llu ms before trying again.\n",
                static_cast<unsigned long long>(request.time_ms));
  }
  return request.status;
}

void lan40g_release_nvm(lan40g_hw* hw) {
  LAN40G_TRACE_ENTER();
  if (hw->nvm_blank_mode != 0) return;
  (void)lan40g_aq_release_resource(hw, LAN40G_NVM_RESOURCE_ID, 0, nullptr);  // callers have nothing to do on failure
}

std::int32_t lan40g_read_nvm_srctl(lan40g_hw* hw, std::uint32_t offset, std::uint16_t* data) {
  LAN40G_TRACE_ENTER();
  // A larger address would spill into the write and start bits.
  if (offset >= hw->sr_size || offset > LAN40G_SRCTL_ADDRESS_MASK) {
    LAN40G_DIAG(hw, "%s: NVM read error: Offset beyond Shadow RAM limit.\n");
    return LAN40G_ERR_TIMEOUT;
  }
  std::int32_t status = lan40g_poll_sr_srctl_done_bit(hw);
  if (status == LAN40G_SUCCESS) {
    lan40g_wr32(hw, LAN40G_GLNVM_SRCTL, offset << LAN40G_SRCTL_ADDRESS_SHIFT | LAN40G_SRCTL_START);
    status = lan40g_poll_sr_srctl_done_bit(hw);
    if (status == LAN40G_SUCCESS && data != nullptr) {
      *data = static_cast<std::uint16_t>(lan40g_rd32(hw, LAN40G_GLNVM_SRDATA) >> 16);
    }
  }
  if (status != LAN40G_SUCCESS) {
    LAN40G_DIAG(hw, "%s: NVM read error: Couldn't access Shadow RAM address: 0x%x\n", offset);
  }
  return status;
}

std::int32_t lan40g_poll_sr_srctl_done_bit(lan40g_hw* hw) {
  LAN40G_TRACE_ENTER();
  for (std::uint32_t i = 0; i < lan40g_polls.srctl_done; ++i) {
    if ((lan40g_rd32(hw, LAN40G_GLNVM_SRCTL) & LAN40G_SRCTL_DONE) != 0) return LAN40G_SUCCESS;
    lan40g_usec_delay(kSrctlPollUs);
  }
  LAN40G_DIAG(hw, "%s: Done bit in GLNVM_SRCTL not set");
  return LAN40G_ERR_TIMEOUT;
}

std::int32_t lan40g_read_nvm_word(lan40g_hw* hw, std::uint32_t offset, std::uint16_t* data) {
  std::int32_t status = lan40g_acquire_nvm(hw, LAN40G_RESOURCE_READ);
  if (status != LAN40G_SUCCESS) return status;
  status = lan40g_read_nvm_srctl(hw, offset, data);
  lan40g_release_nvm(hw);
  return status;
}

std::int32_t lan40g_read_nvm_buffer(lan40g_hw* hw, std::uint32_t offset, std::uint32_t* words, std::uint16_t* data) {
  LAN40G_TRACE_ENTER();
  if (words == nullptr || (data == nullptr && *words != 0)) return LAN40G_ERR_PARAM;
  std::int32_t status = lan40g_acquire_nvm(hw, LAN40G_RESOURCE_READ);
  if (status != LAN40G_SUCCESS) return status;
  std::uint32_t read = 0;
  while (read < *words) {
    std::uint16_t word = 0;
    status = lan40g_read_nvm_srctl(hw, offset + read, &word);
    if (status != LAN40G_SUCCESS) break;
    // An expiry past the 32-bit time base is never reached.
    const std::uint64_t expiry = hw->nvm_hw_semaphore_timeout;
    if ((expiry >> 32) == 0 && ReadTimeBase(hw) >= expiry) {
      LAN40G_DIAG(hw, "%s: NVM read error: timeout.\n");
      status = LAN40G_ERR_TIMEOUT;
      break;
    }
    data[read++] = word;
  }
  *words = read;
  lan40g_release_nvm(hw);
  return status;
}

std::int32_t lan40g_write_nvm_aq(lan40g_hw* hw, std::uint8_t module_pointer, std::uint32_t offset,
                                 std::uint16_t words, void* data, bool last) {
  LAN40G_TRACE_ENTER();
  if (data == nullptr) return LAN40G_ERR_PARAM;
  // The rules look at the last word written, so a sector's last word and
  // the shadow RAM's last word can be written.
  const std::uint64_t last_word = std::uint64_t{offset} + (words == 0 ? 0 : words - 1u);
  if (last_word >= hw->sr_size) {
    LAN40G_DIAG(hw, "%s: NVM write error: offset beyond Shadow RAM limit.\n");
    return LAN40G_ERR_NVM;
  }
  if (words >= LAN40G_SR_SECTOR_WORDS) {
    LAN40G_DIAG(hw, "%s: NVM write fail error: cannot write more than 4KB in a single write.\n");
    return LAN40G_ERR_NVM;
  }
  if (last_word / LAN40G_SR_SECTOR_WORDS != offset / LAN40G_SR_SECTOR_WORDS) {
    LAN40G_DIAG(hw, "%s: NVM write error: cannot spread over two sectors in a single write.\n");
    return LAN40G_ERR_NVM;
  }
  return lan40g_aq_update_nvm(hw, module_pointer, 2 * offset, static_cast<std::uint16_t>(2 * words), data, last,
                              nullptr);
}

std::int32_t lan40g_write_nvm_word(lan40g_hw* hw, std::uint32_t offset, void* data) {
  return lan40g_write_nvm_aq(hw, 0, offset, 1, data, false);
}

std::int32_t lan40g_write_nvm_buffer(lan40g_hw* hw, std::uint8_t module_pointer, std::uint32_t offset,
                                     std::uint16_t words, void* data) {
  return lan40g_write_nvm_aq(hw, module_pointer, offset, words, data, false);
}

std::int32_t lan40g_calc_nvm_checksum(lan40g_hw* hw, std::uint16_t* checksum) {
  LAN40G_TRACE_ENTER();
  std::uint16_t skipped = 0;
  if (lan40g_read_nvm_srctl(hw, LAN40G_SR_SKIPPED_AREA_POINTER, &skipped) != LAN40G_SUCCESS) {
    return LAN40G_ERR_NVM_CHECKSUM;
  }
  std::uint16_t sum = 0;
  for (std::uint32_t i = 0; i < hw->sr_size; ++i) {
    if (i == LAN40G_SR_SW_CHECKSUM_WORD) ++i;
    if (i == skipped) {
      i += LAN40G_SR_SKIPPED_AREA_WORDS;
      if (i >= hw->sr_size) break;
    }
    std::uint16_t word = 0;
    if (lan40g_read_nvm_srctl(hw, i, &word) != LAN40G_SUCCESS) return LAN40G_ERR_NVM_CHECKSUM;
    sum = static_cast<std::uint16_t>(sum + word);
  }
  if (checksum != nullptr) *checksum = static_cast<std::uint16_t>(LAN40G_SR_CHECKSUM_BASE - sum);
  return LAN40G_SUCCESS;
}

std::int32_t lan40g_validate_nvm_checksum(lan40g_hw* hw, std::uint16_t* checksum) {
  LAN40G_TRACE_ENTER();
  std::int32_t status = lan40g_acquire_nvm(hw, LAN40G_RESOURCE_READ);
  if (status != LAN40G_SUCCESS) return status;
  std::uint16_t computed = 0;
  status = lan40g_calc_nvm_checksum(hw, &computed);
  if (status == LAN40G_SUCCESS) {
    std::uint16_t stored = 0;
    if (lan40g_read_nvm_srctl(hw, LAN40G_SR_SW_CHECKSUM_WORD, &stored) != LAN40G_SUCCESS) stored = 0;
    if (stored != computed) status = LAN40G_ERR_NVM_CHECKSUM;
    if (checksum != nullptr) *checksum = computed;
  }
  lan40g_release_nvm(hw);
  return status;
}

std::int32_t lan40g_update_nvm_checksum(lan40g_hw* hw) {
  LAN40G_TRACE_ENTER();
  std::uint16_t checksum = 0;
  const std::int32_t status = lan40g_calc_nvm_checksum(hw, &checksum);
  if (status != LAN40G_SUCCESS) return status;
  // The firmware takes the word as two little-endian bytes.
  std::uint8_t bytes[2] = {static_cast<std::uint8_t>(checksum), static_cast<std::uint8_t>(checksum >> 8)};
  return lan40g_write_nvm_aq(hw, 0, LAN40G_SR_SW_CHECKSUM_WORD, 1, bytes, true);
}
