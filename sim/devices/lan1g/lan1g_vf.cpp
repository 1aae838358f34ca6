#include "sim/devices/lan1g/lan1g_vf.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>

#include "sim/devices/blocks/mailbox/mailbox_responder.h"
#include "sim/devices/lan1g/lan1g.h"
#include "sim/machine.h"

namespace sim {
namespace {

using namespace lan1g_vf;

// Per queue (two of each): base low/high, length, SRRCTL (receive) or
// spare (transmit), head, tail, queue control, and three more words.
constexpr std::uint32_t kQueueRegisters[] = {0x00, 0x04, 0x08, 0x0C, 0x10, 0x18, 0x28, 0x30, 0x38, 0x3C};
constexpr std::size_t kQueueRows = 2 * 2 * std::size(kQueueRegisters);
constexpr std::size_t kRowCount = 2 + 1 + kMailboxWords + kVfCounters.size() + kQueueRows;

constexpr std::array<Register, kRowCount> BuildRows() {
  std::array<Register, kRowCount> rows{};
  std::size_t count = 0;
  rows[count++] = {.name = "CTRL", .offset = kControl, .width = 4, .self_clearing = kFunctionReset};
  rows[count++] = {.name = "STATUS", .offset = kStatus, .width = 4, .read_only = 0xFFFFFFFF};
  AddMailboxVfRows(kMailbox, [&rows, &count](const Register& r) { rows[count++] = r; });
  for (std::uint32_t counter : kVfCounters) {
    rows[count++] = {.name = "VFSTAT", .offset = counter, .width = 4, .read_only = 0xFFFFFFFF};
  }
  for (std::uint32_t base : {kRxQueueBase, kTxQueueBase}) {
    for (std::uint32_t queue = 0; queue < 2; ++queue) {
      for (std::uint32_t reg : kQueueRegisters) {
        rows[count++] = {.name = "VFQUEUE", .offset = base + 0x100 * queue + reg, .width = 4};
      }
    }
  }
  return rows;
}

constexpr std::array<Register, kRowCount> kRows = BuildRows();

DmaQueueRegisters Queue(std::uint32_t base, std::uint32_t queue, bool transmit) {
  const std::uint32_t at = base + kQueueStride * queue;
  DmaQueueRegisters q{.base_low = at, .base_high = at + 0x04, .length = at + 0x08, .head = at + 0x10,
                      .tail = at + 0x18, .enable = DmaEnableBit{.offset = at + kQueueControl, .mask = kQueueEnable}};
  if (transmit) {
    q.head_writeback_low = at + 0x38;
    q.head_writeback_high = at + 0x3C;
  }
  return q;
}

}  // namespace

Lan1gVf::Lan1gVf(Clock& clock) : registers(clock, kWindowBytes, kRows) {
  registers.OnWrite(kControl, [this](RegisterFile&, std::uint32_t, std::uint64_t written) {
    if ((written & kFunctionReset) != 0) Reset();
  });
  registers.OnRead(kStatus, [this](RegisterFile& file, std::uint32_t offset) { file.Set(offset, StatusBits()); });

  DmaRingFamily family;
  for (std::uint32_t q = 0; q < kQueuesEach; ++q) {
    family.transmit.push_back(Queue(kTxQueueBase, q, true));
    family.receive.push_back(Queue(kRxQueueBase, q, false));
  }
  // Its units are its PF's gates: nothing moves without a PF.
  family.unit_enabled = [this](bool transmit) {
    return pf_ != nullptr && (transmit ? pf_->VfTransmitAllowed(number_) : pf_->VfReceiveAllowed(number_));
  };
  family.receive_buffer_bytes = [this](std::uint32_t queue) {
    return static_cast<std::uint32_t>(registers.Value(kRxQueueBase + kQueueStride * queue + kSplitControl) & 0x7F) *
           1024;  // 0: the rings' default
  };
  family.receive_format = [this](std::uint32_t queue) {
    const std::uint64_t split = registers.Value(kRxQueueBase + kQueueStride * queue + kSplitControl);
    return (split & 0x0E000000) != 0 ? DescriptorFormat::kAdvanced : DescriptorFormat::kLegacy;
  };
  // What the PF sorts to it lands on queue 0.
  family.route = [](std::span<const std::uint8_t>) { return std::optional<std::uint32_t>(0); };
  family.transmitted = [this](std::uint32_t, std::span<const std::uint8_t> frame) {
    Count(kPacketsTransmitted, 1);
    Count(kOctetsTransmitted, static_cast<std::uint32_t>(frame.size()));
    if (pf_ != nullptr) pf_->SendFromVf(frame);
  };
  rings_ = std::make_unique<DmaRings>(registers, std::move(family));
}

Lan1gVf::~Lan1gVf() {
  if (pf_ != nullptr) pf_->DetachVf(number_);
}

std::uint32_t Lan1gVf::StatusBits() const {
  if (!link && pf_ != nullptr) return pf_->LinkStatus();
  const Lan1gVfLink shown = link.value_or(Lan1gVfLink{});
  if (!shown.up) return 0;
  std::uint32_t status = kLinkUp | (shown.full_duplex ? kFullDuplex : 0);
  return status | (shown.speed == 1000 ? kSpeed1000 : shown.speed == 100 ? kSpeed100 : 0);
}

bool Lan1gVf::Take(std::span<const std::uint8_t> frame, const DmaReceiveInfo& info) {
  if (!rings_->Enabled(false, 0)) return false;
  // Frames its ring has no room for are its all the same: lost, not the PF's.
  if (rings_->Receive(frame, info, 0)) {
    Count(kPacketsReceived, 1);
    Count(kOctetsReceived, static_cast<std::uint32_t>(frame.size()));
    const bool group = !frame.empty() && (frame[0] & 1) != 0;
    if (group && !std::all_of(frame.begin(), frame.begin() + std::min<std::size_t>(6, frame.size()),
                              [](std::uint8_t b) { return b == 0xFF; })) {
      Count(kMulticastReceived, 1);  // broadcasts are not multicast
    }
  }
  return true;
}

void Lan1gVf::Unplug() {
  if (mailbox_ != nullptr) Mailbox::DetachVf(registers, kMailbox);
  mailbox_ = nullptr;
}

void Lan1gVf::Count(std::uint32_t counter, std::uint32_t by) {
  registers.Set(counter, static_cast<std::uint32_t>(registers.Value(counter) + by));  // wraps like the hardware's
}

void Lan1gVf::Plug(Mailbox& mailbox, std::uint32_t vf) {
  mailbox.AttachVf(vf, registers, kMailbox);
  mailbox_ = &mailbox;
  number_ = vf;
}

void Lan1gVf::Attach(PciFunction& function, std::uint8_t revision) {
  function.Set(0x08, 0x02000000u | revision, 4);  // network controller
  rings_->memory = function.bus_memory;
  function.DeclareBar(0, BarKind::kMemory32, kWindowBytes, false, registers.Access());
  function.DeclareBar(3, BarKind::kMemory32, kMsixBytes, false, msix_.Access());
}

void Lan1gVf::Reset() {
  ++function_resets;
  rings_->Reset();
  if (mailbox_ != nullptr) mailbox_->ResetVf(number_);
}

Mailbox& Lan1g::UseMailbox() {
  if (!mailbox) {
    mailbox = std::make_unique<Mailbox>(clock_, kPfVfs);
    mailbox->AttachPf(registers, kPfMailbox);
    mailbox->SetLogging(registers.log.logging);  // as the machine keeps records
  }
  return *mailbox;
}

void Lan1gVf::Placed(Machine& machine) {
  Lan1g* pf = machine.adapter<Lan1g>(pf_location);
  if (pf == nullptr) return;  // the description's check names a lan1g PF
  pf->AttachVf(*this, pf_number);
  Mailbox& mailbox = pf->UseMailbox();
  if (!pf->mailbox_responder) pf->mailbox_responder = std::make_unique<MailboxResponder>(machine.clock, mailbox);
  pf->mailbox_responder->script.addresses[pf_number] = address;
}

}  // namespace sim
