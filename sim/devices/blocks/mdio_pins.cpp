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
      const bool clause22 = ((bits_ >> 12) & 0x1) != 0;  // start 01, else 00
      const std::uint32_t op = (bits_ >> 10) & 0x3;
      const auto address = static_cast<std::uint8_t>((bits_ >> 5) & 0x1F);
      const auto field = static_cast<std::uint8_t>(bits_ & 0x1F);
      count_ = bits_ = 0;
      if (clause22) {
        frame_ = {.write = op == kOpWrite, .address = address, .reg = field};
        if (op != kOpWrite && op != kOpRead) {
          ++bad_frames;
          state_ = State::kPreamble;
          return;
        }
      } else {
        const auto op45 = static_cast<Mdio45Op>(op);
        frame_ = {.write = op45 == Mdio45Op::kAddress || op45 == Mdio45Op::kWrite,
                  .address = address,
                  .clause45 = true,
                  .op = op45,
                  .device = field};
      }
      if (frame_.write) {
        state_ = State::kWrite;
        return;
      }
      state_ = State::kRead;
      bus_.Carry(frame_);
      answer_ = frame_.answered ? std::optional<std::uint16_t>(frame_.data) : std::nullopt;
      frames.push_back(frame_);
      return;
    }
    case State::kWrite: {
      bits_ = bits_ << 1 | (bit ? 1 : 0);
      if (++count_ < kWriteBits) return;
      if (((bits_ >> 16) & 0x3) != kTurnaround) {
        ++bad_frames;
      } else {
        frame_.data = static_cast<std::uint16_t>(bits_ & 0xFFFF);
        bus_.Carry(frame_);
        frames.push_back(frame_);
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
