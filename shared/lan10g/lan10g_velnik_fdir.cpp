#include "lan10g_velnik_fdir.h"

#include <array>
#include <cstring>

#include "lan10g_osdep.h"
#include "lan10g_polls.h"

namespace {

constexpr std::uint32_t kPacketBufferStrategy = 0;
constexpr std::uint32_t kHeadroomUnitKb = 32;

using InputWords = std::array<std::uint32_t, LAN10G_FDIR_INPUT_WORDS>;

InputWords WordsOf(const lan10g_fdir_input& input) {
  InputWords words;
  std::memcpy(words.data(), &input, sizeof input);
  return words;
}

std::uint32_t Swap32(std::uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}
std::uint16_t Swap16(std::uint16_t v) { return static_cast<std::uint16_t>((v >> 8) | (v << 8)); }

// The headroom the packet-buffer size code asks for. Codes whose headroom
// does not fit 32 bits ask for more than any buffer holds, so the buffer
// set-up refuses them rather than reading a wrapped (small) figure.
std::uint32_t HeadroomKb(std::uint32_t control) {
  const std::uint32_t code = control & LAN10G_FDIR_PBALLOC_MASK;
  const std::uint64_t kb = std::uint64_t{kHeadroomUnitKb} << code;
  return kb > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(kb);
}

// The flow director's room comes out of the receive packet buffer.
void SetUpBuffers(lan10g_hw* hw, std::uint32_t control) {
  if (hw->mac.ops.setup_packet_buffers != nullptr) {
    hw->mac.ops.setup_packet_buffers(hw, 0, HeadroomKb(control), kPacketBufferStrategy);
  }
}

// Polls the command register until no command is in progress, waiting
// 10 us first when `wait_first`, else after each read; true when it went idle.
bool CommandIdle(lan10g_hw* hw, bool wait_first, std::uint32_t* last) {
  for (std::uint32_t i = 0; i < lan10g_polls.fdir_command; ++i) {
    if (wait_first) lan10g_usec_delay(10);
    *last = lan10g_read_reg(hw, LAN10G_FDIRCMD);
    if ((*last & LAN10G_FDIRCMD_BUSY) == 0) return true;
    if (!wait_first) lan10g_usec_delay(10);
  }
  return false;
}

// Polls the control register until the table is initialised, 1 ms apart.
bool TableReady(lan10g_hw* hw) {
  for (std::uint32_t i = 0; i < lan10g_polls.fdir_init_done; ++i) {
    if ((lan10g_read_reg(hw, LAN10G_FDIRCTRL) & LAN10G_FDIRCTRL_INIT_DONE) != 0) return true;
    lan10g_msec_delay(1);
  }
  return false;
}

void WriteFlushed(lan10g_hw* hw, std::uint32_t reg, std::uint32_t value) {
  lan10g_write_reg(hw, reg, value);
  lan10g_write_flush(hw);
}

// One key bit pair of the signature hash: key bit n with `hi`, bit n + 16
// with `lo`, into the common, bucket or signature sum by which keys hold it.
void SignatureStep(std::uint32_t n, std::uint32_t hi, std::uint32_t lo, std::uint32_t& common,
                   std::uint32_t& bucket, std::uint32_t& sig) {
  const auto add = [&](std::uint32_t bit, std::uint32_t value) {
    const std::uint32_t b = 1u << bit;
    if ((LAN10G_FDIR_COMMON_KEY & b) != 0) {
      common ^= value >> n;
    } else if ((LAN10G_FDIR_BUCKET_KEY & b) != 0) {
      bucket ^= value >> n;
    } else if ((LAN10G_FDIR_SIGNATURE_KEY & b) != 0) {
      sig ^= value << (16 - n);
    }
  };
  add(n, hi);
  add(n + 16, lo);
}

void BucketStep(std::uint32_t n, std::uint32_t hi, std::uint32_t lo, std::uint32_t& hash) {
  if ((LAN10G_FDIR_BUCKET_KEY & (1u << n)) != 0) hash ^= hi >> n;
  if ((LAN10G_FDIR_BUCKET_KEY & (1u << (n + 16))) != 0) hash ^= lo >> n;
}

bool SignatureFlowType(std::uint32_t type) { return type != 0 && type != 4 && type <= 7; }

}  // namespace

std::int32_t lan10g_init_fdir_signature_velnik(lan10g_hw* hw, std::uint32_t control) {
  LAN10G_TRACE_ENTER();
  SetUpBuffers(hw, control);
  lan10g_write_reg(hw, LAN10G_FDIRM, LAN10G_FDIR_SIGNATURE_INPUT_MASK);
  lan10g_fdir_enable_velnik(hw, control | LAN10G_FDIR_SIGNATURE_CONTROL);
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_init_fdir_perfect_velnik(lan10g_hw* hw, std::uint32_t control) {
  LAN10G_TRACE_ENTER();
  SetUpBuffers(hw, control);
  lan10g_fdir_enable_velnik(hw, control | LAN10G_FDIR_PERFECT_CONTROL);
  return LAN10G_SUCCESS;
}

void lan10g_fdir_enable_velnik(lan10g_hw* hw, std::uint32_t control) {
  LAN10G_TRACE_ENTER();
  lan10g_write_reg(hw, LAN10G_FDIRHKEY, LAN10G_FDIR_BUCKET_KEY);
  lan10g_write_reg(hw, LAN10G_FDIRSKEY, LAN10G_FDIR_SIGNATURE_KEY);
  lan10g_write_reg(hw, LAN10G_FDIRCTRL, control);
  lan10g_write_flush(hw);
  if (!TableReady(hw)) LAN10G_DIAG("%s: Flow Director poll time exceeded!\n");
}

std::int32_t lan10g_reinit_fdir_tables_velnik(lan10g_hw* hw) {
  LAN10G_TRACE_ENTER();
  const std::uint32_t control = lan10g_read_reg(hw, LAN10G_FDIRCTRL) & ~LAN10G_FDIRCTRL_INIT_DONE;
  std::uint32_t command = 0;
  if (!CommandIdle(hw, false, &command)) {
    LAN10G_DIAG("%s: Flow Director previous command isn't complete, aborting table re-initialization.\n");
    return LAN10G_ERR_FDIR_REINIT_FAILED;
  }
  WriteFlushed(hw, LAN10G_FDIRFREE, 0);
  WriteFlushed(hw, LAN10G_FDIRCMD, lan10g_read_reg(hw, LAN10G_FDIRCMD) | LAN10G_FDIRCMD_CLEARHT);
  WriteFlushed(hw, LAN10G_FDIRCMD, lan10g_read_reg(hw, LAN10G_FDIRCMD) & ~LAN10G_FDIRCMD_CLEARHT);
  WriteFlushed(hw, LAN10G_FDIRHASH, 0);
  WriteFlushed(hw, LAN10G_FDIRCTRL, control);
  if (!TableReady(hw)) {
    LAN10G_DIAG("%s: Flow Director Signature poll time exceeded!\n");
    return LAN10G_ERR_FDIR_REINIT_FAILED;
  }
  // The statistics clear when read.
  for (const std::uint32_t reg : {LAN10G_FDIRUSTAT, LAN10G_FDIRFSTAT, LAN10G_FDIRMATCH, LAN10G_FDIRMISS, LAN10G_FDIRLEN}) {
    (void)lan10g_read_reg(hw, reg);
  }
  return LAN10G_SUCCESS;
}

std::uint32_t lan10g_fdir_compute_signature_hash_velnik(std::uint32_t stream, std::uint32_t common_word) {
  const std::uint32_t s = Swap32(stream);
  const std::uint32_t w = Swap32(common_word);
  std::uint32_t hi = (w >> 16) | (w << 16);
  const std::uint32_t lo = (s >> 16) ^ s ^ w;
  std::uint32_t common = 0, bucket = 0, sig = 0;
  SignatureStep(0, hi, lo, common, bucket, sig);
  hi ^= s ^ (s << 16);
  for (std::uint32_t n = 1; n < 16; ++n) SignatureStep(n, hi, lo, common, bucket, sig);
  bucket = (bucket ^ common) & 0x7FFF;
  sig = ((common << 16) ^ sig) & 0x7FFF0000;
  return sig ^ bucket;
}

std::int32_t lan10g_fdir_add_signature_filter_velnik(lan10g_hw* hw, std::uint32_t stream, std::uint32_t common,
                                                     std::uint8_t queue) {
  LAN10G_TRACE_ENTER();
  const std::uint32_t flow_type = (stream >> 8) & 0xFF;
  if (!SignatureFlowType(flow_type)) {
    LAN10G_DIAG("%s:  Error on flow type input\n");
    return LAN10G_ERR_CONFIG;
  }
  // Only the flow type of the stream word is hashed.
  stream &= 0x0000FF00;
  const std::uint32_t command = LAN10G_FDIRCMD_ADD | (flow_type << 5) | (std::uint32_t{queue} << 16);
  const std::uint32_t hash = lan10g_fdir_compute_signature_hash_velnik(stream, common);
  lan10g_write_reg(hw, LAN10G_FDIRHASH, hash);
  lan10g_write_reg(hw, LAN10G_FDIRCMD, command);
  LAN10G_DIAG("%s: Tx Queue=%x hash=%x\n", queue, hash);
  return LAN10G_SUCCESS;
}

std::uint32_t lan10g_fdir_reverse_port_mask_velnik(const lan10g_fdir_input* mask) {
  std::uint32_t x = std::uint32_t{Swap16(mask->port_a)} | (std::uint32_t{Swap16(mask->port_b)} << 16);
  x = ((x & 0x55555555) << 1) | ((x & 0xAAAAAAAA) >> 1);
  x = ((x & 0x33333333) << 2) | ((x & 0xCCCCCCCC) >> 2);
  x = ((x & 0x0F0F0F0F) << 4) | ((x & 0xF0F0F0F0) >> 4);
  return ((x & 0x00FF00FF) << 8) | ((x & 0xFF00FF00) >> 8);
}

std::int32_t lan10g_fdir_set_input_mask_velnik(lan10g_hw* hw, const lan10g_fdir_input* mask) {
  LAN10G_TRACE_ENTER();
  if (mask == nullptr) return LAN10G_ERR_CONFIG;
  if (mask->bucket_hash != 0) LAN10G_DIAG("%s:  bucket hash should always be 0 in mask\n");
  std::uint32_t m = 0;
  switch (mask->vm_pool & 0x7F) {
    case 0x7F: m = 0x20; break;
    case 0: m = 0x24; break;
    default:
      LAN10G_DIAG("%s:  Error on vm pool mask\n");
      return LAN10G_ERR_CONFIG;
  }
  switch (mask->flow_type & 3) {
    case 0:
      if (mask->port_a != 0 || mask->port_b != 0) {
        LAN10G_DIAG("%s:  Error on src/dst port mask\n");
        return LAN10G_ERR_CONFIG;
      }
      m |= 0x8;
      break;
    case 3: break;
    default:
      LAN10G_DIAG("%s:  Error on flow type mask\n");
      return LAN10G_ERR_CONFIG;
  }
  switch (Swap16(mask->vlan_id) & 0xEFFF) {
    case 0: m |= 0x3; break;
    case 0x0FFF: m |= 0x2; break;
    case 0xE000: m |= 0x1; break;
    case 0xEFFF: break;
    default:
      LAN10G_DIAG("%s:  Error on VLAN mask\n");
      return LAN10G_ERR_CONFIG;
  }
  switch (mask->flex_bytes) {
    case 0: m |= 0x10; break;
    case 0xFFFF: break;
    default:
      LAN10G_DIAG("%s:  Error on flexible byte mask\n");
      return LAN10G_ERR_CONFIG;
  }
  lan10g_write_reg(hw, LAN10G_FDIRM, m);
  const std::uint32_t ports = ~lan10g_fdir_reverse_port_mask_velnik(mask);
  lan10g_write_reg(hw, LAN10G_FDIRTCPM, ports);
  lan10g_write_reg(hw, LAN10G_FDIRUDPM, ports);
  lan10g_write_reg(hw, LAN10G_FDIRDIP4M, ~mask->ip_b[0]);
  lan10g_write_reg(hw, LAN10G_FDIRSIP4M, ~mask->ip_a[0]);
  return LAN10G_SUCCESS;
}

void lan10g_fdir_compute_perfect_bucket_hash_velnik(lan10g_fdir_input* input, const lan10g_fdir_input* mask) {
  if (input == nullptr || mask == nullptr) return;
  InputWords words = WordsOf(*input);
  const InputWords mask_words = WordsOf(*mask);
  for (std::uint32_t i = 0; i < LAN10G_FDIR_INPUT_WORDS; ++i) words[i] &= mask_words[i];
  std::memcpy(input, words.data(), sizeof *input);
  std::uint32_t rest = 0;
  for (std::uint32_t i = 1; i < LAN10G_FDIR_INPUT_WORDS; ++i) rest ^= words[i];
  const std::uint32_t s = Swap32(words[0]);
  const std::uint32_t w = Swap32(rest);
  std::uint32_t hi = (w >> 16) | (w << 16);
  const std::uint32_t lo = (s >> 16) ^ s ^ w;
  std::uint32_t hash = 0;
  BucketStep(0, hi, lo, hash);
  hi ^= s ^ (s << 16);
  for (std::uint32_t n = 1; n < 16; ++n) BucketStep(n, hi, lo, hash);
  input->bucket_hash = static_cast<std::uint16_t>(hash & 0x1FFF);
}

std::int32_t lan10g_fdir_write_perfect_filter_velnik(lan10g_hw* hw, const lan10g_fdir_input* input,
                                                     std::uint32_t soft_id, std::uint8_t queue) {
  LAN10G_TRACE_ENTER();
  if (input == nullptr) return LAN10G_ERR_CONFIG;
  lan10g_write_reg(hw, LAN10G_FDIRIPDA, input->ip_b[0]);
  lan10g_write_reg(hw, LAN10G_FDIRSIPv6, input->ip_a[0]);
  lan10g_write_reg(hw, LAN10G_FDIRPORT,
                   std::uint32_t{Swap16(input->port_a)} | (std::uint32_t{Swap16(input->port_b)} << 16));
  lan10g_write_reg(hw, LAN10G_FDIRVLAN,
                   std::uint32_t{Swap16(input->vlan_id)} | (std::uint32_t{input->flex_bytes} << 16));
  lan10g_write_reg(hw, LAN10G_FDIRHASH, (soft_id << 16) | input->bucket_hash);
  lan10g_write_flush(hw);
  const std::uint32_t base = queue == LAN10G_FDIR_DROP_QUEUE ? LAN10G_FDIRCMD_ADD_DROP : LAN10G_FDIRCMD_ADD;
  lan10g_write_reg(hw, LAN10G_FDIRCMD,
                   (std::uint32_t{input->flow_type} << 5) | base | (std::uint32_t{queue} << 16) |
                       (std::uint32_t{input->vm_pool} << 24));
  return LAN10G_SUCCESS;
}

std::int32_t lan10g_fdir_add_perfect_filter_velnik(lan10g_hw* hw, lan10g_fdir_input* input, lan10g_fdir_input* mask,
                                                   std::uint32_t soft_id, std::uint8_t queue) {
  LAN10G_TRACE_ENTER();
  if (input == nullptr || mask == nullptr) return LAN10G_ERR_CONFIG;
  if (input->flow_type > 7) {
    LAN10G_DIAG("%s:  Error on flow type input\n");
    return LAN10G_ERR_CONFIG;
  }
  const std::uint32_t kind = input->flow_type & 3;
  // Without a layer-4 kind with ports (types 0, 3, 4 and 7) there are none to match.
  const bool portless = kind == 0 || kind == 3;
  if (portless && (input->port_a != 0 || input->port_b != 0)) {
    LAN10G_DIAG("%s:  Error on src/dst port\n");
    return LAN10G_ERR_CONFIG;
  }
  mask->flow_type = kind == 0 ? 4 : 7;
  const std::int32_t status = lan10g_fdir_set_input_mask_velnik(hw, mask);
  if (status != LAN10G_SUCCESS) return status;
  lan10g_fdir_compute_perfect_bucket_hash_velnik(input, mask);
  return lan10g_fdir_write_perfect_filter_velnik(hw, input, soft_id, queue);
}

std::int32_t lan10g_fdir_erase_perfect_filter_velnik(lan10g_hw* hw, const lan10g_fdir_input* input,
                                                     std::uint32_t soft_id) {
  if (input == nullptr) return LAN10G_ERR_CONFIG;
  const std::uint32_t hash = (soft_id << 16) | input->bucket_hash;
  WriteFlushed(hw, LAN10G_FDIRHASH, hash);
  lan10g_write_reg(hw, LAN10G_FDIRCMD, LAN10G_FDIRCMD_QUERY);
  std::uint32_t command = 0;
  const bool idle = CommandIdle(hw, true, &command);
  if ((command & LAN10G_FDIRCMD_FILTER_VALID) != 0) {
    WriteFlushed(hw, LAN10G_FDIRHASH, hash);
    lan10g_write_reg(hw, LAN10G_FDIRCMD, LAN10G_FDIRCMD_REMOVE);
  }
  return idle ? LAN10G_SUCCESS : LAN10G_ERR_FDIR_REINIT_FAILED;
}
