// The 10-gigabit VFs' registers: the VF's own window (Lan10gVf) and where
// each of them sits in its PF's window, where the PF keeps them.
#include "sim/devices/lan10g/lan10g_vf.h"

#include <algorithm>
#include <memory>

#include "sim/core/fault.h"
#include "sim/devices/blocks/mailbox/mailbox_responder.h"
#include "sim/devices/blocks/mailbox/mailbox_vf_responder.h"
#include "sim/devices/lan10g/lan10g_internal.h"
#include "sim/machine.h"

namespace sim {

using namespace lan10g_vf;

namespace {

constexpr std::uint64_t kAll = 0xFFFFFFFF;

// A VF's register of its own window and where VF n's sits in its PF's:
// `pf` + `stride` × n.
struct PerVf {
  const char* name;
  std::uint32_t vf;
  std::uint32_t pf;
  std::uint32_t stride;
  std::uint64_t read_only = 0;
};
constexpr PerVf kPerVf[] = {
    {.name = "VFCTRL", .vf = kControl, .pf = 0x0300, .stride = 4},
    {.name = "VFSTATUS", .vf = kStatus, .pf = 0x0008, .stride = 0},
    {.name = "VFLINKS", .vf = kLinks, .pf = 0x42A4, .stride = 0},
    {.name = "VFEICR", .vf = 0x0100, .pf = 0x0B00, .stride = 4},
    {.name = "VFEICS", .vf = 0x0104, .pf = 0x0C00, .stride = 4},
    {.name = "VFEIMS", .vf = 0x0108, .pf = 0x0D00, .stride = 4},
    {.name = "VFEIMC", .vf = 0x010C, .pf = 0x0E00, .stride = 4},
    {.name = "VFEIAC", .vf = 0x0110, .pf = 0x0F00, .stride = 4},
    {.name = "VFEIAM", .vf = 0x0114, .pf = 0x4D00, .stride = 4},
    {.name = "VFIVAR_MISC", .vf = 0x0140, .pf = 0x4E00, .stride = 4},
    {.name = "VFMAILBOX", .vf = kMailbox.control, .pf = 0x4C00, .stride = 4},
    {.name = "VFPSRTYPE", .vf = 0x0300, .pf = 0xEA00, .stride = 4},
    {.name = "VFGPRC", .vf = kPacketsReceived, .pf = 0x101C, .stride = 64, .read_only = kAll},
    {.name = "VFGPTC", .vf = kPacketsTransmitted, .pf = 0x8300, .stride = 4, .read_only = kAll},
    {.name = "VFGORC", .vf = kOctetsReceived, .pf = 0x1020, .stride = 64, .read_only = kAll},
    {.name = "VFGOTC", .vf = kOctetsTransmitted, .pf = 0x8400, .stride = 8, .read_only = kAll},
    {.name = "VFMPRC", .vf = kMulticastReceived, .pf = 0xD01C, .stride = 64, .read_only = kAll},
};
constexpr std::uint32_t kVfReceiveQueues = 0x1000;
constexpr std::uint32_t kVfTransmitQueues = 0x2000;
constexpr std::uint32_t kQueueBytes = 0x40;

bool Lists(std::span<const std::uint32_t> registers, std::uint32_t r) {
  return std::find(registers.begin(), registers.end(), r) != registers.end();
}

// The PF's registers of queue q.
constexpr std::uint32_t PfReceiveQueue(std::uint32_t q) { return q < 64 ? 0x1000 + kQueueBytes * q : 0xD000 + kQueueBytes * (q - 64); }
constexpr std::uint32_t PfTransmitQueue(std::uint32_t q) { return 0x6000 + kQueueBytes * q; }

constexpr std::size_t kRowCount = std::size(kPerVf) - 1 + 1 + kMailboxWords +
                                  kQueuesEach * (std::size(kReceiveQueueRegisters) + std::size(kTransmitQueueRegisters));

constexpr std::array<Register, kRowCount> BuildRows() {
  std::array<Register, kRowCount> rows{};
  std::size_t count = 0;
  for (const PerVf& row : kPerVf) {
    if (row.vf == kMailbox.control) continue;
    rows[count++] = {.name = row.name, .offset = row.vf, .width = 4, .read_only = row.read_only};
  }
  AddMailboxVfRows(kMailbox, [&rows, &count](const Register& r) { rows[count++] = r; });
  for (std::uint32_t i = 0; i < kQueuesEach; ++i) {
    for (std::uint32_t r : kReceiveQueueRegisters) {
      rows[count++] = {.name = "VFRXQUEUE", .offset = kVfReceiveQueues + kQueueBytes * i + r, .width = 4};
    }
    for (std::uint32_t r : kTransmitQueueRegisters) {
      rows[count++] = {.name = "VFTXQUEUE", .offset = kVfTransmitQueues + kQueueBytes * i + r, .width = 4};
    }
  }
  return rows;
}

constexpr std::array<Register, kRowCount> kRows = BuildRows();

}  // namespace

std::optional<std::uint32_t> lan10g_vf::PfOffset(std::uint32_t offset, std::uint32_t n) {
  if (n >= kPfVfs) return std::nullopt;
  for (const PerVf& row : kPerVf) {
    if (row.vf == offset) return row.pf + row.stride * n;
  }
  const auto queue = [&](std::uint32_t base, std::span<const std::uint32_t> registers,
                         auto pf) -> std::optional<std::uint32_t> {
    if (offset < base || offset >= base + kQueuesEach * kQueueBytes) return std::nullopt;
    const std::uint32_t i = (offset - base) / kQueueBytes;
    const std::uint32_t r = (offset - base) % kQueueBytes;
    if (!Lists(registers, r)) return std::nullopt;
    return pf(kQueuesEach * n + i) + r;
  };
  if (auto at = queue(kVfReceiveQueues, kReceiveQueueRegisters, PfReceiveQueue)) return at;
  return queue(kVfTransmitQueues, kTransmitQueueRegisters, PfTransmitQueue);
}

// The VFs' registers in the PF's window.
void AddLan10gVfRows(std::vector<Register>& rows, Lan10gPersonality personality) {
  const auto add = [&rows](const Register& r) { rows.push_back(r); };
  for (std::uint32_t n = 0; n < kPfVfs; ++n) {
    for (const PerVf& row : kPerVf) {
      if (row.stride == 0) continue;  // the PF's own
      Register r{.name = row.name, .offset = row.pf + row.stride * n, .width = 4, .read_only = row.read_only};
      if (row.vf == kControl) r.self_clearing = kFunctionReset;
      if (row.vf == 0x0100) r.read_clears = kAll;
      add(r);
    }
  }
  MailboxPfRegisters mailbox = kPfMailbox;
  if (personality == Lan10gPersonality::kVelnik) mailbox.reset_event_reads = kVelnikResetEventReads;
  AddMailboxPfRows(mailbox, kPfVfs, add);
  AddLan10gVfTrafficRows(rows);
}

// The PF's side of what its VFs' registers do.
void Lan10g::AddVfView() {
  if (personality == Lan10gPersonality::kDorran) return;
  AddVfTraffic();
  for (std::uint32_t n = 0; n < kPfVfs; ++n) {
    registers.OnWrite(0x0300 + 4 * n, [this, n](RegisterFile&, std::uint32_t, std::uint64_t written) {
      if ((written & kFunctionReset) != 0) ResetVf(n);
    });
    // Mask clear: the bits written leave the mask set.
    registers.OnWrite(0x0E00 + 4 * n, [n](RegisterFile& file, std::uint32_t offset, std::uint64_t written) {
      file.ClearBits(0x0D00 + 4 * n, written);
      file.Set(offset, 0);
    });
  }
}

Mailbox& Lan10g::UseMailbox() {
  if (personality == Lan10gPersonality::kDorran) MachineFault("lan10g: the first generation has no virtual functions");
  if (!mailbox) {
    mailbox = std::make_unique<Mailbox>(clock_, kPfVfs);
    MailboxPfRegisters layout = kPfMailbox;
    if (personality == Lan10gPersonality::kVelnik) layout.reset_event_reads = kVelnikResetEventReads;
    mailbox->AttachPf(registers, layout);
    for (std::uint32_t n = 0; n < kPfVfs; ++n) mailbox->AttachVfControl(n, registers, 0x4C00 + 4 * n);
    mailbox->SetLogging(registers.log.logging);  // as the machine keeps records
  }
  return *mailbox;
}

MailboxVfResponder& Lan10g::UseVfResponder() {
  if (!vf_responder) vf_responder = std::make_unique<MailboxVfResponder>(clock_, UseMailbox());
  return *vf_responder;
}

void Lan10g::ResetVf(std::uint32_t n) {
  if (n >= kPfVfs) return;
  ++state_->vf_resets[n];
  if (mailbox_responder && std::find(scripted_vfs.begin(), scripted_vfs.end(), n) != scripted_vfs.end()) {
    // The address the PF's enabling gave it, as the PF's software would hand it out.
    const std::uint32_t low = static_cast<std::uint32_t>(registers.Value(lan10g::ReceiveAddress(n + 1)));
    const std::uint32_t high = static_cast<std::uint32_t>(registers.Value(lan10g::ReceiveAddress(n + 1) + 4));
    std::array<std::uint8_t, 6>& address = mailbox_responder->script.addresses[n];
    for (std::size_t i = 0; i < 6; ++i) address[i] = static_cast<std::uint8_t>((i < 4 ? low : high) >> (8 * (i % 4)));
  }
  UseMailbox().ResetVf(n);
}

// This family's VFs read a four-word reset reply.
MailboxResponder& Lan10g::UseMailboxResponder() {
  if (!mailbox_responder) {
    mailbox_responder = std::make_unique<MailboxResponder>(clock_, UseMailbox(), MailboxPfScript{.hash_type = 0});
  }
  return *mailbox_responder;
}

std::uint32_t Lan10g::vf_resets(std::uint32_t n) const { return n < kPfVfs ? state_->vf_resets[n] : 0; }

void Lan10g::AttachVf(Lan10gVf& vf, std::uint32_t number) {
  if (number >= kPfVfs || personality == Lan10gPersonality::kDorran) return;
  if (state_->vfs[number] == &vf) return;
  if (vf.pf_ != nullptr) vf.pf_->DetachVf(vf.number_);
  DetachVf(number);
  vf.Join(*this, number);
  state_->vfs[number] = &vf;
}

void Lan10g::DetachVf(std::uint32_t number) {
  if (number >= kPfVfs || state_->vfs[number] == nullptr) return;
  Lan10gVf* vf = state_->vfs[number];
  state_->vfs[number] = nullptr;
  vf->Leave();
}

Lan10gVf* Lan10g::vf(std::uint32_t number) const { return number < kPfVfs ? state_->vfs[number] : nullptr; }

Lan10gVf::Lan10gVf(Clock& clock) : registers(clock, kWindowBytes, kRows) { Leave(); }

Lan10gVf::~Lan10gVf() {
  if (pf_ != nullptr) pf_->DetachVf(number_);
}

void Lan10gVf::Plug(Mailbox& mailbox, std::uint32_t vf) {
  mailbox.AttachVf(vf, registers, kMailbox);
  mailbox_ = &mailbox;
  number_ = vf;
}

// Its registers become its PF's.
void Lan10gVf::Join(Lan10g& pf, std::uint32_t number) {
  Plug(pf.UseMailbox(), number);
  pf_ = &pf;
  for (const Register& row : kRows) {
    const std::optional<std::uint32_t> at = PfOffset(row.offset, number);
    if (!at || row.offset == kMailbox.control || !pf.registers.Holds(*at)) continue;
    registers.OnRead(row.offset, [this, at = *at](RegisterFile& file, std::uint32_t offset) {
      file.Set(offset, pf_->registers.Read(at, 4));
    });
    registers.OnWrite(row.offset, [this, at = *at](RegisterFile&, std::uint32_t, std::uint64_t written) {
      pf_->registers.Write(at, written, 4);
    });
  }
}

// Its registers are its own again; its mailbox, which may go before it, is no longer.
void Lan10gVf::Leave() {
  for (const Register& row : kRows) {
    registers.OnRead(row.offset, nullptr);
    registers.OnWrite(row.offset, nullptr);
  }
  registers.OnWrite(kControl, [this](RegisterFile&, std::uint32_t, std::uint64_t written) {
    if ((written & kFunctionReset) != 0) Reset();
  });
  mailbox_ = nullptr;
  pf_ = nullptr;
}

void Lan10gVf::Attach(PciFunction& function, std::uint8_t revision) {
  function.Set(0x08, 0x02000000u | revision, 4);  // network controller
  function.DeclareBar(0, BarKind::kMemory32, kWindowBytes, false, registers.Access());
}

void Lan10gVf::Reset() {
  if (pf_ != nullptr) return pf_->ResetVf(number_);
  if (mailbox_ != nullptr) mailbox_->ResetVf(number_);
}

void Lan10gVf::Placed(Machine& machine) {
  Lan10g* pf = machine.adapter<Lan10g>(pf_location);
  if (pf == nullptr) return;  // the description's check names a lan10g PF
  pf->AttachVf(*this, pf_number);
  MailboxPfScript& script = pf->UseMailboxResponder().script;
  script.addresses[pf_number] = address;
  // It plays the PF for placed VFs only: software on the PF talks to the others.
  script.vfs.push_back(pf_number);
}

}  // namespace sim
