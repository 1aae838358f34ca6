// A virtual function (VF) of a 10-gigabit controller (velnik, tessal,
// orvik) as software reaches it: a 16 KB register window in memory BAR 0
// holding device control (bit 26 the function-level reset, which its PF's
// mailbox shows as the VF's reset event), status, its LINKS (the PF's
// link), its side of the mailbox to its PF (control 0x2FC, words 0x200-
// 0x23C), its interrupt registers (0x100-0x114, 0x140, 0x300) and queues
// 0-3 (receive 0x1000 + 64i, transmit 0x2000 + 64i). Each of them but the
// mailbox's sits among its PF's registers too (`PfOffset`: VF n's queue i
// is the PF's queue 4n + i): attached to its PF (`Lan10g::AttachVf`), the
// window reads and writes those the PF's table holds (of a queue's, its
// control and ordering; the rest stay plain dwords of its own until
// traffic comes); not attached, all are plain and its mailbox is whichever
// `Plug` gave it. Software that reaches the VF through its PF's window
// finds the same registers there.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "sim/core/clock.h"
#include "sim/devices/adapter_model.h"
#include "sim/devices/blocks/mailbox/mailbox.h"
#include "sim/devices/blocks/register_file.h"

namespace sim {

namespace lan10g_vf {
constexpr std::uint32_t kControl = 0x0000;
constexpr std::uint32_t kStatus = 0x0008;
constexpr std::uint32_t kLinks = 0x0010;
constexpr std::uint32_t kFunctionReset = 0x04000000;  // control, self-clearing
constexpr MailboxVfRegisters kMailbox{.control = 0x02FC, .memory = 0x0200};
// The PF's side, in the PF's own window (velnik also reads the reset
// events at 0x600 and 0x1C0).
constexpr MailboxPfRegisters kPfMailbox{
    .control = 0x4B00, .memory = 0x13000, .memory_stride = 64, .interrupt_cause = 0x0710, .reset_event = 0x0700};
constexpr std::array<std::uint32_t, 2> kVelnikResetEventReads = {0x0600, 0x01C0};
// VFs a PF's mailbox serves, and queues each VF has.
constexpr std::uint32_t kPfVfs = 64;
constexpr std::uint32_t kQueuesEach = 4;
// The VF's own 32-bit counters, which wrap and do not clear when read: good
// packets received and transmitted, their octets (a frame's bytes as they
// cross the wire, without the check sequence), multicast packets received
// (broadcasts not among them). The PF keeps them (`PfOffset`).
constexpr std::uint32_t kPacketsReceived = 0x101C;
constexpr std::uint32_t kPacketsTransmitted = 0x201C;
constexpr std::uint32_t kOctetsReceived = 0x1020;
constexpr std::uint32_t kOctetsTransmitted = 0x2020;
constexpr std::uint32_t kMulticastReceived = 0x1034;
constexpr std::array<std::uint32_t, 5> kVfCounters = {kPacketsReceived, kPacketsTransmitted, kOctetsReceived,
                                                     kOctetsTransmitted, kMulticastReceived};
// Per queue, the registers a VF has: receive (base low and high, length,
// ordering, head, split control, tail, queue control) and transmit (the
// same but split control, and head write-back low and high).
constexpr std::uint32_t kReceiveQueueRegisters[] = {0x00, 0x04, 0x08, 0x0C, 0x10, 0x14, 0x18, 0x28};
constexpr std::uint32_t kTransmitQueueRegisters[] = {0x00, 0x04, 0x08, 0x0C, 0x10, 0x18, 0x28, 0x38, 0x3C};
// Where VF `n`'s register at `offset` of its own window sits in its PF's
// window; none: a register of no VF (or of the mailbox's words, which are
// the PF's at 0x13000 + 64n). Fits the PF's 128 KB for VFs 0-31; the
// queues of VFs above run past the PF's 128 queues.
std::optional<std::uint32_t> PfOffset(std::uint32_t offset, std::uint32_t n);
}  // namespace lan10g_vf

class Lan10g;

class Lan10gVf final : public AdapterModel {
 public:
  static constexpr std::string_view kModel = "lan10g_vf";
  static constexpr std::uint64_t kWindowBytes = 0x4000;  // memory BAR 0

  explicit Lan10gVf(Clock& clock);
  ~Lan10gVf() override;  // leaves its PF
  Lan10gVf(const Lan10gVf&) = delete;
  Lan10gVf& operator=(const Lan10gVf&) = delete;

  // Makes this VF `vf` of `mailbox`, which must outlive every later access
  // (a VF with no PF model; `Lan10g::AttachVf` plugs it into its PF's).
  void Plug(Mailbox& mailbox, std::uint32_t vf);
  Mailbox* mailbox() const { return mailbox_; }
  std::uint32_t number() const { return number_; }
  Lan10g* pf() const { return pf_; }

  void Attach(PciFunction& function, std::uint8_t revision = 1) override;
  std::string_view model() const override { return kModel; }
  // A function-level reset: the PF's mailbox sees it.
  void Reset() override;
  void SetLogging(bool on) override { registers.log.logging = on; }
  const RegisterLog& log() const override { return registers.log; }
  // Attaches it to its PF (`pf_location`, a lan10g adapter) as VF
  // `pf_number`, and has the PF's scripted software hand out `address`
  // to it.
  void Placed(Machine& machine) override;

  RegisterFile registers;

  // Where a description placed it: its PF (Pci::Key) and number there, and
  // the address its PF hands out.
  std::uint32_t pf_location = 0;
  std::uint32_t pf_number = 0;
  std::array<std::uint8_t, 6> address{};

 private:
  friend class Lan10g;  // attaching and detaching
  void Join(Lan10g& pf, std::uint32_t number);
  void Leave();

  Mailbox* mailbox_ = nullptr;
  std::uint32_t number_ = 0;
  Lan10g* pf_ = nullptr;
};

}  // namespace sim
