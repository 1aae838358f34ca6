// Flash-part names: the name of an identity from the part table, and the
// name of an adapter's flash from its module, its record or its identity,
// within the caller's buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "hwl_internal.h"
#include "hwl_adapter_i.h"
#include "support/open_adapter.h"
#include "support/pci_machines.h"
#include "support/statuses.h"

namespace {

TEST(FlashPartNames, ByIdentity) {
  const struct {
    std::uint16_t id;
    HWL_STATUS status;
    const char* name;
  } kCases[] = {
      {0x0000, status::kFlashDoesNotExist, nullptr},
      {0x9090, status::kFlashDoesNotExist, nullptr},
      {0x9292, status::kFlashDoesNotExist, nullptr},
      {0xE700, status::kFlashDoesNotExist, nullptr},
      {0xFFFF, status::kFlashDoesNotExist, nullptr},
      {0x1234, HWL_SUCCESS, "Generic JEDEC Flash"},
      {0xFDFD, HWL_SUCCESS, "Generic JEDEC Flash"},
      {0x1F45, HWL_SUCCESS, "Atmel 26DF081"},
      {0x1C30, HWL_SUCCESS, "EON EN25Q  Family"},
      {0xFEFE, HWL_SUCCESS, "40G Protected Flash"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.id);
    const char* name = "left over";
    EXPECT_EQ(HwlGetFlashPartNameForId(c.id, &name), c.status);
    if (c.name == nullptr) {
      EXPECT_EQ(name, nullptr);
    } else {
      EXPECT_STREQ(name, c.name);
    }
    EXPECT_EQ(HwlGetFlashPartNameForId(c.id, nullptr), c.status);
  }
}

// What the test's module answers for operations 101 and 102.
HWL_STATUS gPartNameAnswer = 0;
HWL_STATUS ModulePartName(HwlAdapter*, char* buffer, std::uint32_t* length) {
  if (gPartNameAnswer == 0) {
    std::strcpy(buffer, "Module Part");
    *length = 11;
  }
  return gPartNameAnswer;
}
HWL_STATUS UnknownFlashId(HwlAdapter*, std::uint16_t* id) {
  *id = 0x00AB;
  return status::kFlashIdIsUnknown;
}

class FlashNames : public test::OpenAdapterTest {
 protected:
  FlashNames() : OpenAdapterTest(test::kAdapterAt4_0_1) {}

  // The name with a buffer of `size` characters; *length afterwards in `length`.
  std::string Name(std::uint32_t size, HWL_STATUS expected, std::uint32_t* length = nullptr) {
    char buffer[64];
    std::memset(buffer, '#', sizeof(buffer));
    std::uint32_t in_out = size;
    EXPECT_EQ(HwlGetFlashName(adapter_, buffer, &in_out), expected);
    if (length != nullptr) *length = in_out;
    return std::string(buffer, strnlen(buffer, size));
  }
};

TEST_F(FlashNames, FromTheRecordOrTheIdentity) {
  HwlFlashInfo& info = adapter_->FlashInfo;
  std::uint32_t length = 0;

  info.FlashId = 0x1F45;
  EXPECT_EQ(Name(64, HWL_SUCCESS, &length), "Atmel 26DF081");
  EXPECT_EQ(length, 13u);
  info.FlashId = 0x4242;
  EXPECT_EQ(Name(64, HWL_SUCCESS), "Generic JEDEC Flash");

  // An identified serial part is named by the row it holds, whatever its ID.
  info.SerialIdentified = 1;
  info.Part.Name = "Held Part";
  EXPECT_EQ(Name(64, HWL_SUCCESS), "Held Part");
  info.Part.Name = nullptr;
  EXPECT_EQ(Name(64, status::kFlashDoesNotExist), "No FLASH");

  info.SerialIdentified = 0;
  info.FlashId = 0x9090;
  EXPECT_EQ(Name(64, status::kFlashDoesNotExist, &length), "No FLASH");
  EXPECT_EQ(length, 64u);
  EXPECT_EQ(Name(4, status::kFlashDoesNotExist), "No ");

  Ops().GetFlashId = UnknownFlashId;
  EXPECT_EQ(Name(64, status::kFlashIdIsUnknown), "Unknown [00AB]");
  EXPECT_EQ(Name(9, status::kFlashIdIsUnknown), "Unknown ");
  Ops().GetFlashId = nullptr;
}

TEST_F(FlashNames, BufferLength) {
  adapter_->FlashInfo.FlashId = 0x1F45;  // "Atmel 26DF081", 13 characters
  std::uint32_t length = 0;
  EXPECT_EQ(Name(14, HWL_SUCCESS, &length), "Atmel 26DF081");
  EXPECT_EQ(length, 13u);
  EXPECT_EQ(Name(13, status::kNotEnoughSpace, &length), "Atmel 26DF08");
  EXPECT_EQ(length, 13u);
  EXPECT_EQ(Name(5, status::kNotEnoughSpace, &length), "Atme");
  EXPECT_EQ(length, 13u);
  EXPECT_EQ(Name(0, status::kNotEnoughSpace, &length), "");
  EXPECT_EQ(length, 13u);
}

TEST_F(FlashNames, ModuleAnswerWinsUnlessNotImplemented) {
  adapter_->FlashInfo.FlashId = 0x1F45;
  Ops().GetFlashPartName = ModulePartName;
  gPartNameAnswer = 0;
  EXPECT_EQ(Name(64, HWL_SUCCESS), "Module Part");
  gPartNameAnswer = status::kFlashReadFailed;  // the module's failure is the answer
  EXPECT_EQ(Name(64, status::kFlashReadFailed), std::string(64, '#'));
  gPartNameAnswer = status::kNotImplemented;
  EXPECT_EQ(Name(64, HWL_SUCCESS), "Atmel 26DF081");
  Ops().GetFlashPartName = nullptr;
}

TEST_F(FlashNames, Arguments) {
  char buffer[16];
  std::uint32_t length = sizeof(buffer);
  EXPECT_EQ(HwlGetFlashName(nullptr, buffer, &length), status::kAdapterHandleIsInvalid);
  int stray = 0;
  EXPECT_EQ(HwlGetFlashName(reinterpret_cast<HwlAdapter*>(&stray), buffer, &length), status::kAdapterHandleIsInvalid);
  EXPECT_EQ(HwlGetFlashName(adapter_, nullptr, &length), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlGetFlashName(adapter_, buffer, nullptr), HWL_INVALID_PARAMETER);
}

// The flash family's fallbacks share the one list of no-flash identities.
TEST_F(FlashNames, FallbacksUseTheSameIdentities) {
  std::uint32_t size = 0;
  std::uint16_t id = 0;
  adapter_->FlashInfo.FlashSize = 0x8000;
  for (const std::uint16_t none : {0x0000, 0x9090, 0x9292, 0xE700, 0xFFFF}) {
    adapter_->FlashInfo.FlashId = none;
    EXPECT_EQ(HwlGetFlashSize(adapter_, &size), status::kFlashDoesNotExist);
    EXPECT_EQ(HwlGetFlashId(adapter_, &id), status::kFlashDoesNotExist);
  }
  adapter_->FlashInfo.FlashId = 0x1234;
  EXPECT_EQ(HwlGetFlashSize(adapter_, &size), HWL_SUCCESS);
  EXPECT_EQ(size, 0x8000u);
}

}  // namespace
