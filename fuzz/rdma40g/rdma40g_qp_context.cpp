// The QP host context's setter on random records, read back with the
// model's own decoder.
//
// Input: the TCP valid byte; the iWARP valid byte; a flags byte (bit 0 no
// TCP record, bit 1 no iWARP record, bit 2 no context, bit 3 no host
// record, bit 4 no QP); the byte the context block is filled with before;
// then the QP record's fields (send, receive and second buffer addresses,
// receive WQE shift, SQ and RQ size encodings, six context bytes, the two
// device values), the host record (context value, H1 to H4), the TCP
// record and the iWARP record as raw bytes (zero past the input's end).
//
// A refused call (a missing context, host record or QP, or a record its
// valid byte asks for missing) answers -19 and leaves every byte. Otherwise
// it answers 0; the quadwords the valid flags list hold exactly their
// fields, each the record's value cut to its width (W3 only under B16), and
// no other bit; every other byte of the block is as it was. One machine
// serves the run; no adapter is opened.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "fuzz_machine.h"
#include "fuzz_support.h"
#include "hwl_driver_connection.h"
#include "shared/rdma40g/rdma40g.h"
#include "sim/devices/lan40g/lan40g_pe_context.h"
#include "sim/hardware/dma.h"

namespace {

using fuzz::Check;

constexpr std::size_t kHeader = 4;
constexpr std::uint32_t kBlockBytes = 248;  // the context and the block's tail beyond it

// The records as the input gives them.
struct Records {
  rdma40g_qp qp{};
  rdma40g_qp_host_ctx_info info{};
  rdma40g_tcp_offload_info tcp{};
  rdma40g_iwarp_offload_info iwarp{};
};

void Raw(fuzz::Stream& in, void* record, std::size_t bytes) {
  auto* out = static_cast<std::uint8_t*>(record);
  for (std::size_t i = 0; i < bytes; ++i) out[i] = in.Byte();
}

std::uint64_t Bytes8(fuzz::Stream& in) {
  const std::uint64_t low = in.Word();
  return low | std::uint64_t{in.Word()} << 32;
}

// What each field should hold, before its cut.
sim::Lan40gQpContext Expected(const Records& r) {
  sim::Lan40gQpContext e;
  e.sq_address = r.qp.sq_pa;
  e.rq_address = r.qp.rq_pa;
  e.rq_wqe_shift = r.qp.qp_uk.rq_wqe_size;
  e.rq_size_encoding = r.qp.hw_rq_size;
  e.sq_size_encoding = r.qp.hw_sq_size;
  for (std::size_t i = 0; i < 6; ++i) e.qp_bytes[i + 1] = r.qp.ctx_bytes[i];
  e.h = {0, r.info.h1, r.info.h2, r.info.h3, r.info.h4};
  e.context_value = r.info.qp_compl_ctx;
  e.device_values = {static_cast<std::uint16_t>(r.qp.qp_ctx_value1), static_cast<std::uint16_t>(r.qp.qp_ctx_value2)};
  const rdma40g_tcp_offload_info& t = r.tcp;
  e.t = {t.t0,  t.t1,  t.t2,  t.t3,  t.t4,  t.t5,  t.t6,  t.t7,  t.t8,  t.t9,  t.t10, t.t11,
         t.t12, t.t13, t.t14, t.t15, t.t16, t.t17, t.t18, t.t19, t.t20, t.t21, t.t22, t.t23};
  e.u = {t.u0, t.u1, t.u2, t.u3};
  e.d = {t.d0, t.d1, t.d2, t.d3, t.d4, t.d5, t.d6, t.d7, t.d8, t.d9, t.d10};
  for (std::size_t i = 0; i < 14; ++i) e.v[i] = t.v[i];
  for (std::size_t i = 0; i < 18; ++i) e.b[i] = r.iwarp.b[i];
  e.w = {r.iwarp.w0, r.iwarp.w1, r.iwarp.w2, (r.iwarp.b[16] & 1) != 0 ? r.iwarp.w3 : 0u};
  e.second_buffer = r.qp.q2_pa;
  return e;
}

std::uint64_t Qword(const std::uint8_t* bytes, std::uint32_t offset) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | bytes[offset + i];
  return value;
}

void Run(fuzz::MachineForRun& run, const std::uint8_t* data, std::size_t size) {
  const std::uint8_t tcp_valid = data[0];
  const std::uint8_t iwarp_valid = data[1];
  const std::uint8_t flags = data[2];
  const std::uint8_t fill = data[3];
  fuzz::Stream in(data + kHeader, size - kHeader);
  Records r;
  r.qp.sq_pa = Bytes8(in);
  r.qp.rq_pa = Bytes8(in);
  r.qp.q2_pa = Bytes8(in);
  r.qp.qp_uk.rq_wqe_size = in.Byte();
  r.qp.hw_sq_size = in.Byte();
  r.qp.hw_rq_size = in.Byte();
  Raw(in, r.qp.ctx_bytes, sizeof r.qp.ctx_bytes);
  r.qp.qp_ctx_value1 = static_cast<std::int16_t>(in.Half());
  r.qp.qp_ctx_value2 = static_cast<std::int16_t>(in.Half());
  r.info.qp_compl_ctx = Bytes8(in);
  r.info.h1 = in.Half();
  r.info.h2 = in.Half();
  r.info.h3 = in.Byte();
  r.info.h4 = in.Byte();
  Raw(in, &r.tcp, sizeof r.tcp);
  Raw(in, &r.iwarp, sizeof r.iwarp);
  r.info.tcp_info_valid = tcp_valid;
  r.info.iwarp_info_valid = iwarp_valid;
  r.info.tcp_info = (flags & 0x1) != 0 ? nullptr : &r.tcp;
  r.info.iwarp_info = (flags & 0x2) != 0 ? nullptr : &r.iwarp;
  const bool no_context = (flags & 0x4) != 0;
  const bool no_info = (flags & 0x8) != 0;
  const bool no_qp = (flags & 0x10) != 0;
  const bool tcp = tcp_valid != 0;
  const bool iwarp = iwarp_valid != 0;
  const bool refused =
      no_context || no_info || no_qp || (tcp && r.info.tcp_info == nullptr) || (iwarp && r.info.iwarp_info == nullptr);

  const std::optional<sim::DmaBlock> block = run.machine.dma.Allocate(kBlockBytes, 128);
  Check(block.has_value(), "no DMA block");
  auto* bytes = static_cast<std::uint8_t*>(block->host);
  std::memset(bytes, fill, kBlockBytes);
  const std::vector<std::uint8_t> before(bytes, bytes + kBlockBytes);
  const HWL_DEVICE_ADDRESS context = no_context ? 0 : reinterpret_cast<std::uintptr_t>(block->host);
  Records kept;
  std::memcpy(&kept, &r, sizeof r);
  const rdma40g_status status = rdma40g_qp_setctx(no_qp ? nullptr : &r.qp, context, no_info ? nullptr : &r.info);
  Check(std::memcmp(&kept, &r, sizeof r) == 0, "a record is written");
  const std::vector<std::uint8_t> after(bytes, bytes + kBlockBytes);
  Check(run.machine.dma.Free(block->host), "the DMA block does not free");

  if (refused) {
    Check(status == RDMA40G_ERR_BAD_PTR, "a bad record is not refused with -19");
    Check(after == before, "a refused call writes");
    return;
  }
  Check(status == RDMA40G_SUCCESS, "a good call fails");
  const std::uint32_t written = sim::Lan40gQpContextQwords(tcp, iwarp);
  for (std::uint32_t offset = 0; offset < kBlockBytes; offset += 8) {
    const bool listed = offset < sim::lan40g::kQpContextBytes && ((written >> (offset / 8)) & 1) != 0;
    if (!listed) {
      Check(std::memcmp(after.data() + offset, before.data() + offset, 8) == 0, "a quadword not listed is written");
      continue;
    }
    Check((Qword(after.data(), offset) & ~sim::Lan40gQpContextBits(offset, tcp, iwarp)) == 0,
          "a bit outside the carried fields is set");
  }
  const sim::Lan40gQpContext decoded = sim::DecodeLan40gQpContext(after);
  const sim::Lan40gQpContext expected = Expected(r);
  for (const sim::Lan40gQpContextField& field : sim::Lan40gQpContextFields()) {
    const bool carried = field.group == sim::Lan40gQpContextGroup::kAlways ||
                         (field.group == sim::Lan40gQpContextGroup::kTcp && tcp) ||
                         (field.group == sim::Lan40gQpContextGroup::kIwarp && iwarp);
    const std::uint64_t got = sim::Lan40gQpContextValue(decoded, field);
    if (!carried) {
      // Its quadword is either not written (checked above) or written
      // whole without it.
      if (((written >> (field.qword / 8)) & 1) != 0) Check(got == 0, "a field not carried is not 0");
      continue;
    }
    const std::uint64_t width_mask = field.mask() >> field.shift;
    Check(got == (sim::Lan40gQpContextValue(expected, field) & width_mask), field.name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  static fuzz::MachineForRun* const run = [] {
    auto* made = new fuzz::MachineForRun;
    // Device-visible memory is reached in place, as with the driver's mapping.
    new fuzz::HwlConnection(made->machine);
    made->Keep();
    return made;
  }();
  run->BeginInput();
  Run(*run, data, size);
  run->CheckNothingLeftOnRun();
  Check(run->machine.dma.live() == 0, "a DMA block is left");
  return 0;
}
