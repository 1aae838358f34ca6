// A virtual function (VF) of a gigabit server controller as software
// reaches it: a small register window in memory BAR 0 with device control
// (bit 26 the function-level reset, which its PF's mailbox shows as the
// VF's reset event), status (the PF's link: link up, duplex and speed as the
// PF's own status shows them), its view of the mailbox to its PF (control
// 0xC40, words 0x800-0x83C), its traffic counters and two transmit and two
// receive queues on the descriptor rings, in the memory its own function's
// bus mastering reaches. The mailbox is its PF's (`Lan1g::UseMailbox`);
// until the function is plugged into one, the mailbox registers are plain.
//
// Attached to a PF (`Lan1g::AttachVf`) as VF n, it sends through the PF's
// port: a frame goes out only while the PF's transmit control is on and its
// 0xC90 holds bit n, and it takes what the PF's receive side sorts to it
// (receive-address entries whose pool bit 18 + n is set, and broadcasts)
// on its receive queue 0 while the PF's 0xC8C holds bit n. Not attached, it
// neither sends nor receives.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "sim/core/clock.h"
#include "sim/devices/adapter_model.h"
#include "sim/devices/blocks/dma_ring/dma_ring.h"
#include "sim/devices/blocks/mailbox/mailbox.h"
#include "sim/devices/blocks/plain_window.h"
#include "sim/devices/blocks/register_file.h"

namespace sim {

namespace lan1g_vf {
constexpr std::uint32_t kControl = 0x0000;
constexpr std::uint32_t kStatus = 0x0008;
constexpr std::uint32_t kFunctionReset = 0x04000000;  // control, self-clearing
constexpr std::uint32_t kFullDuplex = 0x00000001;     // status
constexpr std::uint32_t kLinkUp = 0x00000002;
constexpr std::uint32_t kSpeed100 = 0x00000040;
constexpr std::uint32_t kSpeed1000 = 0x00000080;
// The VF's own 32-bit counters, which wrap: packets received and
// transmitted, octets received, octets transmitted (a frame's bytes as they
// cross the wire, without the check sequence), multicast received
// (broadcasts not among them).
constexpr std::uint32_t kPacketsReceived = 0x0F10;
constexpr std::uint32_t kPacketsTransmitted = 0x0F14;
constexpr std::uint32_t kOctetsReceived = 0x0F18;
constexpr std::uint32_t kOctetsTransmitted = 0x0F34;
constexpr std::uint32_t kMulticastReceived = 0x0F3C;
constexpr std::array<std::uint32_t, 5> kVfCounters = {kPacketsReceived, kPacketsTransmitted, kOctetsReceived,
                                                     kOctetsTransmitted, kMulticastReceived};
// Queue 0's registers; queue 1's are 0x100 above. Per queue: base low and
// high, length (0x08), SRRCTL (0x0C, receive: bits 0-6 the buffer in KB,
// bits 25-27 the descriptor type, 0 legacy), head (0x10), tail (0x18),
// queue control (0x28, bit 25 enables), head write-back low/high (0x38,
// 0x3C, transmit).
constexpr std::uint32_t kRxQueueBase = 0x2800;
constexpr std::uint32_t kTxQueueBase = 0x3800;
constexpr std::uint32_t kQueueStride = 0x100;
constexpr std::uint32_t kQueuesEach = 2;
constexpr std::uint32_t kSplitControl = 0x0C;
constexpr std::uint32_t kQueueControl = 0x28;
constexpr std::uint32_t kQueueEnable = 0x02000000;
constexpr MailboxVfRegisters kMailbox{.control = 0x0C40, .memory = 0x0800};
// The PF's side, in the PF's own window.
constexpr MailboxPfRegisters kPfMailbox{
    .control = 0x0C00, .memory = 0x0800, .memory_stride = 64, .interrupt_cause = 0x0C80, .reset_event = 0x0C88};
// VFs a PF's mailbox serves: the registers hold no more.
constexpr std::uint32_t kPfVfs = 16;
}  // namespace lan1g_vf

// A link the function's status register shows in place of its PF's.
struct Lan1gVfLink {
  bool up = true;
  std::uint16_t speed = 1000;  // 10, 100 or 1000
  bool full_duplex = true;
};

class Lan1g;

class Lan1gVf final : public AdapterModel {
 public:
  static constexpr std::string_view kModel = "lan1g_vf";
  static constexpr std::uint64_t kWindowBytes = 0x4000;  // memory BAR 0
  static constexpr std::uint64_t kMsixBytes = 0x4000;    // memory BAR 3: the MSI-X table, plain dwords

  explicit Lan1gVf(Clock& clock);
  ~Lan1gVf() override;  // leaves its PF
  Lan1gVf(const Lan1gVf&) = delete;
  Lan1gVf& operator=(const Lan1gVf&) = delete;

  // Makes this VF `vf` of `mailbox`, which must outlive every later access
  // (a VF with no PF model; `Lan1g::AttachVf` plugs it into its PF's).
  void Plug(Mailbox& mailbox, std::uint32_t vf);
  Mailbox* mailbox() const { return mailbox_; }
  std::uint32_t number() const { return number_; }
  // The PF it is attached to, or none.
  Lan1g* pf() const { return pf_; }

  // Its queues (faults, counters, Receive past the PF's sorting).
  DmaRings& rings() { return *rings_; }

  void Attach(PciFunction& function, std::uint8_t revision = 1) override;
  std::string_view model() const override { return kModel; }
  // Adds to one of the counters (kVfCounters), wrapping at 32 bits.
  void Count(std::uint32_t counter, std::uint32_t by);
  // A function-level reset: the PF's mailbox sees it.
  void Reset() override;
  void SetLogging(bool on) override { registers.log.logging = on; }
  const RegisterLog& log() const override { return registers.log; }
  // Plugs it into the mailbox of its PF (`pf_location`, a lan1g adapter)
  // and has the PF's scripted software hand out `address` to it.
  void Placed(Machine& machine) override;

  RegisterFile registers;
  // What status shows in place of the PF's link (a test taking the VF's
  // link down); none: the PF's, or up at 1 Gb/s full duplex without a PF.
  std::optional<Lan1gVfLink> link;
  std::uint32_t function_resets = 0;

  // Where a description placed it: its PF (Pci::Key) and number there,
  // and the address its PF hands out.
  std::uint32_t pf_location = 0;
  std::uint32_t pf_number = 0;
  std::array<std::uint8_t, 6> address{};

 private:
  friend class Lan1g;  // attaching and detaching
  // A frame the PF sorted to it, with what the PF's MAC found: stored on
  // receive queue 0 and counted. False when its receive is off (the PF's
  // 0xC8C bit or the queue's enable), so the frame is not its.
  bool Take(std::span<const std::uint8_t> frame, const DmaReceiveInfo& info);
  void Unplug();  // from the PF's mailbox, which may go before it
  std::uint32_t StatusBits() const;

  Mailbox* mailbox_ = nullptr;
  std::uint32_t number_ = 0;
  Lan1g* pf_ = nullptr;
  std::unique_ptr<DmaRings> rings_;
  PlainWindow msix_{kMsixBytes};
};

}  // namespace sim
