// The switch host-interface module in registry slot 6 and its shared code:
// its two functions are found after slots 0-5 decline them, named, and
// refused at open (the entry kept until released, nothing opened); the
// device test, the MAC type and its traces, the operations the shared code
// wires for each function, the bus decode, and the bodies no filler stores.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "adapters/module6/lansw_i.h"
#include "adapters/module6/lansw_module.h"
#include "adapters/module6/lansw_names.h"
#include "hwl_adapter_i.h"
#include "hwl_features.h"
#include "hwl_internal.h"
#include "sim/devices/lansw/lansw.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"
#include "support/module_registry.h"
#include "support/operation_columns.h"
#include "support/statuses.h"
#include "winnt_wdm/library/hwl_os.h"

namespace lansw_test {
namespace {

constexpr std::uint32_t kPfKey = 9 << 8, kVfKey = 9 << 8 | 0x10 << 3, kOtherKey = 9 << 8 | 0x11 << 3;
constexpr std::uint32_t kTraceMask = LANSW_TRACE_DIAG | LANSW_TRACE_ENTRY;

// The physical function, its virtual function and a function of the vendor
// that neither is.
const std::string kMachine = R"(
[[adapter]]
bus = 9
device = 0
function = 0
model = "lansw"
device_id = 0x5E00

[[adapter]]
bus = 9
device = 0x10
function = 0
model = "lansw"
device_id = 0x5E01

[[adapter]]
bus = 9
device = 0x11
function = 0
model = "lansw"
device_id = 0x5E02
)";

class Lansw : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(machine_.LoadDescription(kMachine, (machine_.files.cwd / "lansw.toml").string()), "");
  }
  void TearDown() override { HwlResetTraceState(); }

  static HWL_DEVICE_LOCATION At(std::uint32_t key) {
    HWL_DEVICE_LOCATION plain{};
    plain.packed = (key >> 8) | ((key >> 3) & 0x1F) << 8 | (key & 0x7) << 13;
    HWL_DEVICE_LOCATION location{};
    EXPECT_EQ(HwlResolveDeviceLocation(&plain, &location), HWL_SUCCESS);
    return location;
  }
  // The diagnostics traced since the last call, texts only.
  std::vector<std::string> Traced() {
    std::vector<std::string> texts;
    for (const std::string& line : test::TakeTraceLines(machine_)) texts.push_back(line.substr(9));
    return texts;
  }

  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
  test::HwlDriverConnection driver_{machine_, true};  // finds nothing left at its end
};

PCI_DEVICE Image(std::uint16_t vendor, std::uint16_t device_id) {
  PCI_DEVICE image = test::ConfigurationImage(vendor, device_id);
  image.bytes[8] = 0x03;  // a revision, subsystem and subsystem vendor change nothing
  image.bytes[0x2C] = 0x1C;
  image.bytes[0x2D] = 0x7A;
  image.bytes[0x2E] = 0x42;
  return image;
}

// Slot 6 holds the module with its own validity word, which is not the
// library's entry for the slot; no column of the operation list is its.
TEST_F(Lansw, SlotSixHoldsTheModuleWithAForeignSignature) {
  ASSERT_EQ(kHwlBuiltInModules[6], &kHwlLanswModule);
  EXPECT_EQ(kHwlLanswModule.signature, 0xFE9966FEu);
  EXPECT_EQ(kHwlModuleValiditySignatures[6], 0x6EFF472Fu);
  EXPECT_EQ(kHwlLanswModule.virtual_device_information, nullptr);
  EXPECT_EQ(kHwlLanswModule.name_rows, 3u);
  EXPECT_STREQ(kHwlLanswDeviceNames[2].Name, "Unknown Device");
  EXPECT_TRUE(test::ListedSlots("6").empty());
}

// The device test takes the vendor's two functions by device ID alone.
TEST_F(Lansw, DeviceTestTakesThePhysicalAndVirtualFunctionOnly) {
  const struct {
    std::uint16_t vendor, device;
    std::uint32_t mac_type;
  } kCases[] = {{0x7A1C, 0x5E00, 0x60001}, {0x7A1C, 0x5E01, 0x60002}, {0x7A1C, 0x5E02, 0},
                {0x7A1C, 0x5DFF, 0},       {0x7A1D, 0x5E00, 0},       {0x3E5D, 0x5E01, 0}};
  for (const auto& c : kCases) {
    const PCI_DEVICE image = Image(c.vendor, c.device);
    EXPECT_EQ(_HwlLanswGetMacTypeFromIds(&image), c.mac_type) << std::hex << c.vendor << ":" << c.device;
    EXPECT_EQ(_HwlLanswIsAdapterSupported(&image), c.mac_type != 0) << std::hex << c.vendor << ":" << c.device;
  }
  EXPECT_EQ(_HwlLanswGetMacTypeFromIds(nullptr), 0u);
  EXPECT_FALSE(_HwlLanswIsAdapterSupported(nullptr));
  // The module's own open does nothing; the library never reaches it.
  HwlAdapter* untouched = reinterpret_cast<HwlAdapter*>(0x1234);
  EXPECT_EQ(_HwlLanswInitializeAdapter(HWL_DEVICE_LOCATION{}, nullptr, &untouched, 0xFFFFFFFF), HWL_SUCCESS);
  EXPECT_EQ(untouched, reinterpret_cast<HwlAdapter*>(0x1234));
}

// Both functions are found in slot 6, named from the table, and refused at
// open before the module is asked: the handle stays taken with nothing
// opened behind it until it is released, and no register is touched. A
// function of the vendor the test declines has no module.
TEST_F(Lansw, FunctionsAreFoundNamedAndRefused) {
  const struct {
    std::uint32_t key;
    const char* name;
  } kFunctions[] = {{kPfKey, "Arvane(R) Ethernet Switch Host Interface"},
                    {kVfKey, "Arvane(R) Ethernet Switch Host Interface Virtual Function"}};
  for (const auto& f : kFunctions) {
    SCOPED_TRACE(f.name);
    const HWL_DEVICE_LOCATION location = At(f.key);
    EXPECT_TRUE(HwlIsDeviceSupported(&location));
    EXPECT_EQ(HwlGetModuleNumberForLocation(&location), 6);
    EXPECT_FALSE(HwlFindValidModuleForDevice(&location));
    char name[128] = {};
    std::uint32_t length = sizeof(name);
    ASSERT_EQ(HwlGetDeviceNameForLocation(&location, name, &length), HWL_SUCCESS);
    EXPECT_STREQ(name, f.name);

    HwlAdapter* adapter = nullptr;
    EXPECT_EQ(HwlInitializeAdapter(location, nullptr, &adapter, 0xE8000000),
              status::kModuleDoesNotContainValiditySignature);
    ASSERT_NE(adapter, nullptr);
    EXPECT_TRUE(HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__));
    EXPECT_EQ(adapter->MacType, 0u);
    EXPECT_EQ(adapter->OsRecord, nullptr);  // the operating-system part was undone
    EXPECT_TRUE(test::FilledSlots(adapter->Operations).empty());
    EXPECT_EQ(HwlStartAdapter(adapter), status::kNotImplemented);
    EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);
    EXPECT_FALSE(HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__));
    EXPECT_TRUE(machine_.adapter<sim::Lansw>(f.key)->log().empty());
  }
  const HWL_DEVICE_LOCATION other = At(kOtherKey);
  EXPECT_EQ(HwlGetModuleNumberForLocation(&other), -1);
  HwlAdapter* adapter = nullptr;
  EXPECT_EQ(HwlInitializeAdapter(other, nullptr, &adapter, 0), status::kThisModuleDoesNotSupportThisDevice);
  EXPECT_EQ(adapter, nullptr);
}

// The MAC type from the IDs, with its traces: another vendor is refused at
// once; an unknown device of the vendor traces its ID and then the summary.
TEST_F(Lansw, SetMacTypeTracesWhatItRefuses) {
  HwlSetDebugMask(kTraceMask);
  const struct {
    std::uint16_t vendor, device;
    std::int32_t status;
    std::uint32_t mac_type;
    std::vector<std::string> traced;
  } kCases[] = {
      {0x7A1C,
       0x5E00,
       0,
       lansw_mac_pf,
       {"Entering lansw_set_mac_type\n", "lansw_set_mac_type: lansw_set_mac_type found mac: 1, returns: 0\n"}},
      {0x7A1C,
       0x5E01,
       0,
       lansw_mac_vf,
       {"Entering lansw_set_mac_type\n", "lansw_set_mac_type: lansw_set_mac_type found mac: 2, returns: 0\n"}},
      {0x7A1C,
       0x5E02,
       -1,
       lansw_mac_unknown,
       {"Entering lansw_set_mac_type\n", "lansw_set_mac_type: Unsupported device id: 5e02",
        "lansw_set_mac_type: lansw_set_mac_type found mac: 0, returns: -1\n"}},
      {0x7A1D,
       0x5E00,
       -1,
       lansw_mac_unknown,
       {"Entering lansw_set_mac_type\n", "lansw_set_mac_type: Unsupported vendor id: 7a1d"}},
  };
  (void)Traced();
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.vendor << ":" << c.device);
    lansw_hw hw{};
    hw.vendor_id = c.vendor;
    hw.device_id = c.device;
    EXPECT_EQ(lansw_set_mac_type(&hw), c.status);
    EXPECT_EQ(hw.mac_type, c.mac_type);
    EXPECT_EQ(Traced(), c.traced);
  }
}

// The shared code's set-up wires the PF's and the VF's MAC operations (the
// VF's init_hw is its stop) and the MSI-X count; a device it does not know
// gets none. The bus query answers from the configuration words, which read
// 0 here, and is "not implemented" while the operation is empty.
TEST_F(Lansw, SharedCodeWiresEachFunctionsOperations) {
  lansw_hw pf{};
  pf.vendor_id = LANSW_VENDOR_ID;
  pf.device_id = LANSW_DEV_ID_PF;
  pf.bus_width = pf.bus_speed = pf.payload_code = 77;
  EXPECT_EQ(lansw_get_bus_info(&pf), LANSW_NOT_IMPLEMENTED);
  ASSERT_EQ(lansw_init_shared_code(&pf), 0);
  EXPECT_EQ(pf.mac.init_hw, lansw_init_hw_pf);
  EXPECT_EQ(pf.mac.start_hw, lansw_start_hw_pf);
  EXPECT_EQ(pf.mac.stop_hw, lansw_stop_hw_pf);
  EXPECT_EQ(pf.mac.get_bus_info, lansw_get_bus_info_generic);
  EXPECT_EQ(pf.msix_vectors, 1u);
  EXPECT_EQ(lansw_get_bus_info(&pf), 0);
  EXPECT_EQ(pf.bus_width, 0u);
  EXPECT_EQ(pf.bus_speed, 0u);
  EXPECT_EQ(pf.payload_code, 1u);

  lansw_hw vf{};
  vf.vendor_id = LANSW_VENDOR_ID;
  vf.device_id = LANSW_DEV_ID_VF;
  ASSERT_EQ(lansw_init_shared_code(&vf), 0);
  EXPECT_EQ(vf.mac.init_hw, lansw_stop_hw_vf);
  EXPECT_EQ(vf.mac.start_hw, lansw_start_hw_vf);
  EXPECT_EQ(vf.mac.stop_hw, lansw_stop_hw_vf);
  EXPECT_EQ(vf.mac.get_bus_info, lansw_get_bus_info_generic);
  EXPECT_EQ(vf.msix_vectors, 1u);

  HwlSetDebugMask(kTraceMask);
  (void)Traced();
  for (lansw_hw* hw : {&pf, &vf}) {
    EXPECT_EQ(hw->mac.init_hw(hw), 0);
    EXPECT_EQ(hw->mac.start_hw(hw), 0);
    EXPECT_EQ(hw->mac.stop_hw(hw), 0);
  }
  EXPECT_EQ(Traced(), (std::vector<std::string>{"Entering lansw_init_hw_pf\n", "Entering lansw_start_hw_pf\n",
                                                "Entering lansw_stop_hw_pf\n", "Entering lansw_stop_hw_vf\n",
                                                "Entering lansw_start_hw_vf\n", "Entering lansw_stop_hw_vf\n"}));

  lansw_hw unknown{};
  unknown.vendor_id = LANSW_VENDOR_ID;
  unknown.device_id = 0x5E02;
  EXPECT_EQ(lansw_init_shared_code(&unknown), -1);
  EXPECT_EQ(unknown.mac.init_hw, nullptr);
  EXPECT_EQ(lansw_get_bus_info(&unknown), LANSW_NOT_IMPLEMENTED);
}

// Width from the link status bits 4-9, speed from bits 0-3, the payload
// code from the device control bits 5-7; anything else is 0.
TEST_F(Lansw, BusDecodeTakesEachFieldFromItsBits) {
  const struct {
    std::uint16_t link, control;
    std::uint32_t width, speed, payload;
  } kCases[] = {
      {0x0000, 0x0000, 0, 0, 1},    {0x0011, 0x0020, 1, 2500, 2}, {0x0022, 0x0040, 2, 5000, 3},
      {0x0043, 0x0060, 4, 8000, 4}, {0x0081, 0x0080, 8, 2500, 5}, {0x0104, 0x00A0, 0, 0, 0},
      {0x0031, 0x00E0, 0, 2500, 0}, {0xFC12, 0xFF1F, 1, 5000, 1},
  };
  for (const auto& c : kCases) {
    lansw_hw hw{};
    lansw_decode_bus_info(&hw, c.link, c.control);
    EXPECT_EQ(hw.bus_width, c.width) << std::hex << c.link;
    EXPECT_EQ(hw.bus_speed, c.speed) << std::hex << c.link;
    EXPECT_EQ(hw.payload_code, c.payload) << std::hex << c.control;
  }
}

// The bodies the module has but stores nowhere, on a refused open's handle
// (a valid one) and on no handle.
TEST_F(Lansw, UnstoredBodiesAnswerAsTheyShould) {
  HwlAdapter* adapter = nullptr;
  ASSERT_EQ(HwlInitializeAdapter(At(kPfKey), nullptr, &adapter, 0), status::kModuleDoesNotContainValiditySignature);
  ASSERT_NE(adapter, nullptr);
  adapter->RegisterWindow = 0xF0001000;
  adapter->RegisterWindowPhysical = 0xF0000000;
  std::uint64_t physical = 1;
  EXPECT_EQ(_HwlLanswGetRegisterSetAddress(adapter, &physical), 0xF0001000u);
  EXPECT_EQ(physical, 0xF0000000u);
  auto stray = std::make_unique<HwlAdapter>();
  EXPECT_EQ(_HwlLanswGetRegisterSetAddress(stray.get(), &physical), 0u);
  EXPECT_EQ(physical, 0u);
  adapter->RegisterWindow = 0;
  adapter->RegisterWindowPhysical = 0;

  EXPECT_EQ(_HwlLanswGetModuleNumber(adapter), 6);
  adapter->SupportedFeatures = 1u << 17;
  EXPECT_TRUE(_HwlLanswIsFeatureBit17Supported(adapter));
  adapter->SupportedFeatures = ~(1u << 17);
  EXPECT_FALSE(_HwlLanswIsFeatureBit17Supported(adapter));
  EXPECT_FALSE(_HwlLanswIsFeatureBit17Supported(nullptr));
  stray->SupportedFeatures = 1u << 17;  // a record outside the handle table is not read
  EXPECT_FALSE(_HwlLanswIsFeatureBit17Supported(stray.get()));
  std::uint32_t word = 0xFFFFFFFF;
  EXPECT_EQ(_HwlLanswClearWord(adapter, &word), HWL_SUCCESS);
  EXPECT_EQ(word, 0u);
  EXPECT_EQ(_HwlLanswClearWord(adapter, nullptr), HWL_SUCCESS);
  EXPECT_EQ(_HwlLanswAnswer8000(adapter), 0x8000u);
  EXPECT_EQ(_HwlLanswAnswerMinusOne(adapter), -1);
  EXPECT_FALSE(_HwlLanswAnswerFalse(adapter));
  _HwlLanswDoNothing(adapter);
  EXPECT_EQ(_HwlLanswAnswerZero(adapter), HWL_SUCCESS);

  _HwlClearPhysicalLayerNames();
  EXPECT_EQ(_HwlLanswGetPhysicalLayer(adapter), 0u);
  EXPECT_STREQ(HwlGetPhysicalLayerName(0), "Unknown");
  _HwlClearPhysicalLayerNames();
  EXPECT_EQ(HwlReleaseAdapter(adapter), HWL_SUCCESS);

  std::uint32_t record[3] = {0x11223344, 0x55667788, 0x99AABBCC};
  const std::uint32_t kept[3] = {0x11223344, 0x55667788, 0x99AABBCC};
  lansw_record_to_device(record, 3);
  EXPECT_EQ(std::memcmp(record, kept, sizeof(kept)), 0);
  lansw_record_from_device(record, 3);
  EXPECT_EQ(std::memcmp(record, kept, sizeof(kept)), 0);
}

}  // namespace
}  // namespace lansw_test
