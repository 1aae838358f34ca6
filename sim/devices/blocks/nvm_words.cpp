#include "sim/devices/blocks/nvm_words.h"

#include <utility>

namespace sim {

using namespace nvm_words;

NvmWordRegister::NvmWordRegister(RegisterFile& file, std::uint32_t offset, NvmWordTiming timing, ReadWord read,
                                 WriteWord write)
    : file_(&file), offset_(offset), timing_(timing), read_(std::move(read)), write_(std::move(write)) {}

NvmWordRegister NvmWordRegister::Reads(RegisterFile& file, std::uint32_t offset, NvmWordTiming timing,
                                       ReadWord read) {
  return NvmWordRegister(file, offset, timing, std::move(read), nullptr);
}

NvmWordRegister NvmWordRegister::Writes(RegisterFile& file, std::uint32_t offset, NvmWordTiming timing,
                                        WriteWord write) {
  return NvmWordRegister(file, offset, timing, nullptr, std::move(write));
}

void NvmWordRegister::Hook() {
  file_->OnWrite(offset_, [this](RegisterFile&, std::uint32_t, std::uint64_t written) { Written(written); });
  file_->OnRead(offset_, [this](RegisterFile&, std::uint32_t) { Read(); });
}

void NvmWordRegister::Written(std::uint64_t written) {
  if ((written & kStart) == 0) return;
  // A read's data goes with the done bit; a write's data is what was written.
  file_->ClearBits(offset_, read_ ? std::uint64_t{0xFFFF0000} | kDone : std::uint64_t{kDone});
  pending_ = true;
  reads_left_ = timing_.after_reads ? *timing_.after_reads : 0;
  due_ = file_->clock().Now() + (timing_.after_us ? *timing_.after_us : 0) * kMicrosecond;
}

void NvmWordRegister::Read() {
  if (!pending_ || (timing_.never && *timing_.never)) return;
  if (reads_left_ > 0) {
    --reads_left_;
    return;
  }
  if (file_->clock().Now() < due_) return;
  pending_ = false;
  const auto value = static_cast<std::uint32_t>(file_->Value(offset_));
  const std::uint32_t address = (value >> kAddressShift) & kAddressMask;
  if (read_) {
    file_->SetBits(offset_, std::uint64_t{read_(address)} << kDataShift | kDone);
    return;
  }
  write_(address, static_cast<std::uint16_t>(value >> kDataShift));
  file_->SetBits(offset_, kDone);
}

ShadowRam::ShadowRam(Clock& clock, const ShadowRamBits& bits, const std::uint64_t* update_us, const bool* never)
    : clock_(clock), bits_(bits), update_us_(update_us), never_(never) {}

ShadowRam::~ShadowRam() {
  if (event_) clock_.Cancel(*event_);
}

void ShadowRam::Fit(std::vector<std::uint16_t> words_of_flash) {
  flash = std::move(words_of_flash);
  words = flash;
}

void ShadowRam::Written(std::uint64_t written) {
  if ((written & bits_.start) != 0 && !updating_ && fitted()) Start();
}

void ShadowRam::Start(bool held) {
  updating_ = true;
  if (held || (never_ && *never_)) return;
  const std::uint64_t us = update_us_ ? *update_us_ : 0;
  event_ = clock_.At(clock_.Now() + us * kMicrosecond, [this] {
    event_.reset();
    Finish();
  });
}

void ShadowRam::Finish() {
  if (event_) clock_.Cancel(*event_);
  event_.reset();
  updating_ = false;
  flash = words;
  ++copies;
  if (copied) copied();
}

void ShadowRam::Cancel() {
  if (event_) clock_.Cancel(*event_);
  event_.reset();
  updating_ = false;
}

std::uint32_t ShadowRam::Bits() const {
  std::uint32_t bits = updating_ ? bits_.busy : bits_.done;
  if (copies > 0) bits |= bits_.copied;
  return bits;
}

}  // namespace sim
