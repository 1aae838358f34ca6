#include "sim/devices/otp/otp_controller.h"

#include <utility>

namespace sim {
namespace {

constexpr std::uint64_t kReady = 0x1;
constexpr std::uint64_t kBusy = 0x4;
constexpr std::uint64_t kLockBit = 0x1;

}  // namespace

OtpController::OtpController(RegisterFile& file, const OtpLayout& layout, ReadUnit read, ProgramUnit program)
    : locks(layout.lock_units == 0 ? 0 : layout.units / layout.lock_units, false),
      layout_(layout),
      read_(std::move(read)),
      program_(std::move(program)) {
  for (std::uint32_t i = 0; i < layout_.units; ++i) {
    file.OnRead(layout_.data + 4 * i, [this, i](RegisterFile& f, std::uint32_t offset) { f.Set(offset, read_(i)); });
    file.OnWrite(layout_.data + 4 * i, [this, i](RegisterFile&, std::uint32_t, std::uint64_t written) {
      DataWritten(i, static_cast<std::uint32_t>(written));
    });
  }
  for (std::uint32_t i = 0; i < lock_count(); ++i) {
    file.OnRead(layout_.locks + 4 * i, [this, i](RegisterFile& f, std::uint32_t offset) {
      f.Set(offset, locks[i] ? kLockBit : 0);
    });
    file.OnWrite(layout_.locks + 4 * i, [this, i](RegisterFile&, std::uint32_t, std::uint64_t written) {
      LockWritten(i, static_cast<std::uint32_t>(written));
    });
  }
  file.OnWrite(layout_.control, [this](RegisterFile&, std::uint32_t, std::uint64_t written) {
    unlocked_ = written == layout_.unlock;
  });
  file.OnRead(layout_.control, [this](RegisterFile& f, std::uint32_t offset) {
    bool busy = faults.never_ready || busy_left_ != 0;
    if (busy_left_ != 0) --busy_left_;
    f.Set(offset, busy ? kBusy : kReady);
  });
  file.OnRead(layout_.protection, [this](RegisterFile& f, std::uint32_t offset) {
    f.Set(offset, protection ? 1 : 0);
  });
}

bool OtpController::StartProgramming() {
  if (!unlocked_) {
    ++refused;
    return false;
  }
  ++programmed;
  busy_left_ = busy_reads;
  return !faults.writes_lost;
}

void OtpController::DataWritten(std::uint32_t unit, std::uint32_t bits) {
  if (!StartProgramming()) return;
  const std::uint32_t block = layout_.lock_units == 0 ? 0 : unit / layout_.lock_units;
  if (block < locks.size() && locks[block]) return;
  program_(unit, bits);
}

void OtpController::LockWritten(std::uint32_t block, std::uint32_t bits) {
  if (!StartProgramming()) return;
  if ((bits & kLockBit) != 0) locks[block] = true;
}

}  // namespace sim
