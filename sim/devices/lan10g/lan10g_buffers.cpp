// The 10-gigabit controller's diagnostic windows on its on-chip memories
// (the packet buffer and the secondary buffer, lan10g.h), and the
// interrupt throttles, which the model keeps as written.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "sim/devices/lan10g/lan10g_internal.h"

namespace sim {

using namespace lan10g;

namespace {

constexpr std::uint32_t kReadLine = 0x40000000;
constexpr std::uint32_t kWriteLine = 0x80000000;
constexpr std::uint32_t kLineAddress = 0x7FFF0;

constexpr std::uint32_t kReceiveLines = 0x3600;
constexpr std::uint32_t kReceiveLineData = 0x3610;
constexpr std::uint32_t kTransmitLines = 0xC600;
constexpr std::uint32_t kTransmitLineData = 0xC610;

// Dorran's secondary buffer: the line in bits 11-22 (receive) or 11-21
// (transmit), bit 23 busy while it is fetched.
constexpr std::uint32_t kDorranReceiveSecondary = 0x2F08;
constexpr std::uint32_t kDorranReceiveSecondaryData = 0x2F10;
constexpr std::uint32_t kDorranTransmitSecondary = 0x7F08;
constexpr std::uint32_t kDorranTransmitSecondaryData = 0x7F10;
constexpr std::uint32_t kSecondaryBusy = 0x800000;
constexpr std::uint32_t kSecondaryLineShift = 11;

// The later generations': the internal-buffer window (line in bits 0-8,
// from bit 9 the word and the buffer type << 4; type 1 is the receive part
// of the secondary buffer, four dwords a line) and the transmit part's
// window (the line in bits 0-30, bit 31 ready).
constexpr std::uint32_t kInternalBuffer = 0x2F30;
constexpr std::uint32_t kInternalBufferData = 0x2F34;
constexpr std::uint32_t kTransmitSecondary = 0x82CC;
constexpr std::uint32_t kTransmitSecondaryData = 0x82B0;
constexpr std::uint32_t kSecondaryReady = 0x80000000;

// The interrupt throttles: vectors 0-23 at 0x820, 24-127 at 0x122A0 + 4 v.
constexpr std::uint32_t kThrottleLow = 0x820;
constexpr std::uint32_t kThrottleHigh = 0x122A0;
constexpr std::uint32_t kThrottleLowVectors = 24;
constexpr std::uint32_t kThrottleVectors = 128;


bool IsDorran(Lan10gPersonality personality) { return personality == Lan10gPersonality::kDorran; }
std::uint32_t ReceiveLineDwords(Lan10gPersonality personality) { return IsDorran(personality) ? 4 : 8; }

}  // namespace

void AddLan10gBufferRows(std::vector<Register>& rows, Lan10gPersonality personality) {
  AddPlainRow(rows, "RXFIFO_CTL", kReceiveLines);
  AddPlainRows(rows, "RXFIFO_DATA", kReceiveLineData, ReceiveLineDwords(personality));
  AddPlainRow(rows, "TXFIFO_CTL", kTransmitLines);
  AddPlainRows(rows, "TXFIFO_DATA", kTransmitLineData, 4);
  if (IsDorran(personality)) {
    AddPlainRow(rows, "RDESC_CTL", kDorranReceiveSecondary);
    AddPlainRows(rows, "RDESC_DATA", kDorranReceiveSecondaryData, 4);
    AddPlainRow(rows, "TDESC_CTL", kDorranTransmitSecondary);
    AddPlainRows(rows, "TDESC_DATA", kDorranTransmitSecondaryData, 4);
  } else {
    AddPlainRow(rows, "IBUF_CTL", kInternalBuffer);
    AddPlainRow(rows, "IBUF_DATA", kInternalBufferData);
    rows.push_back({.name = "TDESC_CTL", .offset = kTransmitSecondary, .width = 4, .read_only = kSecondaryReady});
    AddPlainRows(rows, "TDESC_DATA", kTransmitSecondaryData, 4);
  }
  AddPlainRows(rows, "EITR", kThrottleLow, kThrottleLowVectors);
  AddPlainRows(rows, "EITR", kThrottleHigh + 4 * kThrottleLowVectors, kThrottleVectors - kThrottleLowVectors);
}

void Lan10g::AddBuffers() {
  auto& windows = state_->buffer_windows;
  const bool dorran = IsDorran(personality);
  const bool velnik = personality == Lan10gPersonality::kVelnik;
  const std::uint32_t receive_line_bytes = 4 * ReceiveLineDwords(personality);
  windows.push_back(std::make_unique<LineWindow>(
      registers,
      LineWindowLayout{.control = kReceiveLines,
                       .data = kReceiveLineData,
                       .dwords = ReceiveLineDwords(personality),
                       .read = kReadLine,
                       .write = kWriteLine},
      packet_buffer, [receive_line_bytes](std::uint32_t control) -> std::optional<std::uint64_t> {
        return control & kLineAddress & ~(receive_line_bytes - 1);
      }));
  // Velnik's transmit side takes the line's address doubled.
  windows.push_back(std::make_unique<LineWindow>(
      registers,
      LineWindowLayout{
          .control = kTransmitLines, .data = kTransmitLineData, .dwords = 4, .read = kReadLine, .write = kWriteLine},
      packet_buffer, [velnik](std::uint32_t control) -> std::optional<std::uint64_t> {
        const std::uint32_t address = velnik ? (control & (kLineAddress << 1)) >> 1 : control & kLineAddress;
        return kTransmitPart | address;
      }));
  const std::optional<std::uint32_t>* reads = &buffer_window_reads;
  if (dorran) {
    const auto line_of = [](std::uint32_t control, std::uint32_t mask) -> std::uint64_t {
      return std::uint64_t{(control >> kSecondaryLineShift) & mask} * 16;
    };
    windows.push_back(std::make_unique<LineWindow>(
        registers,
        LineWindowLayout{.control = kDorranReceiveSecondary,
                         .data = kDorranReceiveSecondaryData,
                         .read = kSecondaryBusy,
                         .busy = kSecondaryBusy},
        secondary_buffer, [line_of](std::uint32_t control) { return line_of(control, 0xFFF); }, reads));
    windows.push_back(std::make_unique<LineWindow>(
        registers,
        LineWindowLayout{.control = kDorranTransmitSecondary,
                         .data = kDorranTransmitSecondaryData,
                         .read = kSecondaryBusy,
                         .busy = kSecondaryBusy},
        secondary_buffer,
        [line_of](std::uint32_t control) { return kTransmitPart | line_of(control, 0x7FF); }, reads));
    return;
  }
  windows.push_back(std::make_unique<LineWindow>(
      registers, LineWindowLayout{.control = kInternalBuffer, .data = kInternalBufferData, .dwords = 1},
      secondary_buffer, [](std::uint32_t control) -> std::optional<std::uint64_t> {
        const std::uint32_t line = control & 0x1FF;
        const std::uint32_t field = control >> 9;
        if ((field >> 4) != 1 || (field & 0xF) >= 4) return std::nullopt;  // only type 1's four words a line
        return (std::uint64_t{line} * 4 + (field & 0xF)) * 4;
      }));
  windows.push_back(std::make_unique<LineWindow>(
      registers,
      LineWindowLayout{.control = kTransmitSecondary, .data = kTransmitSecondaryData, .ready = kSecondaryReady},
      secondary_buffer,
      [](std::uint32_t control) { return kTransmitPart | (std::uint64_t{control & ~kSecondaryReady} * 16); },
      reads));
}

}  // namespace sim
