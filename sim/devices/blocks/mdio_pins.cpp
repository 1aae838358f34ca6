#include "sim/devices/blocks/mdio_pins.h"

namespace sim {
namespace {

constexpr std::uint32_t kPreambleOnes = 32;
constexpr std::uint32_t kHeaderBits = 13;  // after the start's first bit: its second, opcode, address, register
constexpr std::uint32_t kWriteBits = 18;   // turnaround and data
constexpr std::uint32_t kReadEdges = 18;   // turnaround, 16 data bits, the edge that lets go
constexpr std::uint32_t kOpRead = 2;
constexpr std::uint32_t kOpWrite = 1;
constexpr std::uint32_t kTurnaround = 2;  // 10

}  // namespace

void MdioPins::Drive(bool clock, std::optional<bool> data) {
  const bool rise = clock && !clock_;
  clock_ = clock;
  // The line's level at the edge: the station's bit, else the PHY's or the pull-up.
  if (rise) Rise(data.value_or(Data()));
}

void MdioPins::Reset() {
  state_ = State::kPreamble;
  count_ = bits_ = 0;
  answer_.reset();
  phy_data_.reset();
}

void MdioPins::Rise(bool bit) {
  switch (state_) {
    case State::kPreamble:
      if (bit) {
        if (count_ < kPreambleOnes) ++count_;
      } else if (count_ == kPreambleOnes) {
        state_ = State::kHeader;  // the start's first bit
        count_ = bits_ = 0;
      } else {
        count_ = 0;
      }
      return;
    case State::kHeader: {
      bits_ = bits_ << 1 | (bit ? 1 : 0);
      if (++count_ < kHeaderBits) return;
      const bool started = ((bits_ >> 12) & 0x1) != 0;
      const std::uint32_t op = (bits_ >> 10) & 0x3;
      address_ = static_cast<std::uint8_t>((bits_ >> 5) & 0x1F);
      reg_ = static_cast<std::uint8_t>(bits_ & 0x1F);
      count_ = bits_ = 0;
      if (started && op == kOpWrite) {
        state_ = State::kWrite;
      } else if (started && op == kOpRead) {
        state_ = State::kRead;
        answer_ = bus_.Read(address_, reg_);
        frames.push_back({.write = false,
                          .address = address_,
                          .reg = reg_,
                          .data = answer_.value_or(0xFFFF),
                          .answered = answer_.has_value()});
      } else {
        ++bad_frames;
        state_ = State::kPreamble;
      }
      return;
    }
    case State::kWrite: {
      bits_ = bits_ << 1 | (bit ? 1 : 0);
      if (++count_ < kWriteBits) return;
      const auto data = static_cast<std::uint16_t>(bits_ & 0xFFFF);
      if (((bits_ >> 16) & 0x3) != kTurnaround) {
        ++bad_frames;
      } else {
        const bool answered = bus_.Write(address_, reg_, data);
        frames.push_back({.write = true, .address = address_, .reg = reg_, .data = data, .answered = answered});
      }
      state_ = State::kPreamble;
      count_ = bits_ = 0;
      return;
    }
    case State::kRead:
      ++count_;
      if (count_ == kReadEdges) {
        Reset();
        return;
      }
      if (!answer_) return;
      // The turnaround's second half is a 0, then the data from bit 15 down.
      phy_data_ = count_ == 1 ? false : ((*answer_ >> (kReadEdges - 1 - count_)) & 1) != 0;
      return;
  }
}

}  // namespace sim
