#include "sim/devices/blocks/i2c/i2c_bit_bang.h"

namespace sim {

namespace {
// A bit the register has, and it is set.
bool Has(std::uint32_t value, std::uint32_t bit) { return bit != 0 && (value & bit) != 0; }
// A bit the register lacks counts as set.
bool HasOrLacks(std::uint32_t value, std::uint32_t bit) { return bit == 0 || (value & bit) != 0; }
}  // namespace

bool I2cBitBang::MasterClock() const {
  if (!HasOrLacks(value_, bits_.enable)) return true;
  if (Has(value_, bits_.clock_release)) return clock_latch_;
  return (value_ & bits_.clock_out) != 0;
}

bool I2cBitBang::MasterData() const {
  if (!HasOrLacks(value_, bits_.enable) || Has(value_, bits_.data_release)) return true;
  return (value_ & bits_.data_out) != 0;
}

bool I2cBitBang::Stretching() const { return time_ != nullptr && time_->Now() < stretch_until_; }

bool I2cBitBang::clock() const { return MasterClock() && !faults.clock_held_low && !Stretching(); }

bool I2cBitBang::data() const {
  if (faults.data_stuck) return *faults.data_stuck;
  return MasterData() && device_data_;
}

std::uint32_t I2cBitBang::Read(std::uint32_t value) const {
  value &= ~(bits_.data_in | bits_.clock_in);
  if (data()) value |= bits_.data_in;
  if (clock()) value |= bits_.clock_in;
  return value;
}

void I2cBitBang::Wire(RegisterFile& file) {
  file.OnWrite(bits_.offset, [this](RegisterFile& f, std::uint32_t offset, std::uint64_t) {
    Written(static_cast<std::uint32_t>(f.Value(offset)));
  });
  file.OnRead(bits_.offset, [this](RegisterFile& f, std::uint32_t offset) {
    f.Set(offset, Read(static_cast<std::uint32_t>(f.Value(offset))));
  });
}

std::uint32_t I2cBitBang::released() const {
  return bits_.enable != 0 ? 0 : bits_.clock_out | bits_.data_out | bits_.clock_release | bits_.data_release;
}

void I2cBitBang::Reset() {
  value_ = released();
  clock_latch_ = clock_ = data_ = device_data_ = true;
  state_ = State::kIdle;
  bit_ = 0;
  stretch_until_ = 0;
}

// The clock line rose on its own since the last write (a stretch ended, a
// fault went): the edge came before this write.
void I2cBitBang::StretchEnded() {
  if (clock_ || !clock()) return;
  clock_ = true;
  Rise(data_);
  data_ = data();
}

// The data line settles before the clock when one write moves both.
void I2cBitBang::Written(std::uint32_t value) {
  // A line a fault holds never moved.
  if (faults.data_stuck) data_ = *faults.data_stuck;
  if (faults.clock_held_low) clock_ = false;
  StretchEnded();
  value_ = value;
  if (!HasOrLacks(value_, bits_.enable)) {
    clock_latch_ = true;
  } else if (!Has(value_, bits_.clock_release)) {
    clock_latch_ = (value_ & bits_.clock_out) != 0;
  }
  const bool data_now = data();
  if (data_now != data_ && clock_) {
    if (data_now) {
      ++stops;
      state_ = State::kIdle;
      device_data_ = true;
    } else {
      Start();
    }
  }
  data_ = data();
  const bool clock_now = clock();
  if (clock_now != clock_) {
    clock_ = clock_now;
    if (clock_now) {
      Rise(data_);
    } else {
      Fall();
    }
    data_ = data();
  }
}

void I2cBitBang::Start() {
  ++starts;
  state_ = State::kAddress;
  bit_ = 0;
  shift_ = 0;
  device_data_ = true;
}

void I2cBitBang::Rise(bool data) {
  switch (state_) {
    case State::kIdle:
    case State::kIgnore:
      return;
    case State::kReadData:
      ++bit_;
      if (bit_ == 9) acknowledged_ = !data;  // the master's acknowledge
      return;
    default:
      if (bit_ < 8) shift_ = static_cast<std::uint8_t>(shift_ << 1 | (data ? 1 : 0));
      ++bit_;
      return;
  }
}

void I2cBitBang::Fall() {
  // The device holds the clock past an acknowledged byte's ninth clock.
  if (bit_ >= 9 && acknowledged_ && state_ != State::kIdle && state_ != State::kIgnore && time_ != nullptr &&
      faults.clock_stretch_us != 0) {
    stretch_until_ = time_->Now() + faults.clock_stretch_us * kMicrosecond;
  }
  switch (state_) {
    case State::kIdle:
    case State::kIgnore:
      return;
    case State::kReadData:
      if (bit_ < 8) {
        device_data_ = ((shift_ >> (7 - bit_)) & 1) != 0;
      } else if (bit_ == 8) {
        device_data_ = true;
      } else if (acknowledged_) {
        ++offset_;
        LoadReadByte();
      } else {
        state_ = State::kIgnore;
      }
      return;
    default:
      if (bit_ == 8) {
        ByteReceived();
        device_data_ = !acknowledged_;
      } else if (bit_ >= 9) {
        device_data_ = true;
        bit_ = 0;
        shift_ = 0;
        if (!acknowledged_) {
          state_ = State::kIgnore;
        } else if (state_ == State::kAddress) {
          state_ = reading_ ? State::kReadData : State::kOffset;
          if (reading_) LoadReadByte();
        } else {
          state_ = State::kWriteData;
        }
      }
      return;
  }
}

void I2cBitBang::ByteReceived() {
  acknowledged_ = !faults.no_acknowledge;
  switch (state_) {
    case State::kAddress:
      address_ = static_cast<std::uint8_t>(shift_ >> 1);
      reading_ = (shift_ & 1) != 0;
      acknowledged_ = acknowledged_ && bus_.Answers(address_);
      if (!acknowledged_) ++unanswered;
      return;
    case State::kOffset:
      offset_ = shift_;
      return;
    default:
      if (!acknowledged_) return;
      bus_.WriteByte(address_, offset_, shift_);
      transfers.push_back({.write = true, .address = address_, .offset = offset_, .data = shift_});
      ++offset_;
      return;
  }
}

// The next byte goes out, its first bit on the line at once.
void I2cBitBang::LoadReadByte() {
  const std::optional<I2cBytes> bytes = bus_.Read(address_, offset_);
  shift_ = bytes ? bytes->first : 0xFF;
  transfers.push_back({.write = false, .address = address_, .offset = offset_, .data = shift_});
  bit_ = 0;
  device_data_ = (shift_ & 0x80) != 0;
}

}  // namespace sim
