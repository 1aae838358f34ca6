// The integrated-NVM controllers' OTP: which adapters get its operations,
// its geometry, programming checked by reading back (and locked again on
// every road), lock bits, protection, and the shadow-RAM load of a written
// image.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "adapters/module0/gbe1_context.h"
#include "adapters/module0/gbe1_eeprom_otp.h"
#include "sim/devices/otp/otp_controller.h"
#include "support/gbe1_fixture.h"
#include "support/statuses.h"

namespace gbe1_test {
namespace {

using Gbe1Otp = Gbe1Test;

constexpr std::uint32_t kOpenWithOtp = GBE1_INIT_CLAIMED | GBE1_INIT_NVM;
constexpr std::uint32_t kData = 0x12120;
constexpr std::uint32_t kLocks = 0x12220;
constexpr std::uint32_t kControl = 0x12324;
constexpr std::uint32_t kShadowRamWrite = 0x12018;

std::vector<sim::RegisterAccess> Writes(const sim::RegisterLog& log, std::uint32_t offset) {
  std::vector<sim::RegisterAccess> writes;
  for (const sim::RegisterAccess& a : log) {
    if (a.write && a.offset == offset) writes.push_back(a);
  }
  return writes;
}

std::uint32_t Reads(const sim::RegisterLog& log, std::uint32_t offset) {
  return static_cast<std::uint32_t>(
      std::count_if(log.begin(), log.end(), [&](const sim::RegisterAccess& a) { return !a.write && a.offset == offset; }));
}

bool Traced(const std::vector<std::string>& trace, const std::string& text) {
  return std::any_of(trace.begin(), trace.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// The OTP operations need InitFlags bit 29 and an integrated-NVM code; the
// shadow-RAM load goes to the parts whose words live in it (68 only without
// a flash), whatever the flags.
TEST_F(Gbe1Otp, OperationsByCodeFlagsAndFlash) {
  const struct {
    std::uint32_t code;
    bool flash;
    std::uint32_t flags;
    bool otp;
    bool shadow_ram_load;
  } cases[] = {
      {65, false, kOpenWithOtp, false, false}, {67, false, kOpenWithOtp, false, true},
      {68, false, kOpenWithOtp, true, true},   {68, true, kOpenWithOtp, true, false},
      {69, false, kOpenWithOtp, true, true},   {69, false, GBE1_INIT_CLAIMED, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "code " << c.code << (c.flash ? " with flash" : ""));
    Fit(DeviceIdOfCode(c.code));
    if (c.flash) nic_->UseFlash(NvmImage());
    Open(c.flags);
    const HwlAdapterOperations& ops = adapter_->Operations;
    const bool stored[] = {ops.DetectOtp != nullptr,   ops.IsOtpAvailable != nullptr, ops.ReadOtp32 != nullptr,
                           ops.WriteOtp32 != nullptr,  ops.GetOtpLockBit != nullptr,  ops.SetOtpLockBit != nullptr,
                           ops.GetOtpProtectionStatus != nullptr, ops.GetOtpSize != nullptr,
                           ops.ReadOtp != nullptr,     ops.WriteOtp != nullptr,       ops.GetAvailableOtpSize != nullptr};
    for (const bool s : stored) EXPECT_EQ(s, c.otp);
    EXPECT_EQ(ops.UpdateOtpImage != nullptr, c.shadow_ram_load);
    if (c.otp) {
      EXPECT_EQ(ops.DetectOtp, &_HwlFennickInitializeOtp);
      EXPECT_EQ(ops.WriteOtp32, &_HwlFennickWriteOtp32);
      EXPECT_EQ(ops.WriteOtp, &_HwlWriteOtp);
    }
  }
}

// The open sets the geometry: 64 units of 4 bytes, a lock bit per 8 bytes,
// 10 us per bit.
TEST_F(Gbe1Otp, TheOpenSetsTheGeometry) {
  Fit(DeviceIdOfCode(69));
  HwlSetDebugMask(0x40000);
  Open(kOpenWithOtp);
  HwlOtpGeometry geometry{};
  ASSERT_EQ(HwlGetOtpInfoStructure(adapter_, &geometry), HWL_SUCCESS);
  EXPECT_EQ(geometry.AccessUnitSizeInBytes, 4);
  EXPECT_EQ(geometry.SizeInAccessUnits, 64);
  EXPECT_EQ(geometry.AccessUnitsPerLockBit, 2);
  EXPECT_EQ(geometry.OneBitWriteTimeoutUs, 10u);
  std::uint32_t size = 0;
  EXPECT_EQ(HwlGetOtpSize(adapter_, &size), HWL_SUCCESS);
  EXPECT_EQ(size, 256u);
  bool available = false;
  EXPECT_EQ(HwlIsOtpAvailable(adapter_, &available), HWL_SUCCESS);
  EXPECT_TRUE(available);
  EXPECT_TRUE(Traced(TakeTrace(), "_HwlFennickInitializeOtp:\n\tAccessUnitSizeInBytes\t\t= 00000004\n"
                                  "\tAccessUnitsPerLockBit\t\t=00000002\n\tSizeInAccessUnits\t\t= 00000040\n"
                                  "\tOneBitWriteTimeoutUs\t\t=0000000A\n"));
  HwlSetDebugMask(0);
}

// End to end: bytes and lock bits written through the generic API are in
// the OTP and read back; the OTP is locked again afterwards, and the image
// went on into the shadow RAM.
TEST_F(Gbe1Otp, WrittenBytesAndLockBitsReadBack) {
  Fit(DeviceIdOfCode(69), [](sim::Lan1g& nic) {
    auto& invm = nic.invm.emplace();
    invm.fill(0);
    invm[0] = 0x00000001;
  });
  Open(kOpenWithOtp);
  std::array<std::uint8_t, 16> data = {0x01, 0x00, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44,
                                       0xA0, 0xB0, 0xC0, 0xD0, 0x0F, 0x00, 0xF0, 0x00};
  std::array<std::uint8_t, 32> locks = {0, 1};  // the generic layer wants room for every lock bit
  std::uint32_t length = data.size();
  std::uint32_t lock_count = locks.size();
  nic_->registers.log.clear();
  ASSERT_EQ(HwlWriteOtp(adapter_, data.data(), &length, locks.data(), &lock_count), HWL_SUCCESS);
  EXPECT_EQ(length, 16u);
  const std::array<std::uint32_t, 4> expected = {0x00000001, 0x44332211, 0xD0C0B0A0, 0x00F0000F};
  for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ((*nic_->invm)[i], expected[i]) << "dword " << i;
  EXPECT_EQ(nic_->otp()->locks[0], false);
  EXPECT_EQ(nic_->otp()->locks[1], true);
  // Dword 0 already held its value: only the other three were programmed.
  EXPECT_EQ(Writes(nic_->registers.log, kData).size(), 0u);
  EXPECT_EQ(nic_->otp()->programmed, 4u);  // three dwords and one lock bit
  EXPECT_FALSE(nic_->otp()->unlocked());
  EXPECT_EQ(Writes(nic_->registers.log, kControl).back().value, 0u);
  // The shadow RAM: cleared word by word, then the 8 words of the image.
  const auto loads = Writes(nic_->registers.log, kShadowRamWrite);
  ASSERT_EQ(loads.size(), 0x800u + 8);
  EXPECT_EQ(loads[0x800 + 2].value, 2u << 2 | 0x2211u << 16 | 1);

  std::array<std::uint8_t, 256> back{};
  std::array<std::uint8_t, 32> back_locks{};
  length = back.size();
  lock_count = back_locks.size();
  ASSERT_EQ(HwlReadOtp(adapter_, back.data(), &length, back_locks.data(), &lock_count), HWL_SUCCESS);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
  EXPECT_EQ(lock_count, 32u);
  EXPECT_EQ(back_locks[0], 0);
  EXPECT_EQ(back_locks[1], 1);

  // A locked block takes no more writes, the generic layer refuses to clear bits.
  EXPECT_EQ(HwlWriteOtp32(adapter_, 4, 0x44332210), status::kOtpCannotBeUpdated);
  EXPECT_EQ(HwlWriteOtp32(adapter_, 12, 0xFFF0000F), status::kOtpAccessFailed);
  EXPECT_EQ((*nic_->invm)[3], 0x00F0000Fu);
  EXPECT_FALSE(nic_->otp()->unlocked());
}

// The free room: from the first blank unit past the programmed ones over
// the blank units that follow, short of the last 16 bytes; an allocation
// that fails is reported and leaves nothing behind.
TEST_F(Gbe1Otp, AvailableSizeAndAFailedAllocation) {
  Fit(DeviceIdOfCode(69), [](sim::Lan1g& nic) {
    auto& invm = nic.invm.emplace();
    invm.fill(0);
    for (std::uint32_t i = 0; i < 4; ++i) invm[i] = 0x100 + i;
  });
  Open(kOpenWithOtp);
  std::uint32_t size = 0;
  EXPECT_EQ(HwlGetAvailableOtpSize(adapter_, &size), HWL_SUCCESS);
  EXPECT_EQ(size, 256u - 16 - 16);
  nic_->otp()->locks[2] = true;  // bytes 16-23 locked: the room starts after them
  EXPECT_EQ(HwlGetAvailableOtpSize(adapter_, &size), HWL_SUCCESS);
  EXPECT_EQ(size, 256u - 24 - 16);

  machine_.allocations.fail_nth = 1;
  size = 7;
  EXPECT_EQ(HwlGetAvailableOtpSize(adapter_, &size), HWL_RESOURCE_ALLOCATION_FAILED);
  EXPECT_EQ(size, 7u);
  machine_.allocations.fail_nth = 0;
}

// A dword that already holds the value is not programmed again: the module
// unlocks, reads back, finds it and locks again.
TEST_F(Gbe1Otp, AProgrammedValueIsNotRewritten) {
  Fit(DeviceIdOfCode(68), [](sim::Lan1g& nic) {
    auto& invm = nic.invm.emplace();
    invm.fill(0);
    invm[5] = 0x12345678;
  });
  Open(kOpenWithOtp);
  nic_->registers.log.clear();
  EXPECT_EQ(_HwlFennickWriteOtp32(adapter_, 0x14, 0x12345678), HWL_SUCCESS);
  EXPECT_TRUE(Writes(nic_->registers.log, kData + 0x14).empty());
  const auto control = Writes(nic_->registers.log, kControl);
  ASSERT_EQ(control.size(), 2u);
  EXPECT_EQ(control[0].value, GBE1_OTP_UNLOCK);
  EXPECT_EQ(control[1].value, 0u);
  EXPECT_EQ(nic_->otp()->programmed, 0u);
}

// Programming that does not take, or an OTP that never gets ready, fails
// with "OTP access failed." after the tries the wait allows, and the OTP is
// locked again; the ready wait of a dword is 384 us (77 polls 5 us apart),
// a lock bit's first one as long.
TEST_F(Gbe1Otp, FailedProgrammingIsReportedAndLocksTheOtpAgain) {
  const struct {
    const char* name;
    bool lock_bit;
    bool lost;
    bool never_ready;
    bool locked_block;
    std::uint32_t writes;        // of the data or lock register
    std::uint32_t control_reads;
  } cases[] = {
      {"writes lost", false, true, false, false, 10, 30},
      {"locked block", false, false, false, true, 10, 30},
      {"never ready", false, false, true, false, 0, 77},
      {"lock bit lost", true, true, false, false, 10, 30},
      {"lock bit never ready", true, false, true, false, 0, 77},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fit(DeviceIdOfCode(69), [](sim::Lan1g& nic) { nic.invm.emplace().fill(0); });
    Open(kOpenWithOtp);
    sim::OtpController& otp = *nic_->otp();
    otp.faults.writes_lost = c.lost;
    otp.faults.never_ready = c.never_ready;
    otp.locks[1] = c.locked_block;
    nic_->registers.log.clear();
    HwlSetDebugMask(0x40000);
    (void)TakeTrace();
    const std::uint64_t start = machine_.clock.Now();
    const HWL_STATUS status =
        c.lock_bit ? _HwlFennickSetOtpLockBit(adapter_, 8, 1) : _HwlFennickWriteOtp32(adapter_, 8, 0x0000FF00);
    EXPECT_EQ(status, status::kOtpAccessFailed);
    const std::uint32_t target = c.lock_bit ? kLocks + 4 : kData + 8;
    EXPECT_EQ(Writes(nic_->registers.log, target).size(), c.writes);
    EXPECT_EQ(Reads(nic_->registers.log, kControl), c.control_reads);
    if (c.never_ready) {
      EXPECT_GE(machine_.clock.Now() - start, 385 * sim::kMicrosecond) << "77 waits of 5 us";
    }
    EXPECT_FALSE(otp.unlocked());
    EXPECT_EQ(Writes(nic_->registers.log, kControl).back().value, 0u);
    EXPECT_EQ((*nic_->invm)[2], 0u);
    const std::string line = c.lock_bit ? "_HwlFennickSetOtpLockBit:\tOTP access failed.\n\tLockBitIndex\t\t= 00000001"
                                        : "_HwlFennickWriteOtp32:\tOTP access failed.\n\tByteOffset\t\t= 00000008";
    EXPECT_TRUE(Traced(TakeTrace(), line));
    HwlSetDebugMask(0);
  }
  // A wait of no time fails at once.
  nic_->registers.log.clear();
  EXPECT_EQ(_HwlFennickWaitOtpReady(adapter_, 0), status::kOtpAccessFailed);
  EXPECT_EQ(Reads(nic_->registers.log, kControl), 0u);
}

// Lock bit i guards bytes 8i to 8i + 7: byte 0x1F is lock bit 3 at 0x1222C.
TEST_F(Gbe1Otp, LockBitsByByteOffset) {
  Fit(DeviceIdOfCode(68), [](sim::Lan1g& nic) { nic.invm.emplace().fill(0); });
  Open(kOpenWithOtp);
  nic_->registers.log.clear();
  std::uint8_t lock = 7;
  EXPECT_EQ(_HwlFennickGetOtpLockBit(adapter_, 0x1F, &lock), HWL_SUCCESS);
  EXPECT_EQ(lock, 0);
  EXPECT_EQ(Reads(nic_->registers.log, 0x1222C), 1u);
  EXPECT_EQ(_HwlFennickSetOtpLockBit(adapter_, 0x1F, 1), HWL_SUCCESS);
  const auto writes = Writes(nic_->registers.log, 0x1222C);
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].value, 1u);
  EXPECT_TRUE(nic_->otp()->locks[3]);
  EXPECT_EQ(_HwlFennickGetOtpLockBit(adapter_, 0x18, &lock), HWL_SUCCESS);
  EXPECT_EQ(lock, 1);
  EXPECT_FALSE(nic_->otp()->unlocked());
  // Setting a bit already set programs nothing.
  nic_->registers.log.clear();
  EXPECT_EQ(_HwlFennickSetOtpLockBit(adapter_, 0x1F, 1), HWL_SUCCESS);
  EXPECT_TRUE(Writes(nic_->registers.log, 0x1222C).empty());
  EXPECT_EQ(_HwlFennickGetOtpLockBit(adapter_, 0x1F, nullptr), HWL_INVALID_PARAMETER);

  // Without the geometry there is no lock bit to name (and nothing to divide by).
  adapter_->AccessUnitsPerLockBit = 0;
  EXPECT_EQ(_HwlFennickGetOtpLockBit(adapter_, 0x1F, &lock), status::kOtpAccessFailed);
  EXPECT_EQ(_HwlFennickSetOtpLockBit(adapter_, 0x1F, 1), status::kOtpAccessFailed);
  EXPECT_EQ(HwlDetectOtp(adapter_), HWL_SUCCESS);
}

TEST_F(Gbe1Otp, ProtectionStatusIsBit0) {
  for (const bool on : {false, true}) {
    Fit(DeviceIdOfCode(69));
    Open(kOpenWithOtp);
    nic_->otp()->protection = on;
    bool enabled = !on;
    EXPECT_EQ(HwlGetOtpProtectionStatus(adapter_, &enabled), HWL_SUCCESS);
    EXPECT_EQ(enabled, on);
    EXPECT_EQ(_HwlFennickGetOtpProtectionStatus(adapter_, nullptr), HWL_INVALID_PARAMETER);
  }
}

// The shadow-RAM load clears all 0x800 words, then writes the image's words
// (bytes / 2, low byte first); more than 0x800 words are refused before any
// write; a word that never completes ends the load.
TEST_F(Gbe1Otp, ShadowRamLoad) {
  const struct {
    std::uint32_t bytes;
    HWL_STATUS status;
    std::uint32_t writes;
  } cases[] = {
      {0, HWL_SUCCESS, 0x800},
      {3, HWL_SUCCESS, 0x801},
      {4097, HWL_SUCCESS, 0x1000},
      {4098, HWL_INVALID_PARAMETER, 0},
  };
  std::vector<std::uint8_t> image(4098);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.bytes << " bytes");
    Fit(DeviceIdOfCode(69));
    Open(kOpenWithOtp);
    nic_->registers.log.clear();
    EXPECT_EQ(HwlGbe1UpdateOtpImage(adapter_, image.data(), c.bytes), c.status);
    const auto writes = Writes(nic_->registers.log, kShadowRamWrite);
    ASSERT_EQ(writes.size(), c.writes);
    for (std::uint32_t i = 0; i < writes.size(); ++i) {
      const std::uint32_t word = i < 0x800 ? 0 : image[2 * (i - 0x800)] | image[2 * (i - 0x800) + 1] << 8;
      const std::uint32_t index = i < 0x800 ? i : i - 0x800;
      ASSERT_EQ(writes[i].value, index << 2 | word << 16 | 1) << "write " << i;
    }
  }

  nic_->eeprom_write_never_done = true;
  nic_->registers.log.clear();
  EXPECT_EQ(HwlGbe1UpdateOtpImage(adapter_, image.data(), 16), status::kTimeoutError);
  EXPECT_EQ(Writes(nic_->registers.log, kShadowRamWrite).size(), 1u);
  EXPECT_EQ(Reads(nic_->registers.log, kShadowRamWrite), 100u);
  EXPECT_EQ(HwlGbe1UpdateOtpImage(adapter_, nullptr, 16), HWL_INVALID_PARAMETER);
}

}  // namespace
}  // namespace gbe1_test
