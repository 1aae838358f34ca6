// The LAN area of the host memory cache and its queue contexts.
#include "lan40g_lan_hmc.h"

#include "lan40g_osdep.h"

// Each row: host position, host size, width, lowest bit in the context.
constexpr lan40g_ctx_field lan40g_hmc_txq_ce_info[] = {
    {0, 2, 13, 0},
    {2, 1, 1, 30},
    {8, 8, 57, 32},
    {16, 1, 1, 89},
    {17, 1, 1, 90},
    {18, 1, 1, 91},
    {19, 1, 1, 92},
    {22, 2, 8, 96},
    {20, 2, 13, 128},
    {24, 1, 1, 160},
    {26, 2, 13, 161},
    {28, 1, 1, 174},
    {29, 1, 1, 175},
    {30, 1, 1, 176},
    {32, 8, 64, 192},
    {40, 4, 32, 896},
    {44, 2, 10, 980},
    {46, 1, 1, 990},
    {48, 2, 13, 13},
    {50, 1, 1, 26},
    {51, 1, 1, 27},
    {52, 1, 1, 28},
    {53, 1, 1, 29},
    {54, 1, 7, 384},
    {55, 1, 2, 391},
    {56, 1, 2, 393},
    {57, 1, 4, 395},
    {58, 2, 16, 399},
    {60, 2, 16, 415},
    {62, 1, 1, 453},
    {63, 1, 1, 454},
    {64, 1, 2, 456},
    {65, 1, 1, 458},
    {68, 4, 18, 478},
    {72, 4, 14, 498},
    {76, 1, 1, 512},
    {77, 1, 1, 513},
    {78, 1, 1, 514},
    {79, 1, 1, 515},
    {80, 1, 1, 516},
    {81, 1, 1, 517},
    {82, 2, 10, 518},
    {84, 4, 18, 528},
    {88, 1, 3, 546},
    {89, 1, 3, 549},
    {90, 2, 16, 552},
    {92, 2, 16, 568},
    {94, 1, 8, 584},
    {96, 4, 22, 592},
    {100, 2, 16, 614},
    {104, 8, 64, 640},
    {112, 8, 64, 704},
    {120, 8, 64, 768},
    {128, 2, 10, 832},
    {130, 2, 10, 842},
    {132, 2, 10, 852},
    {136, 8, 52, 928},
    {0, 0, 0, 0},
};

constexpr lan40g_ctx_field lan40g_hmc_rxq_ce_info[] = {
    {0, 2, 13, 0},
    {2, 1, 8, 13},
    {8, 8, 57, 32},
    {16, 2, 13, 89},
    {18, 1, 7, 102},
    {19, 1, 5, 109},
    {20, 1, 2, 114},
    {21, 1, 1, 116},
    {22, 1, 1, 117},
    {23, 1, 1, 118},
    {24, 1, 1, 119},
    {25, 1, 4, 120},
    {26, 1, 2, 124},
    {27, 1, 1, 127},
    {28, 2, 14, 174},
    {30, 1, 1, 193},
    {31, 1, 1, 194},
    {32, 1, 1, 195},
    {33, 1, 1, 196},
    {34, 1, 3, 198},
    {36, 2, 16, 132},
    {38, 2, 16, 148},
    {40, 1, 4, 128},
    {41, 1, 1, 201},
    {0, 0, 0, 0},
};

namespace {

// The host records' members in the tables' row order: a member that moves
// or changes size no longer matches its row, and the build stops.
struct HostField {
  std::size_t offset;
  std::size_t size;
};
#define LAN40G_HOST(record, member) \
  HostField { offsetof(record, member), sizeof(record::member) }

constexpr HostField kTxqHost[] = {
    LAN40G_HOST(lan40g_hmc_obj_txq, head),     LAN40G_HOST(lan40g_hmc_obj_txq, new_context),
    LAN40G_HOST(lan40g_hmc_obj_txq, base),     LAN40G_HOST(lan40g_hmc_obj_txq, bit_89),
    LAN40G_HOST(lan40g_hmc_obj_txq, timesync_ena), LAN40G_HOST(lan40g_hmc_obj_txq, bit_91),
    LAN40G_HOST(lan40g_hmc_obj_txq, bit_92),   LAN40G_HOST(lan40g_hmc_obj_txq, bits_96),
    LAN40G_HOST(lan40g_hmc_obj_txq, bits_128), LAN40G_HOST(lan40g_hmc_obj_txq, head_wb_ena),
    LAN40G_HOST(lan40g_hmc_obj_txq, qlen),     LAN40G_HOST(lan40g_hmc_obj_txq, bit_174),
    LAN40G_HOST(lan40g_hmc_obj_txq, bit_175),  LAN40G_HOST(lan40g_hmc_obj_txq, bit_176),
    LAN40G_HOST(lan40g_hmc_obj_txq, head_wb_addr), LAN40G_HOST(lan40g_hmc_obj_txq, bits_896),
    LAN40G_HOST(lan40g_hmc_obj_txq, rdylist),  LAN40G_HOST(lan40g_hmc_obj_txq, bit_990),
    LAN40G_HOST(lan40g_hmc_obj_txq, bits_13),  LAN40G_HOST(lan40g_hmc_obj_txq, bit_26),
    LAN40G_HOST(lan40g_hmc_obj_txq, bit_27),   LAN40G_HOST(lan40g_hmc_obj_txq, bit_28),
    LAN40G_HOST(lan40g_hmc_obj_txq, bit_29),   LAN40G_HOST(lan40g_hmc_obj_txq, bits_384),
    LAN40G_HOST(lan40g_hmc_obj_txq, bits_391), LAN40G_HOST(lan40g_hmc_obj_txq, bits_393),
    LAN40G_HOST(lan40g_hmc_obj_txq, bits_395), LAN40G_HOST(lan40g_hmc_obj_txq, bits_399),
    LAN40G_HOST(lan40g_hmc_obj_txq, bits_415), LAN40G_HOST(lan40g_hmc_obj_txq, bit_453),
    LAN40G_HOST(lan40g_hmc_obj_txq, bit_454),  LAN40G_HOST(lan40g_hmc_obj_txq, bits_456),
    LAN40G_HOST(lan40g_hmc_obj_txq, bit_458),  LAN40G_HOST(lan40g_hmc_obj_txq, bits_478),
    LAN40G_HOST(lan40g_hmc_obj_txq, bits_498), LAN40G_HOST(lan40g_hmc_obj_txq, bit_512),
    LAN40G_HOST(lan40g_hmc_obj_txq, bit_513),  LAN40G_HOST(lan40g_hmc_obj_txq, bit_514),
    LAN40G_HOST(lan40g_hmc_obj_txq, bit_515),  LAN40G_HOST(lan40g_hmc_obj_txq, bit_516),
    LAN40G_HOST(lan40g_hmc_obj_txq, bit_517),  LAN40G_HOST(lan40g_hmc_obj_txq, bits_518),
    LAN40G_HOST(lan40g_hmc_obj_txq, bits_528), LAN40G_HOST(lan40g_hmc_obj_txq, bits_546),
    LAN40G_HOST(lan40g_hmc_obj_txq, bits_549), LAN40G_HOST(lan40g_hmc_obj_txq, bits_552),
    LAN40G_HOST(lan40g_hmc_obj_txq, bits_568), LAN40G_HOST(lan40g_hmc_obj_txq, bits_584),
    LAN40G_HOST(lan40g_hmc_obj_txq, bits_592), LAN40G_HOST(lan40g_hmc_obj_txq, bits_614),
    LAN40G_HOST(lan40g_hmc_obj_txq, bits_640), LAN40G_HOST(lan40g_hmc_obj_txq, bits_704),
    LAN40G_HOST(lan40g_hmc_obj_txq, bits_768), LAN40G_HOST(lan40g_hmc_obj_txq, bits_832),
    LAN40G_HOST(lan40g_hmc_obj_txq, bits_842), LAN40G_HOST(lan40g_hmc_obj_txq, bits_852),
    LAN40G_HOST(lan40g_hmc_obj_txq, bits_928),
};

constexpr HostField kRxqHost[] = {
    LAN40G_HOST(lan40g_hmc_obj_rxq, head),     LAN40G_HOST(lan40g_hmc_obj_rxq, cpuid),
    LAN40G_HOST(lan40g_hmc_obj_rxq, base),     LAN40G_HOST(lan40g_hmc_obj_rxq, qlen),
    LAN40G_HOST(lan40g_hmc_obj_rxq, dbuff),    LAN40G_HOST(lan40g_hmc_obj_rxq, hbuff),
    LAN40G_HOST(lan40g_hmc_obj_rxq, dtype),    LAN40G_HOST(lan40g_hmc_obj_rxq, dsize),
    LAN40G_HOST(lan40g_hmc_obj_rxq, crcstrip), LAN40G_HOST(lan40g_hmc_obj_rxq, bit_118),
    LAN40G_HOST(lan40g_hmc_obj_rxq, bit_119),  LAN40G_HOST(lan40g_hmc_obj_rxq, bits_120),
    LAN40G_HOST(lan40g_hmc_obj_rxq, bits_124), LAN40G_HOST(lan40g_hmc_obj_rxq, bit_127),
    LAN40G_HOST(lan40g_hmc_obj_rxq, rxmax),    LAN40G_HOST(lan40g_hmc_obj_rxq, bit_193),
    LAN40G_HOST(lan40g_hmc_obj_rxq, bit_194),  LAN40G_HOST(lan40g_hmc_obj_rxq, bit_195),
    LAN40G_HOST(lan40g_hmc_obj_rxq, bit_196),  LAN40G_HOST(lan40g_hmc_obj_rxq, bits_198),
    LAN40G_HOST(lan40g_hmc_obj_rxq, bits_132), LAN40G_HOST(lan40g_hmc_obj_rxq, bits_148),
    LAN40G_HOST(lan40g_hmc_obj_rxq, bits_128), LAN40G_HOST(lan40g_hmc_obj_rxq, bit_201),
};
#undef LAN40G_HOST

template <std::size_t kRows, std::size_t kFields>
constexpr bool TableMatchesRecord(const lan40g_ctx_field (&table)[kRows], const HostField (&fields)[kFields],
                                  std::size_t record_size) {
  if (kRows != kFields + 1 || table[kFields].width != 0) return false;
  for (std::size_t i = 0; i < kFields; ++i) {
    const lan40g_ctx_field& row = table[i];
    if (row.offset != fields[i].offset || row.size_of != fields[i].size) return false;
    if (row.width == 0 || row.width > 8 * row.size_of || row.offset + row.size_of > record_size) return false;
  }
  return true;
}
static_assert(TableMatchesRecord(lan40g_hmc_txq_ce_info, kTxqHost, sizeof(lan40g_hmc_obj_txq)) &&
              sizeof(kTxqHost) / sizeof(kTxqHost[0]) == 57);
static_assert(TableMatchesRecord(lan40g_hmc_rxq_ce_info, kRxqHost, sizeof(lan40g_hmc_obj_rxq)) &&
              sizeof(kRxqHost) / sizeof(kRxqHost[0]) == 24);

struct ObjectRegisters {
  std::uint32_t max_count;
  std::uint32_t size;
  const char* name;
};
// Object types 1 to 4.
constexpr ObjectRegisters kObjectRegisters[] = {
    {LAN40G_GLHMC_LANQMAX, LAN40G_GLHMC_LANTXOBJSZ, "Tx context"},
    {LAN40G_GLHMC_LANQMAX, LAN40G_GLHMC_LANRXOBJSZ, "Rx context"},
    {LAN40G_GLHMC_FCOEMAX, LAN40G_GLHMC_FCOEDDPOBJSZ, "FCoE context"},
    {LAN40G_GLHMC_FCOEFMAX, LAN40G_GLHMC_FCOEFOBJSZ, "FCoE filter"},
};

// The object registers give a base in 512-byte units of 24 address bits:
// an area beyond that cannot be described, whatever the size registers say.
constexpr std::uint64_t kMaxAreaBytes = std::uint64_t{1} << 24;
constexpr std::uint32_t kMaxObjectSizeShift = 24;

std::uint64_t Align(std::uint64_t bytes) {
  return (bytes + LAN40G_HMC_OBJ_ALIGN - 1) / LAN40G_HMC_OBJ_ALIGN * LAN40G_HMC_OBJ_ALIGN;
}

std::uint32_t FunctionRegister(const lan40g_hw* hw, std::uint32_t base, std::uint32_t type) {
  return base + LAN40G_GLHMC_OBJECT_STRIDE * (type - 1) + 4 * hw->hmc.hmc_fn_id;
}

// The queue's context (the low 16 bits name it), or the lookup's failure.
std::int32_t ContextOf(lan40g_hw* hw, std::uint32_t type, std::uint32_t queue, HWL_DEVICE_ADDRESS* context) {
  if (hw == nullptr) return LAN40G_ERR_BAD_PTR;
  return lan40g_hmc_get_object_va(&hw->hmc, context, type, queue & 0xFFFF);
}

std::int32_t ClearContext(lan40g_hw* hw, std::uint32_t type, std::uint32_t queue) {
  HWL_DEVICE_ADDRESS context = 0;
  const std::int32_t status = ContextOf(hw, type, queue, &context);
  if (status != LAN40G_SUCCESS) return status;
  return lan40g_clear_hmc_context(context, static_cast<std::uint32_t>(hw->hmc.hmc_obj[type].size));
}

std::int32_t SetContext(lan40g_hw* hw, std::uint32_t type, const lan40g_ctx_field* table, std::uint32_t queue,
                        const void* record) {
  HWL_DEVICE_ADDRESS context = 0;
  const std::int32_t status = ContextOf(hw, type, queue, &context);
  if (status != LAN40G_SUCCESS) return status;
  return lan40g_set_hmc_context(context, table, record);
}

std::int32_t GetContext(lan40g_hw* hw, std::uint32_t type, const lan40g_ctx_field* table, std::uint32_t queue,
                        void* record) {
  HWL_DEVICE_ADDRESS context = 0;
  const std::int32_t status = ContextOf(hw, type, queue, &context);
  if (status != LAN40G_SUCCESS) return status;
  return lan40g_get_hmc_context(context, table, record);
}

}  // namespace

std::int32_t lan40g_init_lan_hmc(lan40g_hw* hw, std::uint32_t txq_num, std::uint32_t rxq_num,
                                 std::uint32_t fcoe_cntx_num, std::uint32_t fcoe_filt_num) {
  lan40g_hmc_info& hmc = hw->hmc;
  // A second sizing reuses the object array the first one took.
  if (hmc.hmc_obj_mem.va == nullptr) {
    const std::int32_t status =
        lan40g_alloc_virtual_memory(hw, &hmc.hmc_obj_mem, sizeof(lan40g_hmc_obj_info) * LAN40G_HMC_LAN_MAX);
    if (status != LAN40G_SUCCESS) return status;
  }
  hmc.hmc_obj = static_cast<lan40g_hmc_obj_info*>(hmc.hmc_obj_mem.va);
  hmc.signature = LAN40G_HMC_INFO_SIGNATURE;
  hmc.hmc_fn_id = hw->pf_id;
  for (std::uint32_t t = 0; t < LAN40G_HMC_LAN_MAX; ++t) hmc.hmc_obj[t] = {};

  const std::uint32_t counts[] = {txq_num, rxq_num, fcoe_cntx_num, fcoe_filt_num};
  lan40g_hmc_obj_info& full = hmc.hmc_obj[LAN40G_HMC_LAN_FULL];
  std::uint64_t end = 0;  // of the last type set up
  for (std::uint32_t t = LAN40G_HMC_LAN_TX; t <= LAN40G_HMC_FCOE_FILT; ++t) {
    const ObjectRegisters& registers = kObjectRegisters[t - 1];
    lan40g_hmc_obj_info& object = hmc.hmc_obj[t];
    object.max_cnt = lan40g_rd32(hw, registers.max_count);
    object.cnt = counts[t - 1];
    const std::uint32_t shift = lan40g_rd32(hw, registers.size);
    object.size = shift < kMaxObjectSizeShift ? std::uint64_t{1} << shift : 0;
    object.base = Align(end);
    if (object.max_cnt < object.cnt) {
      LAN40G_DIAG(hw, "%s: lan40g_init_lan_hmc: %s: asks for 0x%x but max allowed is 0x%x, returns error %d\n",
                  registers.name, object.cnt, object.max_cnt, LAN40G_ERR_HMC_OBJECT_COUNT);
      return LAN40G_ERR_HMC_OBJECT_COUNT;
    }
    // Sizes come from the hardware: objects that would not fit the area
    // the object registers can describe are refused, not wrapped.
    end = object.base + object.size * object.cnt;
    if (object.cnt != 0 && (object.size == 0 || end > kMaxAreaBytes)) {
      LAN40G_DIAG(hw, "%s: lan40g_init_lan_hmc: %s: 0x%x objects of size code %u do not fit, returns error %d\n",
                  registers.name, object.cnt, shift, LAN40G_ERR_HMC_OBJECT_COUNT);
      return LAN40G_ERR_HMC_OBJECT_COUNT;
    }
    full.max_cnt += object.max_cnt;
    full.cnt += object.cnt;
  }
  // The area ends where the last object does, so the backing covers every
  // object whatever sizes the registers give.
  full.size = Align(end);

  if (hmc.sd_table.va == nullptr) {
    const std::uint32_t segments =
        static_cast<std::uint32_t>((full.size + LAN40G_HMC_DIRECT_BP_SIZE - 1) / LAN40G_HMC_DIRECT_BP_SIZE);
    const std::int32_t status =
        lan40g_alloc_virtual_memory(hw, &hmc.sd_table, segments * sizeof(lan40g_hmc_sd_entry));
    if (status != LAN40G_SUCCESS) return status;
    hmc.sd_entry = static_cast<lan40g_hmc_sd_entry*>(hmc.sd_table.va);
    hmc.sd_cnt = segments;
  }
  hmc.sd_in_use = 0;
  return LAN40G_SUCCESS;
}

std::int32_t lan40g_configure_lan_hmc(lan40g_hw* hw, std::int32_t model) {
  if (model < LAN40G_HMC_MODEL_DIRECT_PREFERRED || model > LAN40G_HMC_MODEL_PAGED_ONLY) {
    LAN40G_DIAG(hw, "%s: lan40g_configure_lan_hmc: Unknown SD type: %d\n", LAN40G_ERR_SD_TYPE);
    return LAN40G_ERR_SD_TYPE;
  }
  lan40g_hmc_info& hmc = hw->hmc;
  lan40g_hmc_lan_create_info info{};
  info.hmc_info = &hmc;
  info.rsrc_type = LAN40G_HMC_LAN_FULL;
  info.start_idx = 0;
  info.count = 1;
  info.entry_type = model == LAN40G_HMC_MODEL_PAGED_ONLY ? LAN40G_SD_TYPE_PAGED : LAN40G_SD_TYPE_DIRECT;
  info.direct_mode_sz = hmc.hmc_obj != nullptr ? hmc.hmc_obj[LAN40G_HMC_LAN_FULL].size : 0;
  std::int32_t status = lan40g_create_lan_hmc_object(hw, &info);
  if (status != LAN40G_SUCCESS && model == LAN40G_HMC_MODEL_DIRECT_PREFERRED) {
    info.entry_type = LAN40G_SD_TYPE_PAGED;
    status = lan40g_create_lan_hmc_object(hw, &info);
  }
  if (status != LAN40G_SUCCESS) return status;

  for (std::uint32_t t = LAN40G_HMC_LAN_TX; t <= LAN40G_HMC_FCOE_FILT; ++t) {
    const lan40g_hmc_obj_info& object = hmc.hmc_obj[t];
    lan40g_wr32(hw, FunctionRegister(hw, LAN40G_GLHMC_LANTXBASE, t),
                static_cast<std::uint32_t>((object.base & 0xFFFFFF) / LAN40G_HMC_OBJ_ALIGN));
    lan40g_wr32(hw, FunctionRegister(hw, LAN40G_GLHMC_LANTXCNT, t), object.cnt);
  }
  return LAN40G_SUCCESS;
}

std::int32_t lan40g_shutdown_lan_hmc(lan40g_hw* hw) {
  lan40g_hmc_info& hmc = hw->hmc;
  lan40g_hmc_lan_delete_info info{};
  info.hmc_info = &hmc;
  info.rsrc_type = LAN40G_HMC_LAN_FULL;
  info.start_idx = 0;
  info.count = 1;
  const std::int32_t status = lan40g_delete_lan_hmc_object(hw, &info);
  if (hmc.sd_table.va != nullptr) (void)lan40g_free_virtual_memory(hw, &hmc.sd_table);
  if (hmc.hmc_obj_mem.va != nullptr) (void)lan40g_free_virtual_memory(hw, &hmc.hmc_obj_mem);
  // Nothing may reach the freed arrays: later lookups answer a bad pointer,
  // and the release finds no table left to free.
  hmc.signature = 0;
  hmc.hmc_obj = nullptr;
  hmc.sd_entry = nullptr;
  hmc.sd_cnt = 0;
  hmc.sd_in_use = 0;
  return status;
}

void lan40g_leave_lan_hmc(lan40g_hw* hw) {
  lan40g_hmc_info& hmc = hw->hmc;
  // A paged segment's page records are host memory too; its pages are not.
  for (std::uint32_t sd = 0; hmc.sd_entry != nullptr && sd < hmc.sd_cnt; ++sd) {
    (void)lan40g_free_virtual_memory(hw, &hmc.sd_entry[sd].pd_entry_mem);  // answers its parameters, which are good
  }
  (void)lan40g_free_virtual_memory(hw, &hmc.sd_table);
  (void)lan40g_free_virtual_memory(hw, &hmc.hmc_obj_mem);
  hmc.signature = 0;
  hmc.hmc_obj = nullptr;
  hmc.sd_entry = nullptr;
  hmc.sd_cnt = 0;
  hmc.sd_in_use = 0;
}

std::int32_t lan40g_clear_lan_tx_queue_context(lan40g_hw* hw, std::uint32_t queue) {
  return ClearContext(hw, LAN40G_HMC_LAN_TX, queue);
}

std::int32_t lan40g_set_lan_tx_queue_context(lan40g_hw* hw, std::uint32_t queue, const lan40g_hmc_obj_txq* s) {
  return SetContext(hw, LAN40G_HMC_LAN_TX, lan40g_hmc_txq_ce_info, queue, s);
}

std::int32_t lan40g_get_lan_tx_queue_context(lan40g_hw* hw, std::uint32_t queue, lan40g_hmc_obj_txq* s) {
  return GetContext(hw, LAN40G_HMC_LAN_TX, lan40g_hmc_txq_ce_info, queue, s);
}

std::int32_t lan40g_clear_lan_rx_queue_context(lan40g_hw* hw, std::uint32_t queue) {
  return ClearContext(hw, LAN40G_HMC_LAN_RX, queue);
}

std::int32_t lan40g_set_lan_rx_queue_context(lan40g_hw* hw, std::uint32_t queue, const lan40g_hmc_obj_rxq* s) {
  return SetContext(hw, LAN40G_HMC_LAN_RX, lan40g_hmc_rxq_ce_info, queue, s);
}

std::int32_t lan40g_get_lan_rx_queue_context(lan40g_hw* hw, std::uint32_t queue, lan40g_hmc_obj_rxq* s) {
  return GetContext(hw, LAN40G_HMC_LAN_RX, lan40g_hmc_rxq_ce_info, queue, s);
}
