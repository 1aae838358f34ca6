// The receive-path target's host-record mode: random transmit or receive
// host records packed into contexts of random bytes by the shared code,
// read back by the model's own field tables and unpacked again by the
// shared code; and, when asked, a small host memory cache sized from
// untrusted size and limit registers, its queue contexts written and read
// by index, and shut down.
//
// Input (after the settings byte, whose bit 1 chooses the receive tables
// and bit 2 the cache): the context's bytes (128 or 32), the host record's
// (144 or 42), then for the cache the transmit and receive size registers
// (4 each), the queue maximum (4), the transmit and receive counts (1 each),
// the backing model (1) and a queue index (2). Missing bytes read 0.
//
// Packing changes exactly the fields' bits (as the model's tables place
// them) and no byte past the context; the model reads back every field's
// low bits; unpacking writes every field and no other byte of the record.
// A cache that is set up ends each object inside its area on 512-byte
// bases; a context index within the count reads back what was written, one
// beyond it answers -49 and leaves the record as it was; the shutdown leaves
// no device memory and no heap block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "fuzz_support.h"
#include "hwl_connection.h"
#include "lan40g_context.h"
#include "shared/lan40g/lan40g_hmc.h"
#include "shared/lan40g/lan40g_lan_hmc.h"
#include "shared/lan40g/lan40g_osdep.h"
#include "sim/devices/lan40g/lan40g_contexts.h"

namespace lan40g_records_fuzz {

using fuzz::Check;

constexpr std::uint32_t kGuardBytes = 16;
constexpr std::uint8_t kGuard = 0x5A;
constexpr std::uint8_t kUntouched = 0xEE;
// Larger areas are sized but not backed: zero-filling megabytes per input
// would cost the run its rate, and the backing path is the same.
constexpr std::uint64_t kMaxBackedArea = 256 * 1024;

struct Stream {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::uint8_t Byte() { return at < size ? data[at++] : 0; }
  std::uint32_t Dword() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(Byte()) << (8 * i);
    return value;
  }
};

// The cache's registers, as the input gives them; the rest read 0.
struct Registers {
  std::uint32_t tx_size = 0;
  std::uint32_t rx_size = 0;
  std::uint32_t queue_max = 0;
};
inline Registers gRegisters;

inline HWL_STATUS ReadRegister(HwlAdapter*, std::uint32_t offset, std::uint32_t* value) {
  switch (offset) {
    case LAN40G_GLHMC_LANTXOBJSZ:
      *value = gRegisters.tx_size;
      break;
    case LAN40G_GLHMC_LANRXOBJSZ:
      *value = gRegisters.rx_size;
      break;
    case LAN40G_GLHMC_LANQMAX:
      *value = gRegisters.queue_max;
      break;
    default:
      *value = 0;
      break;
  }
  return 0;
}
inline HWL_STATUS WriteRegister(HwlAdapter*, std::uint32_t, std::uint32_t) { return 0; }

inline std::uint64_t Mask(std::uint32_t width) { return width >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1; }

inline std::uint64_t HostField(std::span<const std::uint8_t> host, const sim::Lan40gContextField& field) {
  std::uint64_t value = 0;
  std::memcpy(&value, host.data() + field.host, field.host_size);
  return value & Mask(field.width);
}

// `record` with every field of `fields` set to `host`'s field cut to its width.
inline void PutFields(std::span<const sim::Lan40gContextField> fields, std::span<const std::uint8_t> host,
               std::vector<std::uint8_t>& record) {
  for (const sim::Lan40gContextField& field : fields) {
    const std::uint64_t value = HostField(host, field);
    std::memcpy(record.data() + field.host, &value, field.host_size);
  }
}

// The context `before` with every field's bits replaced by `host`'s, as the
// model's tables place them.
inline std::vector<std::uint8_t> Packed(std::vector<std::uint8_t> before, std::span<const sim::Lan40gContextField> fields,
                                 std::span<const std::uint8_t> host) {
  for (const sim::Lan40gContextField& field : fields) {
    const std::uint64_t value = HostField(host, field);
    for (std::uint32_t i = 0; i < field.width; ++i) {
      const std::uint32_t bit = field.lsb + i;
      const auto one = static_cast<std::uint8_t>(1u << (bit % 8));
      before[bit / 8] = static_cast<std::uint8_t>((value >> i & 1) != 0 ? before[bit / 8] | one : before[bit / 8] & ~one);
    }
  }
  return before;
}

inline std::vector<std::uint8_t> Read(HWL_DEVICE_ADDRESS at, std::size_t bytes) {
  std::vector<std::uint8_t> out(bytes);
  HwlCopyFromMappedMemory(out.data(), at, static_cast<std::uint32_t>(bytes));
  return out;
}

struct Kind {
  const lan40g_ctx_field* table;
  std::span<const sim::Lan40gContextField> fields;
  std::uint32_t context_bytes;
  std::uint32_t host_bytes;
  std::uint32_t type;
};

inline void Packing(lan40g_hw* hw, const Kind& kind, const std::vector<std::uint8_t>& image,
                    const std::vector<std::uint8_t>& host) {
  std::vector<std::uint8_t> before(image);
  before.resize(kind.context_bytes + kGuardBytes, kGuard);
  lan40g_dma_block context{};
  Check(lan40g_alloc_dma_memory(hw, &context, 0, before.size(), 128) == LAN40G_SUCCESS, "no context memory");
  HwlCopyToMappedMemory(context.va, before.data(), static_cast<std::uint32_t>(before.size()));

  Check(lan40g_set_hmc_context(context.va, kind.table, host.data()) == LAN40G_SUCCESS, "packing refused");
  const std::vector<std::uint8_t> after = Read(context.va, before.size());
  Check(after == Packed(before, kind.fields, host), "packing changed bits outside the fields, or misplaced one");

  std::vector<std::uint8_t> decoded(kind.host_bytes, 0);
  sim::Lan40gDecodeContext(std::span(after).first(kind.context_bytes), kind.fields, decoded);
  std::vector<std::uint8_t> fields_only(kind.host_bytes, 0);
  PutFields(kind.fields, host, fields_only);
  Check(decoded == fields_only, "the model reads another value than the host record's");

  std::vector<std::uint8_t> back(kind.host_bytes, kUntouched);
  Check(lan40g_get_hmc_context(context.va, kind.table, back.data()) == LAN40G_SUCCESS, "unpacking refused");
  std::vector<std::uint8_t> expected(kind.host_bytes, kUntouched);
  PutFields(kind.fields, host, expected);
  Check(back == expected, "unpacking changed a byte outside the fields, or another value");
  Check(lan40g_free_dma_memory(hw, &context) == LAN40G_SUCCESS, "the context was not freed");
}

inline void Cache(lan40g_hw* hw, const Kind& kind, Stream& in, const std::vector<std::uint8_t>& host) {
  gRegisters.tx_size = in.Dword();
  gRegisters.rx_size = in.Dword();
  gRegisters.queue_max = in.Dword();
  const std::uint32_t tx = in.Byte();
  const std::uint32_t rx = in.Byte();
  const std::int32_t model = static_cast<std::int8_t>(in.Byte()) % 4;
  const std::uint32_t queue = in.Byte() | static_cast<std::uint32_t>(in.Byte()) << 8;

  const std::int32_t sized = lan40g_init_lan_hmc(hw, tx, rx, 0, 0);
  // An empty cache (no queues) has no segment table to make: a bad parameter.
  Check(sized == LAN40G_SUCCESS || sized == LAN40G_ERR_HMC_OBJECT_COUNT || sized == LAN40G_ERR_PARAM,
        "a sizing status outside its set");
  const lan40g_hmc_info& hmc = hw->hmc;
  if (sized == LAN40G_SUCCESS) {
    const std::uint64_t area = hmc.hmc_obj[LAN40G_HMC_LAN_FULL].size;
    for (std::uint32_t t = LAN40G_HMC_LAN_TX; t < LAN40G_HMC_LAN_MAX; ++t) {
      const lan40g_hmc_obj_info& object = hmc.hmc_obj[t];
      Check(object.base % LAN40G_HMC_OBJ_ALIGN == 0, "an object base off 512 bytes");
      Check(object.base + object.cnt * object.size <= area, "an object past the area");
    }
    if (area <= kMaxBackedArea) {
      const std::int32_t backed = lan40g_configure_lan_hmc(hw, model);
      Check(backed == LAN40G_SUCCESS || backed == LAN40G_ERR_SD_TYPE || backed == LAN40G_ERR_NO_MEMORY,
            "a configuration status outside its set");
      if (backed == LAN40G_SUCCESS) {
        const bool inside = (queue & 0xFFFF) < hmc.hmc_obj[kind.type].cnt;
        std::vector<std::uint8_t> back(kind.host_bytes, kUntouched);
        std::int32_t wrote = 0;
        std::int32_t read = 0;
        if (kind.type == LAN40G_HMC_LAN_TX) {
          wrote = lan40g_set_lan_tx_queue_context(hw, queue, reinterpret_cast<const lan40g_hmc_obj_txq*>(host.data()));
          read = lan40g_get_lan_tx_queue_context(hw, queue, reinterpret_cast<lan40g_hmc_obj_txq*>(back.data()));
        } else {
          wrote = lan40g_set_lan_rx_queue_context(hw, queue, reinterpret_cast<const lan40g_hmc_obj_rxq*>(host.data()));
          read = lan40g_get_lan_rx_queue_context(hw, queue, reinterpret_cast<lan40g_hmc_obj_rxq*>(back.data()));
        }
        const std::int32_t status = inside ? LAN40G_SUCCESS : LAN40G_ERR_HMC_OBJECT_INDEX;
        // An object that runs past the 4 KB page it starts in may be refused
        // (a paged segment's next page is elsewhere): never given out half.
        const lan40g_hmc_obj_info& object = hmc.hmc_obj[kind.type];
        const std::uint64_t offset = object.base + object.size * (queue & 0xFFFF);
        const bool straddles = offset % LAN40G_HMC_PAGED_BP_SIZE + object.size > LAN40G_HMC_PAGED_BP_SIZE;
        const auto answered = [&](std::int32_t got) {
          return got == status || (inside && straddles && (got == LAN40G_ERR_PD_INDEX || got == LAN40G_ERR_SD_TYPE));
        };
        Check(answered(wrote) && wrote == read, "a context index answered another status");
        std::vector<std::uint8_t> expected(kind.host_bytes, kUntouched);
        if (read == LAN40G_SUCCESS) PutFields(kind.fields, host, expected);
        Check(back == expected, "a context read back another record, or a refused read wrote one");
      }
    }
  }
  (void)lan40g_shutdown_lan_hmc(hw);  // -19 when the sizing was refused before a table
  Check(hmc.signature == 0 && hmc.hmc_obj == nullptr && hmc.sd_entry == nullptr, "the shutdown kept the cache");
}

// One input of the mode; `settings` is the target's first byte.
inline void Run(std::uint8_t settings, const std::uint8_t* data, std::size_t size) {
  fuzz::RunMachine& run = fuzz::RunMachine::Get();
  static fuzz::Lan40gContext* const context = [&run] {
    auto* made = new fuzz::Lan40gContext(ReadRegister, WriteRegister);
    run.Keep();
    return made;
  }();
  run.BeginInput();
  context->Reset();
  lan40g_hw* const hw = context->hw();
  const std::size_t dma_before = run.machine.dma.live();

  const bool receive = (settings & 2) != 0;
  const Kind kind = receive ? Kind{lan40g_hmc_rxq_ce_info, sim::kLan40gRxContextFields,
                                   static_cast<std::uint32_t>(sim::lan40g::kRxContextBytes),
                                   sizeof(lan40g_hmc_obj_rxq), LAN40G_HMC_LAN_RX}
                            : Kind{lan40g_hmc_txq_ce_info, sim::kLan40gTxContextFields,
                                   static_cast<std::uint32_t>(sim::lan40g::kTxContextBytes),
                                   sizeof(lan40g_hmc_obj_txq), LAN40G_HMC_LAN_TX};
  Stream in{data, size};
  std::vector<std::uint8_t> image(kind.context_bytes);
  for (std::uint8_t& byte : image) byte = in.Byte();
  std::vector<std::uint8_t> host(kind.host_bytes);
  for (std::uint8_t& byte : host) byte = in.Byte();

  Packing(hw, kind, image, host);
  if ((settings & 4) != 0) Cache(hw, kind, in, host);

  Check(run.machine.dma.live() == dma_before, "device memory is left");
  run.CheckNothingLeftOnRun();
}

}  // namespace lan40g_records_fuzz
