#include "sim/devices/lan10o/lan10o.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "sim/devices/blocks/queue_pair/queue_pair.h"
#include "sim/hardware/pci.h"
#include "sim/machine.h"

namespace sim {

using namespace lan10o;

namespace {

constexpr std::uint32_t kPortRegisters[] = {kPortStatus, 0x2804, kPortReset, kPortLink, 0x2834, 0x2838};
constexpr std::uint32_t kStatisticsWords = (kStatisticsLast - kStatisticsFirst) / 4 + 1;
constexpr std::uint32_t kFilterWords = 64;  // 0x6000-0x60FC
constexpr std::uint32_t kPlainOthers[] = {0x08E8, 0x10C8, kMdio,  kMdioStatus, 0x5004,      0x5008,
                                          0x5010, 0x5018, 0x5020, 0x5800,      kStationLow, kStationHigh};
constexpr std::size_t kIndirectCount =
    4 + 2 + 1 + 2 * (5 + kStatisticsWords + std::size(kPortRegisters)) + std::size(kPlainOthers) + kFilterWords;

constexpr std::array<Register, kIndirectCount> MakeIndirect() {
  std::array<Register, kIndirectCount> table{};
  std::size_t n = 0;
  for (std::uint32_t f = 0; f < 2; ++f) {
    table[n++] = {.name = "QPCTX_LO", .offset = ContextLow(f), .width = 4};
    table[n++] = {.name = "QPCTX_HI", .offset = ContextHigh(f), .width = 4};
    table[n++] = {.name = "ENGINE", .offset = EngineStatus(f), .width = 4, .read_only = 0xFFFFFFFF};
  }
  table[n++] = {.name = "RSTSTAT", .offset = kResetStatus, .width = 4, .reset = kResetReady, .read_only = 0xFFFFFFFF};
  for (std::uint32_t f = 0; f < 2; ++f) {
    const std::uint32_t block = PortBlock(f);
    for (std::uint32_t i = 0; i < 5; ++i)
      table[n++] = {.name = "ENABLE", .offset = block + kEnables + 4 * i, .width = 4};
    for (std::uint32_t i = 0; i < kStatisticsWords; ++i) {
      table[n++] = {.name = "STAT",
                    .offset = block + kStatisticsFirst + 4 * i,
                    .width = 4,
                    .read_only = 0xFFFFFFFF,
                    .read_clears = 0xFFFFFFFF};
    }
    for (std::uint32_t reg : kPortRegisters) {
      const bool status = reg == kPortStatus || reg == kPortLink;
      table[n++] = {.name = "PORT", .offset = block + reg, .width = 4, .read_only = status ? 0xFFFFFFFFu : 0u};
    }
  }
  for (std::uint32_t reg : kPlainOthers) {
    table[n++] = {.name = "PLAIN", .offset = reg, .width = 4, .write_one_clears = reg == kMdioStatus ? 1u : 0u};
  }
  for (std::uint32_t i = 0; i < kFilterWords; ++i)
    table[n++] = {.name = "FILTER", .offset = 0x6000 + 4 * i, .width = 4};
  return table;
}

constexpr auto kIndirect = MakeIndirect();

constexpr Register kDirect[] = {
    {.name = "EECMD", .offset = kEepromCommand, .width = 4},
    {.name = "EEDATA", .offset = kEepromData, .width = 4},
    {.name = "FLCMD", .offset = kFlashCommand, .width = 4},
    {.name = "FLDATA", .offset = kFlashData, .width = 4},
    {.name = "PORTCTL", .offset = kPortControl, .width = 4},
    {.name = "WQEDB", .offset = kWqeDoorbell, .width = 4},
    {.name = "CQDB", .offset = kCqDoorbell, .width = 4},
    {.name = "WIN0ADDR", .offset = kWindowAddress, .width = 4},
    {.name = "WIN0DATA", .offset = kWindowData, .width = 4},
    {.name = "WIN1ADDR", .offset = kWindowAddress + 8, .width = 4},
    {.name = "WIN1DATA", .offset = kWindowData + 8, .width = 4},
};

constexpr QueueEntryLayout kWqeLayout{.bytes = kWqeBytes, .valid = ValidRule::kNone};
constexpr QueueEntryLayout kControlCqeLayout{
    .bytes = kControlCqeBytes, .valid_offset = 24, .valid_bit = 63, .valid = ValidRule::kSet};
constexpr QueueEntryLayout kNicCqeLayout{
    .bytes = kNicCqeBytes, .valid_offset = 8, .valid_bit = 63, .valid = ValidRule::kSet};
constexpr QueueEntryLayout kEventLayout{
    .bytes = kEventBytes, .valid_offset = 0, .valid_bit = 63, .valid = ValidRule::kSet};
constexpr std::uint64_t kTagMask = ~(std::uint64_t{1} << 63);
constexpr std::uint32_t kStatusBits = kControlQpReady | kControlCqCreated | kEventQueueCreated;

std::uint32_t Word(std::span<const std::uint8_t> entry, std::size_t i) {
  std::uint32_t value = 0;
  if (4 * i + 4 <= entry.size()) std::memcpy(&value, entry.data() + 4 * i, 4);
  return value;
}

std::uint64_t Qword(std::span<const std::uint8_t> entry, std::size_t i) {
  return Word(entry, i) | std::uint64_t{Word(entry, i + 1)} << 32;
}

void PutWord(std::span<std::uint8_t> entry, std::size_t i, std::uint32_t value) {
  std::memcpy(entry.data() + 4 * i, &value, 4);
}

bool Has(std::uint64_t opcodes, std::uint32_t opcode) { return opcode < 64 && (opcodes >> opcode & 1) != 0; }

}  // namespace

// The queue engine: per function, the control QP, its CQ, the event queue,
// the NIC CQ and the NIC QP.
struct Lan10oBoard::Engine {
  struct Function {
    Function(QueueMemory& memory)
        : control_qp(memory, OpcodeField{.offset = 0, .shift = 0, .mask = 0x3F}),
          control_cq(memory),
          event_queue(memory),
          nic_cq(memory),
          send(memory, OpcodeField{.offset = 0, .shift = 0, .mask = 0}),
          receive(memory, OpcodeField{.offset = 0, .shift = 0, .mask = 0}) {}
    WorkQueue control_qp;
    CompletionQueue control_cq;
    CompletionQueue event_queue;
    CompletionQueue nic_cq;
    WorkQueue send;
    WorkQueue receive;
    std::uint64_t control_cq_tag = 0, nic_cq_tag = 0;
    std::uint32_t control_producer = 0, send_producer = 0;
    std::uint32_t receives_posted = 0;
    Lan10oPort port;
    Wire wire;
  };

  Engine(Lan10oBoard& board, Clock& clock) : board(board), functions{Function(memory), Function(memory)} {
    for (std::uint32_t f = 0; f < 2; ++f) {
      Function& fn = functions[f];
      fn.control_qp.clock = &clock;
      fn.control_qp.delay_ns = 200 * kMicrosecond;
      fn.control_qp.unknown = [this, f](const WorkEntry& e) { Control(f, e); };
      fn.send.unknown = [this, f](const WorkEntry& e) { Send(f, e); };
      fn.send.Handle(0, [this, f](const WorkEntry& e) { Send(f, e); });
      fn.wire.loopback = [] { return WireLoopback::kNone; };
      fn.wire.receive = [this, f](const WireFrame& frame) { Receive(f, frame); };
    }
  }

  // Every queue of function f gone, its status bits clear.
  void Drop(std::uint32_t f) {
    Function& fn = functions[f];
    fn.control_qp.Remove();
    fn.control_cq.Remove();
    fn.event_queue.Remove();
    fn.nic_cq.Remove();
    fn.send.Remove();
    fn.receive.Remove();
    fn.control_cq_tag = fn.nic_cq_tag = 0;
    fn.control_producer = fn.send_producer = fn.receives_posted = 0;
    board.indirect.ClearBits(EngineStatus(f), kStatusBits);
  }

  void SetStatus(std::uint32_t f, std::uint32_t bit) {
    if ((board.faults.stuck_status & bit) == 0) board.indirect.SetBits(EngineStatus(f), bit);
  }

  // The control QP's context block: +0 0x400, +8 the WQE ring. A new one
  // starts the function's engine afresh.
  void PlaceControlQp(std::uint32_t f) {
    Drop(f);
    const std::uint64_t block = board.indirect.Value(ContextLow(f)) | board.indirect.Value(ContextHigh(f)) << 32;
    std::uint8_t context[16];
    if (!memory.Read(block, context, sizeof(context)) || Word(context, 0) != 0x400) return;
    functions[f].control_qp.Place({.base = Qword(context, 2), .count = kWorkEntries}, kWqeLayout);
    if (functions[f].control_qp.placed()) SetStatus(f, kControlQpReady);
  }

  // A control CQE (and an event entry with the control CQ's tag) for a WQE.
  void Complete(std::uint32_t f, const WorkEntry& e, std::uint32_t opcode, std::uint32_t error, bool event = true) {
    Function& fn = functions[f];
    const Lan10oFaults& faults = board.faults;
    if (Has(faults.lost_opcodes, opcode)) return;
    if (Has(faults.error_opcodes, opcode) && error == 0) error = kErrorInjected;
    std::array<std::uint8_t, kControlCqeBytes> cqe{};
    PutWord(cqe, 2, Word(e.bytes, 2));
    PutWord(cqe, 3, Word(e.bytes, 3));
    PutWord(cqe, 5, Word(e.bytes, 1) & 0x3FFFF);
    PutWord(cqe, 6, error);
    PutWord(cqe, 7, kCqeValid | kCqeControl | (opcode & 0x3F));
    if (!fn.control_cq.Post(cqe) || !event) return;
    std::uint64_t tag = fn.control_cq_tag;
    if (Has(faults.wrong_tag_opcodes, opcode)) tag = (tag + 1) & kTagMask;
    Event(f, tag);
  }

  void Event(std::uint32_t f, std::uint64_t tag) {
    std::array<std::uint8_t, kEventBytes> entry{};
    SetEntryQword(entry, 0, tag & kTagMask);
    functions[f].event_queue.Post(entry);
  }

  void Control(std::uint32_t f, const WorkEntry& e) {
    Function& fn = functions[f];
    const std::uint32_t w0 = Word(e.bytes, 0);
    const std::uint32_t w1 = Word(e.bytes, 1);
    const std::uint64_t ring = Qword(e.bytes, 6);
    switch (e.opcode) {
      case kCreateCq:
      case kDestroyCq: {
        const std::uint32_t id = w1 & 0xFFFF;
        const bool create = e.opcode == kCreateCq;
        if (id == f) {
          // The control CQ: its status bit, no CQE.
          if (create) {
            fn.control_cq.Place({.base = ring, .count = w0 >> 16}, kControlCqeLayout, true);
            fn.control_cq.SetCredits(0);
            fn.control_cq_tag = Qword(e.bytes, 8) & kTagMask;
            if (fn.control_cq.placed()) SetStatus(f, kControlCqCreated);
          } else {
            fn.control_cq.Remove();
            board.indirect.ClearBits(EngineStatus(f), kControlCqCreated);
          }
        } else if (id == NicId(f)) {
          if (create) {
            fn.nic_cq.Place({.base = ring, .count = w0 >> 16}, kNicCqeLayout, true);
            fn.nic_cq.SetCredits(0);
            fn.nic_cq_tag = Qword(e.bytes, 8) & kTagMask;
            Complete(f, e, e.opcode, fn.nic_cq.placed() ? 0 : kErrorBadContext);
          } else {
            Complete(f, e, e.opcode, fn.nic_cq.placed() ? 0 : kErrorBadId);
            fn.nic_cq.Remove();
          }
        } else {
          Complete(f, e, e.opcode, kErrorBadId);
        }
        return;
      }
      case kCreateEq:
        if ((w0 >> 8 & 0xF) != f) return Complete(f, e, e.opcode, kErrorBadId, false);
        fn.event_queue.Place({.base = ring, .count = w1}, kEventLayout);
        if (!fn.event_queue.placed()) return Complete(f, e, e.opcode, kErrorBadContext, false);
        SetStatus(f, kEventQueueCreated);
        return Complete(f, e, e.opcode, 0, false);
      case kDestroyEq:
        fn.event_queue.Remove();
        board.indirect.ClearBits(EngineStatus(f), kEventQueueCreated);
        return;
      case kCreateQp: {
        if (w1 != NicId(f)) return Complete(f, e, e.opcode, kErrorBadId);
        // The NIC QP's context: +0 0x500 | f << 12, +8 the send ring, +16 the receive ring.
        std::uint8_t context[24];
        if (!memory.Read(ring, context, sizeof(context)) || (Word(context, 0) & 0x500) != 0x500 ||
            (Word(context, 0) >> 12 & 0xF) != f) {
          return Complete(f, e, e.opcode, kErrorBadContext);
        }
        fn.send.Place({.base = Qword(context, 2), .count = kWorkEntries}, kWqeLayout);
        fn.receive.Place({.base = Qword(context, 4), .count = kWorkEntries}, kWqeLayout);
        fn.send_producer = fn.receives_posted = 0;
        return Complete(f, e, e.opcode, fn.send.placed() && fn.receive.placed() ? 0 : kErrorBadContext);
      }
      case kDestroyQp: {
        const bool there = w1 == NicId(f) && fn.send.placed();
        Complete(f, e, e.opcode, there ? 0 : kErrorBadId);
        if (there) {
          fn.send.Remove();
          fn.receive.Remove();
          fn.receives_posted = 0;
        }
        return;
      }
      default:
        return Complete(f, e, e.opcode, kErrorBadId);
    }
  }

  // A NIC CQE and its event entry.
  void NicComplete(std::uint32_t f, std::uint32_t slot, std::uint32_t word3) {
    Function& fn = functions[f];
    if (board.faults.lost_nic_completions) return;
    std::array<std::uint8_t, kNicCqeBytes> cqe{};
    PutWord(cqe, 0, slot);
    PutWord(cqe, 1, NicId(f));
    PutWord(cqe, 3, kCqeValid | word3);
    if (fn.nic_cq.Post(cqe)) Event(f, fn.nic_cq_tag);
  }

  // A send WQE: word 1 the length, words 6-7 the frame.
  void Send(std::uint32_t f, const WorkEntry& e) {
    Function& fn = functions[f];
    const std::uint32_t length = Word(e.bytes, 1);
    std::vector<std::uint8_t> frame(std::min(length, kReceiveBufferBytes));
    if (length == 0 || length > kReceiveBufferBytes || !memory.Read(Qword(e.bytes, 6), frame.data(), frame.size())) {
      return NicComplete(f, e.slot, kNicCqeTransmit | 1u << 16);
    }
    Count(f, kTxOctets, length, true);
    if (Broadcast(frame)) {
      Count(f, kTxBroadcast, 1, false);
    } else if ((frame[0] & 1) != 0) {
      Count(f, kTxMulticast, 1, false);
    } else {
      Count(f, kTxUnicast, 1, true);
    }
    // Complete before the frame leaves, so that an echo completes after it.
    NicComplete(f, e.slot, kNicCqeTransmit | (length & 0xFFFF));
    if (board.LinkUp(f)) {
      fn.wire.Send(frame);
    } else {
      ++fn.wire.frames_lost;
    }
  }

  static bool Broadcast(std::span<const std::uint8_t> frame) {
    return frame.size() >= 6 && std::all_of(frame.begin(), frame.begin() + 6, [](std::uint8_t b) { return b == 0xFF; });
  }

  // A frame from the wire into the next posted receive WQE (word 0 its
  // buffer's length, words 2-3 its address).
  void Receive(std::uint32_t f, const WireFrame& frame) {
    Function& fn = functions[f];
    if (frame.crc_error) return Count(f, kRxCrcErrors, 1, false);
    if (frame.bytes.size() > kReceiveBufferBytes) return Count(f, kRxOversize, 1, false);
    if (!fn.receive.placed() || fn.receives_posted == 0) return Count(f, kRxNoBuffer, 1, false);
    const std::optional<WorkEntry> wqe = fn.receive.Take();
    if (!wqe) return Count(f, kRxNoBuffer, 1, false);
    --fn.receives_posted;
    const std::uint32_t room = Word(wqe->bytes, 0);
    const std::uint64_t buffer = Qword(wqe->bytes, 2);
    if (frame.bytes.size() > room || !memory.Write(buffer, frame.bytes.data(), frame.bytes.size())) {
      Count(f, kRxOversize, 1, false);
      return NicComplete(f, wqe->slot, 1u << 16 | std::min<std::uint32_t>(room, 0xFFFF));
    }
    const auto length = static_cast<std::uint32_t>(frame.bytes.size());
    Count(f, kRxOctets, length, true);
    if (Broadcast(frame.bytes)) {
      Count(f, kRxBroadcast, 1, false);
    } else if (!frame.bytes.empty() && (frame.bytes[0] & 1) != 0) {
      Count(f, kRxMulticast, 1, false);
    } else {
      Count(f, kRxUnicast, 1, true);
    }
    if (length < 60) Count(f, kRxShort, 1, false);
    NicComplete(f, wqe->slot, length & 0xFFFF);
  }

  // A statistics count of port f; a wide one carries into the register after it.
  void Count(std::uint32_t f, std::uint32_t reg, std::uint64_t add, bool wide) {
    const std::uint32_t at = PortBlock(f) + reg;
    const std::uint64_t low = board.indirect.Value(at) + add;
    board.indirect.Set(at, low & 0xFFFFFFFF);
    if (wide) board.indirect.Set(at + 4, (board.indirect.Value(at + 4) + (low >> 32)) & 0xFFFFFFFF);
  }

  // 0x40: a doorbell of the control QP (id f, send bit), or of the NIC QP's send or receive queue.
  void WqeDoorbell(std::uint32_t value) {
    const std::uint32_t id = value & 0x3FFFF;
    const std::uint32_t count = value >> 24;
    const bool send = (value & kSendQueue) != 0;
    for (std::uint32_t f = 0; f < 2; ++f) {
      Function& fn = functions[f];
      // A doorbell of a queue that is not there, or of a whole ring or more, is ignored.
      if (id == f && send) {
        if (count >= kWorkEntries || !fn.control_qp.placed()) continue;
        fn.control_producer = (fn.control_producer + count) % kWorkEntries;
        fn.control_qp.Ring(fn.control_producer);
      } else if (id == NicId(f) && send) {
        if (count >= kWorkEntries || !fn.send.placed()) continue;
        fn.send_producer = (fn.send_producer + count) % kWorkEntries;
        fn.send.Ring(fn.send_producer);
      } else if (id == NicId(f) && fn.receive.placed()) {
        fn.receives_posted = std::min(fn.receives_posted + count, kWorkEntries);
      }
    }
  }

  // 0x44: entries a CQ's owner gives back.
  void CqDoorbell(std::uint32_t value) {
    if ((value & kCqDoorbellSet) == 0) return;
    const std::uint32_t id = value & 0x7FFF;
    const std::uint32_t count = value >> 16 & 0x1FFF;
    for (std::uint32_t f = 0; f < 2; ++f) {
      if (id == f) functions[f].control_cq.GiveBack(count);
      if (id == NicId(f)) functions[f].nic_cq.GiveBack(count);
    }
  }

  Lan10oBoard& board;
  QueueMemory memory;
  std::array<Function, 2> functions;
};

Lan10oBoard::Lan10oBoard(Clock& clock, const Lan10oSetup& setup)
    : registers(clock, kRegisterBytes, kDirect),
      indirect(clock, kIndirectBytes, kIndirect),
      eeprom(setup.eeprom),
      eeprom_us(setup.eeprom_us),
      faults(setup.faults) {
  eeprom.resize(kEepromWords, 0xFFFF);
  engine_ = std::make_unique<Engine>(*this, clock);
  engine_->functions[1].port.plugged = false;
  mdio_ = std::make_unique<Lan10oMdio>(clock, indirect);
  mdio_->never_completes = setup.mdio_never_completes;
  for (std::uint32_t f = 0; f < 2; ++f) {
    engine_->functions[f].wire.loopback = [this, f] {
      return mdio_->InLoopback(f) ? WireLoopback::kPhy : WireLoopback::kNone;
    };
  }
  flash = std::make_unique<Lan10oFlash>(registers, setup.flash);

  // The EEPROM's word controller: a command runs at once, its busy bit
  // clears `eeprom_us` later (none: never).
  registers.OnWrite(kEepromCommand, [this](RegisterFile& file, std::uint32_t, std::uint64_t) {
    const auto command = static_cast<std::uint32_t>(file.Value(kEepromCommand));
    const std::uint32_t word = command & 0xFFFF;
    if ((command & kEepromRead) != 0) {
      file.Set(kEepromData, word < eeprom.size() ? eeprom[word] : 0xFFFF);
    } else if ((command & kEepromWrite) != 0 && word < eeprom.size()) {
      eeprom[word] = static_cast<std::uint16_t>(file.Value(kEepromData));
    }
    eeprom_at_ = file.clock().Now();
    if (eeprom_us == std::uint64_t{0}) file.ClearBits(kEepromCommand, kEepromRead | kEepromWrite);
  });
  registers.OnRead(kEepromCommand, [this](RegisterFile& file, std::uint32_t) {
    if (eeprom_us && file.clock().Now() >= eeprom_at_ + *eeprom_us * kMicrosecond) {
      file.ClearBits(kEepromCommand, kEepromRead | kEepromWrite);
    }
  });
  registers.OnWrite(kWqeDoorbell, [this](RegisterFile& file, std::uint32_t, std::uint64_t) {
    engine_->WqeDoorbell(static_cast<std::uint32_t>(file.Value(kWqeDoorbell)));
  });
  registers.OnWrite(kCqDoorbell, [this](RegisterFile& file, std::uint32_t, std::uint64_t) {
    engine_->CqDoorbell(static_cast<std::uint32_t>(file.Value(kCqDoorbell)));
  });
  // The two windows onto the indirect registers; a number past them reads 0.
  for (std::uint32_t w = 0; w < 2; ++w) {
    const std::uint32_t address = kWindowAddress + 8 * w, data = kWindowData + 8 * w;
    registers.OnRead(data, [this, address, data](RegisterFile& file, std::uint32_t) {
      const auto reg = static_cast<std::uint32_t>(file.Value(address));
      file.Set(data, reg % 4 == 0 && reg < kIndirectBytes ? indirect.Read(reg, 4) : 0);
    });
    registers.OnWrite(data, [this, address, data](RegisterFile& file, std::uint32_t, std::uint64_t) {
      const auto reg = static_cast<std::uint32_t>(file.Value(address));
      if (reg % 4 == 0 && reg < kIndirectBytes) indirect.Write(reg, file.Value(data), 4);
    });
  }

  for (std::uint32_t f = 0; f < 2; ++f) {
    const std::uint32_t block = PortBlock(f);
    indirect.OnWrite(ContextLow(f),
                     [this, f](RegisterFile&, std::uint32_t, std::uint64_t) { engine_->PlaceControlQp(f); });
    indirect.OnRead(block + kPortStatus, [this, f, block](RegisterFile& file, std::uint32_t) {
      file.Set(block + kPortStatus, LinkUp(f) ? kLinkUpStatus : 0);
    });
    indirect.OnRead(block + kPortLink, [this, f, block](RegisterFile& file, std::uint32_t) {
      file.Set(block + kPortLink, LinkUp(f) ? kLinkUpLanes : 0);
    });
    // A port reset ends every queue of the function.
    indirect.OnWrite(block + kPortReset, [this, f, block](RegisterFile& file, std::uint32_t, std::uint64_t) {
      if ((file.Value(block + kPortReset) & 1) != 0) engine_->Drop(f);
    });
  }
}

Lan10oBoard::~Lan10oBoard() = default;

void Lan10oBoard::Reset() {
  for (std::uint32_t f = 0; f < 2; ++f) engine_->Drop(f);
  registers.Reset();
  indirect.Reset();
  flash->Reset();
}

void Lan10oBoard::SetLogging(bool on) {
  registers.log.logging = on;
  indirect.log.logging = on;
  mdio_->SetLogging(on);
  flash->part().log.logging = on;
  for (auto& fn : engine_->functions) fn.wire.sent.logging = on;
}

void Lan10oBoard::SetMemory(PhysicalMemory* memory) { engine_->memory.memory = memory; }

void Lan10oBoard::SetPort(std::uint32_t f, const Lan10oPort& port) {
  if (engine_->functions[f & 1].port.phy == port.phy &&
      mdio_->HasPhy(f) == (port.phy.kind != Lan10oPhySetup::Kind::kNone)) {
    mdio_->SetPlugged(f, port.plugged);
  } else {
    mdio_->SetPhy(f, port.phy, port.plugged);
  }
  engine_->functions[f & 1].port = port;
  engine_->functions[f & 1].wire.peer = port.wire;
}

Wire& Lan10oBoard::wire(std::uint32_t f) { return engine_->functions[f & 1].wire; }

bool Lan10oBoard::LinkUp(std::uint32_t f) const {
  f &= 1;
  if ((indirect.Value(PortBlock(f) + kPortReset) & 1) != 0) return false;
  // A port with a PHY links as its PHY does (a PHY loopback included).
  return mdio_->HasPhy(f) ? mdio_->LinkUp(f) : engine_->functions[f].port.plugged;
}

std::array<std::uint8_t, 6> Lan10oBoard::StationAddress() const {
  const auto low = static_cast<std::uint32_t>(indirect.Value(kStationLow));
  const auto high = static_cast<std::uint32_t>(indirect.Value(kStationHigh));
  return {static_cast<std::uint8_t>(high >> 8), static_cast<std::uint8_t>(high),
          static_cast<std::uint8_t>(low >> 24), static_cast<std::uint8_t>(low >> 16),
          static_cast<std::uint8_t>(low >> 8),  static_cast<std::uint8_t>(low)};
}

Lan10oQueueState Lan10oBoard::Queues(std::uint32_t f) const {
  const Engine::Function& fn = engine_->functions[f & 1];
  return {.control_qp = fn.control_qp.placed(),
          .control_cq = fn.control_cq.placed(),
          .event_queue = fn.event_queue.placed(),
          .nic_cq = fn.nic_cq.placed(),
          .nic_qp = fn.send.placed(),
          .control_cq_tag = fn.control_cq_tag,
          .nic_cq_tag = fn.nic_cq_tag,
          .control_cq_credits = fn.control_cq.credits(),
          .nic_cq_credits = fn.nic_cq.credits(),
          .receives_posted = fn.receives_posted};
}

void Lan10oBoard::SetControlDelay(std::uint64_t us) {
  for (auto& fn : engine_->functions) fn.control_qp.delay_ns = us * kMicrosecond;
}

std::uint64_t Lan10oBoard::frames_sent(std::uint32_t f) const { return engine_->functions[f & 1].wire.frames_sent; }

// ---- the function ------------------------------------------------------------

Lan10o::Lan10o(Clock& clock, std::uint16_t device_id, const Lan10oSetup& setup)
    : device_id_(device_id),
      functions_(setup.functions),
      port_(setup.port),
      board_(std::make_shared<Lan10oBoard>(clock, setup)) {}

Lan10o::~Lan10o() = default;

void Lan10o::Attach(PciFunction& function, std::uint8_t revision) {
  function_ = &function;
  board_->SetMemory(function.bus_memory);
  board_->SetPort(this->function(), port_);
  function.Set(0x08, 0x02000000u | revision, 4);  // network controller
  function.Set(0x2C, kVendor, 2);
  function.Set(0x2E, kSubsystem, 2);
  function.Set(kPciInterruptPin, 1, 1);
  if (functions_ > 1) function.Set(kPciHeaderType, kPciMultiFunction, 1);
  // Either function's window is the board's one set of registers.
  DeviceAccess window;
  window.read = [this](std::uint64_t offset, int width) { return board_->registers.Read(offset, width); };
  window.write = [this](std::uint64_t offset, std::uint64_t value, int width) {
    board_->registers.Write(offset, value, width);
  };
  function.DeclareBar(0, BarKind::kMemory32, kRegisterBytes, false, std::move(window));
}

void Lan10o::Placed(Machine& machine) {
  if (function() == 0) return;
  Lan10o* first = machine.adapter<Lan10o>(location & ~7u);
  if (first == nullptr || first == this) return;
  board_ = first->board_;
  board_->SetPort(function(), port_);
  function_->Set(kPciHeaderType, kPciMultiFunction, 1);
  if (first->function_ != nullptr) first->function_->Set(kPciHeaderType, kPciMultiFunction, 1);
}

void Lan10o::Reset() { board_->Reset(); }

void Lan10o::SetLogging(bool on) { board_->SetLogging(on); }

const RegisterLog& Lan10o::log() const { return board_->registers.log; }

RegisterFile& Lan10o::registers() { return board_->registers; }
RegisterFile& Lan10o::indirect() { return board_->indirect; }
std::vector<std::uint16_t>& Lan10o::eeprom() { return board_->eeprom; }
Lan10oFaults& Lan10o::faults() { return board_->faults; }
Wire& Lan10o::wire() { return board_->wire(function()); }

std::uint32_t Lan10o::ReadIndirect(std::uint32_t reg, std::uint32_t window) {
  board_->registers.Write(kWindowAddress + 8 * window, reg, 4);
  return static_cast<std::uint32_t>(board_->registers.Read(kWindowData + 8 * window, 4));
}

void Lan10o::WriteIndirect(std::uint32_t reg, std::uint32_t value, std::uint32_t window) {
  board_->registers.Write(kWindowAddress + 8 * window, reg, 4);
  board_->registers.Write(kWindowData + 8 * window, value, 4);
}

}  // namespace sim
