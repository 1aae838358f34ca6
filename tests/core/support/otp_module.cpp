#include "support/otp_module.h"
#include "support/statuses.h"

namespace test {
namespace {

sim::Otp* gOtp = nullptr;
constexpr HWL_STATUS kFailed = status::kIoFailure;  // what a module answers for a failed access

HWL_STATUS Detect(HwlAdapter*) { return gOtp != nullptr && gOtp->available ? 0 : kFailed; }
HWL_STATUS IsAvailable(HwlAdapter*, bool* available) {
  *available = gOtp != nullptr && gOtp->available;
  return 0;
}
HWL_STATUS Read32(HwlAdapter*, std::uint32_t offset, std::uint32_t* value) {
  return gOtp->Read32(offset, value) ? 0 : kFailed;
}
HWL_STATUS Write32(HwlAdapter*, std::uint32_t offset, std::uint32_t value) {
  return gOtp->Write32(offset, value) ? 0 : kFailed;
}
HWL_STATUS GetLock(HwlAdapter*, std::uint32_t offset, std::uint8_t* bit) {
  return gOtp->ReadLock(offset, bit) ? 0 : kFailed;
}
HWL_STATUS SetLock(HwlAdapter*, std::uint32_t offset, std::uint8_t bit) {
  return gOtp->WriteLock(offset, bit) ? 0 : kFailed;
}

}  // namespace

void AttachOtp(HwlAdapter* adapter, sim::Otp& otp) {
  gOtp = &otp;
  adapter->AccessUnitSizeInBytes = 4;
  adapter->SizeInAccessUnits = static_cast<std::uint16_t>(otp.size() / 4);
  adapter->AccessUnitsPerLockBit = static_cast<std::uint8_t>(otp.lock_block() / 4);
  adapter->OneBitWriteTimeoutUs = 10;
  adapter->Operations.DetectOtp = Detect;
  adapter->Operations.IsOtpAvailable = IsAvailable;
  adapter->Operations.ReadOtp32 = Read32;
  adapter->Operations.WriteOtp32 = Write32;
  adapter->Operations.GetOtpLockBit = GetLock;
  adapter->Operations.SetOtpLockBit = SetLock;
}

void DetachOtp(HwlAdapter* adapter) {
  adapter->Operations.DetectOtp = nullptr;
  adapter->Operations.IsOtpAvailable = nullptr;
  adapter->Operations.ReadOtp32 = nullptr;
  adapter->Operations.WriteOtp32 = nullptr;
  adapter->Operations.GetOtpLockBit = nullptr;
  adapter->Operations.SetOtpLockBit = nullptr;
  gOtp = nullptr;
}

}  // namespace test
