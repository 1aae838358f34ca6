// The LAN area of the host memory cache: its sizing from the queue counts
// and the hardware's limits, its backing store and object registers, its
// shutdown, and the transmit and receive queue contexts written into it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lan40g_hmc.h"
#include "lan40g_hw.h"

// LAN object registers (+ 4 × function id): type t (1-4) at + 0x200 (t − 1).
constexpr std::uint32_t LAN40G_GLHMC_LANTXBASE = 0xC6200;
constexpr std::uint32_t LAN40G_GLHMC_LANTXCNT = 0xC6300;
constexpr std::uint32_t LAN40G_GLHMC_OBJECT_STRIDE = 0x200;
// Hardware limits and sizes (an object is 1 << the size register's bytes).
constexpr std::uint32_t LAN40G_GLHMC_LANQMAX = 0xC2008;  // transmit and receive contexts
constexpr std::uint32_t LAN40G_GLHMC_LANTXOBJSZ = 0xC2004;
constexpr std::uint32_t LAN40G_GLHMC_LANRXOBJSZ = 0xC200C;
constexpr std::uint32_t LAN40G_GLHMC_FCOEMAX = 0xC2014;
constexpr std::uint32_t LAN40G_GLHMC_FCOEDDPOBJSZ = 0xC2010;
constexpr std::uint32_t LAN40G_GLHMC_FCOEFMAX = 0xC20D0;
constexpr std::uint32_t LAN40G_GLHMC_FCOEFOBJSZ = 0xC2018;

// Backing-store models of lan40g_configure_lan_hmc.
constexpr std::int32_t LAN40G_HMC_MODEL_DIRECT_PREFERRED = 0;  // direct, falling back to paged
constexpr std::int32_t LAN40G_HMC_MODEL_DIRECT_ONLY = 1;
constexpr std::int32_t LAN40G_HMC_MODEL_PAGED_ONLY = 2;

// The host side of a transmit queue context. Fields are at the byte
// offsets the packing table names; those the module does not set carry
// the hardware bit they land on.
struct lan40g_hmc_obj_txq {
  std::uint16_t head;        // 0: 13 bits at 0
  std::uint8_t new_context;  // 2: bit 30
  std::uint8_t pad_3[5];
  std::uint64_t base;         // 8: 57 bits at 32, the ring's address / 128
  std::uint8_t bit_89;        // 16
  std::uint8_t timesync_ena;  // 17: bit 90
  std::uint8_t bit_91;        // 18
  std::uint8_t bit_92;        // 19
  std::uint16_t bits_128;     // 20: 13 bits at 128
  std::uint16_t bits_96;      // 22: 8 bits at 96
  std::uint8_t head_wb_ena;   // 24: bit 160
  std::uint8_t pad_25;
  std::uint16_t qlen;    // 26: 13 bits at 161
  std::uint8_t bit_174;  // 28
  std::uint8_t bit_175;  // 29
  std::uint8_t bit_176;  // 30
  std::uint8_t pad_31;
  std::uint64_t head_wb_addr;  // 32: 64 bits at 192
  std::uint32_t bits_896;      // 40: 32 bits
  std::uint16_t rdylist;       // 44: 10 bits at 980
  std::uint8_t bit_990;        // 46
  std::uint8_t pad_47;
  std::uint16_t bits_13;   // 48: 13 bits at 13
  std::uint8_t bit_26;     // 50
  std::uint8_t bit_27;     // 51
  std::uint8_t bit_28;     // 52
  std::uint8_t bit_29;     // 53
  std::uint8_t bits_384;   // 54: 7 bits
  std::uint8_t bits_391;   // 55: 2 bits
  std::uint8_t bits_393;   // 56: 2 bits
  std::uint8_t bits_395;   // 57: 4 bits
  std::uint16_t bits_399;  // 58: 16 bits
  std::uint16_t bits_415;  // 60: 16 bits
  std::uint8_t bit_453;    // 62
  std::uint8_t bit_454;    // 63
  std::uint8_t bits_456;   // 64: 2 bits
  std::uint8_t bit_458;    // 65
  std::uint8_t pad_66[2];
  std::uint32_t bits_478;  // 68: 18 bits
  std::uint32_t bits_498;  // 72: 14 bits
  std::uint8_t bit_512;    // 76
  std::uint8_t bit_513;    // 77
  std::uint8_t bit_514;    // 78
  std::uint8_t bit_515;    // 79
  std::uint8_t bit_516;    // 80
  std::uint8_t bit_517;    // 81
  std::uint16_t bits_518;  // 82: 10 bits
  std::uint32_t bits_528;  // 84: 18 bits
  std::uint8_t bits_546;   // 88: 3 bits
  std::uint8_t bits_549;   // 89: 3 bits
  std::uint16_t bits_552;  // 90: 16 bits
  std::uint16_t bits_568;  // 92: 16 bits
  std::uint8_t bits_584;   // 94: 8 bits
  std::uint8_t pad_95;
  std::uint32_t bits_592;  // 96: 22 bits
  std::uint16_t bits_614;  // 100: 16 bits
  std::uint8_t pad_102[2];
  std::uint64_t bits_640;  // 104
  std::uint64_t bits_704;  // 112
  std::uint64_t bits_768;  // 120
  std::uint16_t bits_832;  // 128: 10 bits
  std::uint16_t bits_842;  // 130: 10 bits
  std::uint16_t bits_852;  // 132: 10 bits
  std::uint8_t pad_134[2];
  std::uint64_t bits_928;  // 136: 52 bits
};
static_assert(offsetof(lan40g_hmc_obj_txq, base) == 8 && offsetof(lan40g_hmc_obj_txq, head_wb_ena) == 24 &&
              offsetof(lan40g_hmc_obj_txq, qlen) == 26 && offsetof(lan40g_hmc_obj_txq, head_wb_addr) == 32 &&
              offsetof(lan40g_hmc_obj_txq, rdylist) == 44 && offsetof(lan40g_hmc_obj_txq, bit_28) == 52 &&
              offsetof(lan40g_hmc_obj_txq, bits_928) == 136 && sizeof(lan40g_hmc_obj_txq) == 144);

// The host side of a receive queue context, as above.
struct lan40g_hmc_obj_rxq {
  std::uint16_t head;  // 0: 13 bits at 0
  std::uint8_t cpuid;  // 2: 8 bits at 13
  std::uint8_t pad_3[5];
  std::uint64_t base;     // 8: 57 bits at 32, the ring's address / 128
  std::uint16_t qlen;     // 16: 13 bits at 89
  std::uint8_t dbuff;     // 18: 7 bits at 102, the data buffer's bytes / 128
  std::uint8_t hbuff;     // 19: 5 bits at 109
  std::uint8_t dtype;     // 20: 2 bits at 114
  std::uint8_t dsize;     // 21: bit 116, 32-byte descriptors
  std::uint8_t crcstrip;  // 22: bit 117
  std::uint8_t bit_118;   // 23
  std::uint8_t bit_119;   // 24
  std::uint8_t bits_120;  // 25: 4 bits
  std::uint8_t bits_124;  // 26: 2 bits
  std::uint8_t bit_127;   // 27
  std::uint16_t rxmax;    // 28: 14 bits at 174
  std::uint8_t bit_193;   // 30
  std::uint8_t bit_194;   // 31
  std::uint8_t bit_195;   // 32
  std::uint8_t bit_196;   // 33
  std::uint8_t bits_198;  // 34: 3 bits
  std::uint8_t pad_35;
  std::uint16_t bits_132;  // 36: 16 bits
  std::uint16_t bits_148;  // 38: 16 bits
  std::uint8_t bits_128;   // 40: 4 bits
  std::uint8_t bit_201;    // 41
};
static_assert(offsetof(lan40g_hmc_obj_rxq, base) == 8 && offsetof(lan40g_hmc_obj_rxq, qlen) == 16 &&
              offsetof(lan40g_hmc_obj_rxq, rxmax) == 28 && offsetof(lan40g_hmc_obj_rxq, bits_198) == 34 &&
              offsetof(lan40g_hmc_obj_rxq, bit_201) == 41);

// The packing tables (each ends with a row of width 0).
extern const lan40g_ctx_field lan40g_hmc_txq_ce_info[];
extern const lan40g_ctx_field lan40g_hmc_rxq_ce_info[];

[[nodiscard]] std::int32_t lan40g_init_lan_hmc(lan40g_hw* hw, std::uint32_t txq_num, std::uint32_t rxq_num,
                                               std::uint32_t fcoe_cntx_num, std::uint32_t fcoe_filt_num);
[[nodiscard]] std::int32_t lan40g_configure_lan_hmc(lan40g_hw* hw, std::int32_t model);
[[nodiscard]] std::int32_t lan40g_shutdown_lan_hmc(lan40g_hw* hw);
// Gives back the cache's host records (nothing reaches them afterwards) but
// leaves its pages allocated and the chip's segment table as it is: a queue
// that stays on reads its context there. The pages go with the driver's
// handle. A cache that is not up has nothing to give back.
void lan40g_leave_lan_hmc(lan40g_hw* hw);

// Queue contexts of queue `queue` (its low 16 bits; the absolute queue).
[[nodiscard]] std::int32_t lan40g_clear_lan_tx_queue_context(lan40g_hw* hw, std::uint32_t queue);
[[nodiscard]] std::int32_t lan40g_set_lan_tx_queue_context(lan40g_hw* hw, std::uint32_t queue,
                                                           const lan40g_hmc_obj_txq* s);
[[nodiscard]] std::int32_t lan40g_get_lan_tx_queue_context(lan40g_hw* hw, std::uint32_t queue, lan40g_hmc_obj_txq* s);
[[nodiscard]] std::int32_t lan40g_clear_lan_rx_queue_context(lan40g_hw* hw, std::uint32_t queue);
[[nodiscard]] std::int32_t lan40g_set_lan_rx_queue_context(lan40g_hw* hw, std::uint32_t queue,
                                                           const lan40g_hmc_obj_rxq* s);
[[nodiscard]] std::int32_t lan40g_get_lan_rx_queue_context(lan40g_hw* hw, std::uint32_t queue, lan40g_hmc_obj_rxq* s);
