// An adapter module of the tests' own, put in a registry slot the way a
// module of the library fills its slot, and the machine functions it claims.
#pragma once

#include <cstdint>
#include <new>
#include <vector>

#include "hwl_internal.h"
#include "hwl_adapter_i.h"
#include "sim/machine.h"
#include "sim/devices/hwl_driver/hwl_driver.h"
#include "support/module_state.h"

namespace test {

constexpr std::uint16_t kTestVendorId = 0x7A1C;
constexpr std::uint16_t kTestDeviceId = 0x7B10;

// Claims the functions of vendor 0x7A1C whose device ID is listed; its
// initialisation copies `operations` into the adapter, sets the MAC type word
// and answers `init_status`. One module per slot at a time; the destructor
// gives the slot back.
//
// A family's test module is a thin layer over this one: it says which
// functions it claims and how it opens an adapter (Claims, Open), keeps what
// it needs per adapter in a ModuleState of its own kind (AttachState), and
// reaches the registers through the window of that state.
class TestModule {
 public:
  explicit TestModule(std::uint32_t slot = 0, std::vector<std::uint16_t> device_ids = {kTestDeviceId});
  virtual ~TestModule();
  TestModule(const TestModule&) = delete;
  TestModule& operator=(const TestModule&) = delete;

  // Installs the slot again after a field below changed (signature, names).
  void Install();

  HwlAdapterOperations operations{};
  std::uint32_t mac_type_generation = 1;  // the word is slot << 16 | this
  HWL_STATUS init_status = 0;
  std::uint32_t signature;  // the slot's validity value unless changed
  const HwlDeviceNameEntry* names = kHwlUnknownDeviceName;
  std::uint32_t name_rows = 1;
  bool accepts_kind0_virtual_functions = false;

  // What the module saw.
  int device_tests = 0;
  int initializations = 0;
  std::uint32_t last_init_flags = 0;
  HwlAdapter* last_adapter = nullptr;

  std::uint32_t slot() const { return slot_; }

 protected:
  // Whether the module claims a function of `vendor` and `device`.
  virtual bool Claims(std::uint16_t vendor, std::uint16_t device) const;
  // Fills an adapter the library has just made and answers the module's
  // initialisation status.
  virtual HWL_STATUS Open(HwlAdapter* adapter);

  // A state of `State` for `adapter`, in the library's memory as a module's
  // context is, with the entry that releases it in the adapter's table
  // (ReleaseState); null when the memory cannot be had.
  template <typename State>
  static State* AttachState(HwlAdapter* adapter) {
    void* block = HwlAllocateMemory(sizeof(State), __FILE__, __LINE__);
    if (block == nullptr) return nullptr;
    adapter->Operations.ReleaseAdapter = &ReleaseState;
    return new (block) State(adapter);
  }
  // Ends the adapter's state and gives its memory back.
  static HWL_STATUS ReleaseState(HwlAdapter* adapter);

 private:
  friend struct TestModuleAccess;

  std::uint32_t slot_;
  std::vector<std::uint16_t> device_ids_;
  HwlModuleFamily family_{};
};

// A function at `packed` (bus | device << 8 | function << 13) of vendor
// 0x7A1C with `device_id`, subsystem 0x7A1C:0x0001, revision 2, class
// 0x0200; answers its location as the system lists it (the library must be
// connected to the machine's driver or at least started on it).
HWL_DEVICE_LOCATION AddTestAdapter(sim::Machine& machine, std::uint32_t packed,
                                   std::uint16_t device_id = kTestDeviceId);

}  // namespace test
