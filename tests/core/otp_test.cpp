// The OTP through the public entry points, with the library's generic OTP
// operations over a one-time-programmable memory: what the caller writes
// sticks, nothing can be unwritten, the reserved tail stays blank, and the
// free space is what is left blank and unlocked.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "hwl_internal.h"
#include "sim/devices/otp/otp.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"
#include "support/otp_module.h"
#include "support/statuses.h"
#include "support/test_module.h"
#include "winnt_wdm/library/hwl_os.h"

namespace {

class OtpThroughTheApi : public ::testing::Test {
 protected:
  OtpThroughTheApi() {
    const HWL_DEVICE_LOCATION location = test::AddTestAdapter(machine_, 0x0006);
    module_.operations.GetOtpSize = _HwlGetOtpSize;
    module_.operations.ReadOtp = _HwlReadOtp;
    module_.operations.WriteOtp = _HwlWriteOtp;
    module_.operations.GetAvailableOtpSize = _HwlGetAvailableOtpSize;
    EXPECT_EQ(HwlInitializeAdapter(location, nullptr, &adapter_, 0), HWL_SUCCESS);
    test::AttachOtp(adapter_, otp_);
  }
  ~OtpThroughTheApi() override {
    test::DetachOtp(adapter_);
    EXPECT_EQ(HwlReleaseAdapter(adapter_), HWL_SUCCESS);
    HwlResetTraceState();
  }

  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
  test::HwlDriverConnection driver_{machine_, true};
  test::TestModule module_{0};
  sim::Otp otp_{256, 8};
  HwlAdapter* adapter_ = nullptr;
};

TEST_F(OtpThroughTheApi, WritesStickAndTheReservedTailStaysBlank) {
  std::vector<std::uint8_t> data(256, 0xA5);
  std::uint32_t length = 249;
  EXPECT_EQ(HwlWriteOtp(adapter_, data.data(), &length, nullptr, nullptr), status::kNotEnoughSpace);
  EXPECT_EQ(otp_.bytes(), std::vector<std::uint8_t>(256, 0)) << "a refused write programs nothing";

  length = 248;
  ASSERT_EQ(HwlWriteOtp(adapter_, data.data(), &length, nullptr, nullptr), HWL_SUCCESS);
  std::vector<std::uint8_t> expected(256, 0xA5);
  std::fill(expected.begin() + 248, expected.end(), 0);
  EXPECT_EQ(otp_.bytes(), expected);

  std::vector<std::uint8_t> read(256, 0xEE);
  std::uint32_t read_length = 256;
  ASSERT_EQ(HwlReadOtp(adapter_, read.data(), &read_length, nullptr, nullptr), HWL_SUCCESS);
  EXPECT_EQ(read, expected);
}

TEST_F(OtpThroughTheApi, APartialUnitKeepsWhatIsThereAndNothingIsUnwritten) {
  otp_.bytes()[5] = 0x30;  // programmed before
  std::vector<std::uint8_t> data = {1, 2, 3, 4, 5};
  std::uint32_t length = 5;
  ASSERT_EQ(HwlWriteOtp(adapter_, data.data(), &length, nullptr, nullptr), HWL_SUCCESS);
  EXPECT_EQ(std::vector<std::uint8_t>(otp_.bytes().begin(), otp_.bytes().begin() + 8),
            (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 0x30, 0, 0}));

  EXPECT_EQ(HwlWriteOtp32(adapter_, 0, 0x04030200), status::kOtpCannotBeUpdated);
  EXPECT_EQ(HwlWriteOtp32(adapter_, 0, 0x04030201), HWL_SUCCESS);
  EXPECT_EQ(HwlWriteOtp32(adapter_, 0, 0x0F030201), HWL_SUCCESS);
  std::uint32_t value = 0;
  ASSERT_EQ(HwlReadOtp32(adapter_, 0, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 0x0F030201u);

  ASSERT_EQ(HwlSetOtpLockBit(adapter_, 0, 1), HWL_SUCCESS);
  EXPECT_EQ(HwlSetOtpLockBit(adapter_, 0, 0), status::kOtpCannotBeUpdated);
  std::uint8_t bit = 0;
  ASSERT_EQ(HwlGetOtpLockBit(adapter_, 4, &bit), HWL_SUCCESS);
  EXPECT_EQ(bit, 1);
}

TEST_F(OtpThroughTheApi, TheFreeSpaceEndsSixteenBytesBeforeTheEnd) {
  std::fill(otp_.bytes().begin(), otp_.bytes().begin() + 40, 0x5A);
  std::uint32_t free_bytes = 0;
  ASSERT_EQ(HwlGetAvailableOtpSize(adapter_, &free_bytes), HWL_SUCCESS);
  EXPECT_EQ(free_bytes, 200u);
}

}  // namespace
