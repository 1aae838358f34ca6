// The 10-gigabit controller driven through a queue engine: one board of one
// or two PCI functions that share its 4 KiB of direct registers (each
// function's memory BAR 0 shows the same ones), its indirect port registers
// behind two address/data windows, a 1024-word EEPROM behind a word
// controller, and a queue engine that serves, per function, a control queue
// pair, its completion queue, an event queue, and a NIC queue pair with its
// completion queue, all rings in host memory. Written from the behaviour
// software sees; the kind (`model = "lan10o"`) is in lan10o_kind.cpp and its
// keys in README.md beside this file.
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
#include "sim/devices/bar_layout.h"
#include "sim/devices/blocks/register_file.h"
#include "sim/devices/blocks/wire/wire.h"
#include "sim/devices/lan10o/lan10o_mdio.h"
#include "sim/devices/lan10o/lan10o_flash.h"

namespace sim {

class PhysicalMemory;
class Lan10oBoard;

namespace lan10o {

inline constexpr std::uint16_t kVendor = 0x3E5D;
// The two boards: both ports, and one port.
inline constexpr std::uint16_t kDualPort = 0x1E10, kSinglePort = 0x1E11;
inline constexpr std::uint16_t kDevices[] = {kDualPort, kSinglePort};
inline constexpr std::uint16_t kSubsystem = 0x0001;

// Direct registers, by byte offset.
inline constexpr std::uint32_t kEepromCommand = 0x20;  // 0-15 word, 16 read, 17 write (set while running)
inline constexpr std::uint32_t kEepromData = 0x24;     // 0-15
inline constexpr std::uint32_t kPortControl = 0x30;
inline constexpr std::uint32_t kWqeDoorbell = 0x40;    // 0-17 QP id, 23 send queue, 24-31 WQEs posted
inline constexpr std::uint32_t kCqDoorbell = 0x44;     // 0-14 CQ id, 16-28 entries returned, 29 set
inline constexpr std::uint32_t kWindowAddress = 0x50;  // + 8 * window (0 or 1)
inline constexpr std::uint32_t kWindowData = 0x54;
inline constexpr std::uint32_t kRegisterBytes = 0x1000;
inline constexpr std::uint32_t kEepromRead = 1u << 16, kEepromWrite = 1u << 17;
inline constexpr std::uint32_t kSendQueue = 1u << 23;
inline constexpr std::uint32_t kCqDoorbellSet = 1u << 29;
inline constexpr std::size_t kEepromWords = 1024;

// Indirect registers (through a window), by number; `f` is the function.
constexpr std::uint32_t ContextLow(std::uint32_t f) { return 8 * f; }       // the control QP's context block
constexpr std::uint32_t ContextHigh(std::uint32_t f) { return 8 * f + 4; }  // (low half written last)
constexpr std::uint32_t EngineStatus(std::uint32_t f) { return 0x40 + 8 * f; }
inline constexpr std::uint32_t kControlQpReady = 1u << 8, kControlCqCreated = 1u << 9, kEventQueueCreated = 1u << 11;
inline constexpr std::uint32_t kResetStatus = 0xA0;  // 0x80: ready for the register set-up
inline constexpr std::uint32_t kResetReady = 0x80;
constexpr std::uint32_t PortBlock(std::uint32_t f) { return 0x200 * f; }  // added to the port registers below
inline constexpr std::uint32_t kEnables = 0x2000;                         // 0x2000-0x2010, five
inline constexpr std::uint32_t kMdio = 0x2084;                            // always through window 0
inline constexpr std::uint32_t kMdioStatus = 0x21F0;
inline constexpr std::uint32_t kPortStatus = 0x2800;  // 0x0F0F0000 with the link up
inline constexpr std::uint32_t kPortReset = 0x2808;   // bit 0 holds the port in reset
inline constexpr std::uint32_t kPortLink = 0x280C;    // low four bits with the link up
inline constexpr std::uint32_t kLinkUpStatus = 0x0F0F0000, kLinkUpLanes = 0x0F;
inline constexpr std::uint32_t kStationLow = 0x6200, kStationHigh = 0x6204;
inline constexpr std::uint32_t kIndirectBytes = 0x8000;

// Statistics, per port (+ PortBlock(f)), every one cleared by a read. The
// pairs are low and high halves of one count.
inline constexpr std::uint32_t kTxOctets = 0x2100;   // and 0x2104
inline constexpr std::uint32_t kTxUnicast = 0x2108;  // and 0x210C
inline constexpr std::uint32_t kTxMulticast = 0x2118;
inline constexpr std::uint32_t kTxBroadcast = 0x2138;
inline constexpr std::uint32_t kRxOctets = 0x213C;   // and 0x2140
inline constexpr std::uint32_t kRxUnicast = 0x2144;  // and 0x2148
inline constexpr std::uint32_t kRxCrcErrors = 0x214C;
inline constexpr std::uint32_t kRxMulticast = 0x2154;
inline constexpr std::uint32_t kRxBroadcast = 0x217C;
inline constexpr std::uint32_t kRxShort = 0x2180;     // shorter than 60 bytes (still delivered)
inline constexpr std::uint32_t kRxOversize = 0x2184;  // longer than the posted buffer (dropped)
inline constexpr std::uint32_t kRxNoBuffer = 0x2188;  // no receive WQE posted (dropped)
inline constexpr std::uint32_t kStatisticsFirst = 0x2100, kStatisticsLast = 0x2188;

// Queue ids: the control QP, its CQ and the event queue are f; the NIC CQ
// and QP 16 + 2f.
constexpr std::uint32_t NicId(std::uint32_t f) { return 16 + 2 * f; }

// Control WQE opcodes.
inline constexpr std::uint8_t kCreateQp = 0, kDestroyQp = 2, kCreateCq = 3, kDestroyCq = 5, kCreateEq = 0x16,
                              kDestroyEq = 0x18;
// Entries.
inline constexpr std::uint32_t kWqeBytes = 64, kWorkEntries = 32;
inline constexpr std::uint32_t kControlCqeBytes = 32, kNicCqeBytes = 16, kEventBytes = 8;
inline constexpr std::uint32_t kCqeValid = 1u << 31, kCqeControl = 0x100;  // control CQE word 7
inline constexpr std::uint32_t kNicCqeTransmit = 1u << 24;                 // NIC CQE word 3
inline constexpr std::uint32_t kReceiveBufferBytes = 4096;
// Error words the engine reports.
inline constexpr std::uint32_t kErrorBadId = 1, kErrorBadContext = 2, kErrorInjected = 0x7F;

}  // namespace lan10o

// Where firmware leaves its BARs: a 64 KB slot per function, its registers at the start.
inline constexpr BarLayout kLan10oBarLayout = {
    .slot_bytes = 0x10000,
    .places = {BarSlotPlace{.offset = 0, .room = 0x1000}, BarSlotPlace{}, BarSlotPlace{}, BarSlotPlace{},
               BarSlotPlace{}, BarSlotPlace{}},
};

// Broken behaviours a test may switch on at any time, per board. Opcode
// sets are masks of 1 << opcode.
struct Lan10oFaults {
  std::uint64_t error_opcodes = 0;      // their control CQEs carry an error word
  std::uint64_t wrong_tag_opcodes = 0;  // their event entries carry another CQ's tag
  std::uint64_t lost_opcodes = 0;       // their completions (CQE and event) are never written
  std::uint32_t stuck_status = 0;       // engine status bits that never set (kControlQpReady, ...)
  bool lost_nic_completions = false;    // sends and receives complete without a CQE or event
};

// One port (function) of the board: its cable.
struct Lan10oPort {
  bool plugged = true;  // something at the far end: the link comes up
  WirePeer wire;
  Lan10oPhySetup phy;  // none: the port links by itself
};

struct Lan10oSetup {
  std::vector<std::uint16_t> eeprom = std::vector<std::uint16_t>(lan10o::kEepromWords, 0xFFFF);
  // The EEPROM controller's busy bits clear this long after a command; none: never.
  std::optional<std::uint64_t> eeprom_us = 20;
  Lan10oPort port;  // this function's
  std::uint32_t functions = 1;
  Lan10oFlashSetup flash;  // the board's
  // The board's faults from the start, and MDIO frames that never show complete.
  Lan10oFaults faults{};
  bool mdio_never_completes = false;
};

class Lan10o final : public AdapterModel {
 public:
  static constexpr std::string_view kModel = "lan10o";

  Lan10o(Clock& clock, std::uint16_t device_id, const Lan10oSetup& setup = {});
  ~Lan10o() override;
  Lan10o(const Lan10o&) = delete;
  Lan10o& operator=(const Lan10o&) = delete;

  std::string_view model() const override { return kModel; }
  void Attach(PciFunction& function, std::uint8_t revision) override;
  // A device reset: the whole board's.
  void Reset() override;
  void SetLogging(bool on) override;
  // The board's direct register accesses, from either function.
  const RegisterLog& log() const override;
  // Function 1 joins the board of function 0 of its device.
  void Placed(Machine& machine) override;

  std::uint16_t device_id() const { return device_id_; }
  // The PCI function number (0 or 1): its port and its queues.
  std::uint32_t function() const { return location & 7; }
  Lan10oBoard& board() { return *board_; }
  // Shortcuts to the board's parts.
  RegisterFile& registers();
  RegisterFile& indirect();
  std::vector<std::uint16_t>& eeprom();
  Lan10oFaults& faults();
  // This function's port.
  Wire& wire();
  // Software's indirect access as the windows give it (window w).
  std::uint32_t ReadIndirect(std::uint32_t reg, std::uint32_t window = 0);
  void WriteIndirect(std::uint32_t reg, std::uint32_t value, std::uint32_t window = 0);

 private:
  std::uint16_t device_id_;
  std::uint32_t functions_;
  Lan10oPort port_;
  std::shared_ptr<Lan10oBoard> board_;
  PciFunction* function_ = nullptr;
};

// What one function's queues are, as the engine holds them.
struct Lan10oQueueState {
  bool control_qp = false, control_cq = false, event_queue = false, nic_cq = false, nic_qp = false;
  std::uint64_t control_cq_tag = 0, nic_cq_tag = 0;
  std::optional<std::uint32_t> control_cq_credits, nic_cq_credits;
  std::uint32_t receives_posted = 0;  // receive WQEs the engine may still fill
};

// The board: what its functions share.
class Lan10oBoard {
 public:
  Lan10oBoard(Clock& clock, const Lan10oSetup& setup);
  ~Lan10oBoard();
  Lan10oBoard(const Lan10oBoard&) = delete;
  Lan10oBoard& operator=(const Lan10oBoard&) = delete;

  void Reset();
  void SetLogging(bool on);
  // Where the engine reaches host memory (the function's bus-master view).
  void SetMemory(PhysicalMemory* memory);
  // Port f's cable (0 or 1), and its PHY (the one it has is kept when the
  // same PHY is given again).
  void SetPort(std::uint32_t f, const Lan10oPort& port);
  // The MDIO register's bus and the ports' PHYs.
  Lan10oMdio& mdio() { return *mdio_; }
  Wire& wire(std::uint32_t f);
  bool LinkUp(std::uint32_t f) const;
  // The station address the receive-address registers hold.
  std::array<std::uint8_t, 6> StationAddress() const;
  Lan10oQueueState Queues(std::uint32_t f) const;
  // The control QP runs a doorbell's WQEs this long after it (0: at once).
  void SetControlDelay(std::uint64_t us);

  RegisterFile registers;
  RegisterFile indirect;
  std::vector<std::uint16_t> eeprom;
  std::optional<std::uint64_t> eeprom_us;
  Lan10oFaults faults;
  std::unique_ptr<Lan10oFlash> flash;
  // Frames each port sent.
  std::uint64_t frames_sent(std::uint32_t f) const;

 private:
  struct Engine;
  std::unique_ptr<Engine> engine_;
  std::unique_ptr<Lan10oMdio> mdio_;
  std::uint64_t eeprom_at_ = 0;
};

}  // namespace sim
