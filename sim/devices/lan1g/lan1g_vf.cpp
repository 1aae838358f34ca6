#include "sim/devices/lan1g/lan1g_vf.h"

#include <array>
#include <cstddef>
#include <memory>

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

}  // namespace

Lan1gVf::Lan1gVf(Clock& clock) : registers(clock, kWindowBytes, kRows) {
  registers.OnWrite(kControl, [this](RegisterFile&, std::uint32_t, std::uint64_t written) {
    if ((written & kFunctionReset) != 0) Reset();
  });
  registers.OnRead(kStatus, [this](RegisterFile& file, std::uint32_t offset) {
    std::uint32_t status = 0;
    if (link.up) {
      status = kLinkUp | (link.full_duplex ? kFullDuplex : 0);
      status |= link.speed == 1000 ? kSpeed1000 : link.speed == 100 ? kSpeed100 : 0;
    }
    file.Set(offset, status);
  });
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
  function.DeclareBar(0, BarKind::kMemory32, kWindowBytes, false, registers.Access());
  DeviceAccess msix;
  msix.read = [this](std::uint64_t offset, int width) {
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = value << 8 | msix_[offset + static_cast<std::uint64_t>(i)];
    return value;
  };
  msix.write = [this](std::uint64_t offset, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) msix_[offset + static_cast<std::uint64_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  function.DeclareBar(3, BarKind::kMemory32, kMsixBytes, false, std::move(msix));
}

void Lan1gVf::Reset() {
  ++function_resets;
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
  Mailbox& mailbox = pf->UseMailbox();
  Plug(mailbox, pf_number);
  if (!pf->mailbox_responder) pf->mailbox_responder = std::make_unique<MailboxResponder>(machine.clock, mailbox);
  pf->mailbox_responder->script.addresses[pf_number] = address;
}

}  // namespace sim
