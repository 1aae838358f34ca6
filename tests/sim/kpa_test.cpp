// The physical-access library stand-in refuses what its caller gets wrong.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <fstream>

#include "os/kpa.h"
#include "os/library.h"
#include "sim/machine.h"
#include "sim/windows/resources.h"

namespace {

// The records as the library reads them: the callers' declarations must agree.
static_assert(sizeof(os::KpaInitRecord) == 0x4310 && offsetof(os::KpaInitRecord, reserved) == 4);
static_assert(sizeof(os::KpaPciRequest) == 28 && offsetof(os::KpaPciRequest, operation) == 4 &&
              offsetof(os::KpaPciRequest, address) == 8 && offsetof(os::KpaPciRequest, data) == 24);
static_assert(sizeof(os::KpaPhysMap) == 16 && offsetof(os::KpaPhysMap, dwPhysAddr) == 4 &&
              offsetof(os::KpaPhysMap, kind) == 8 && offsetof(os::KpaPhysMap, dwVirtualAddress) == 12);

template <typename Fn>
Fn Proc(os::HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(os::GetProcAddress(module, name));
}

class KpaStandInTest : public ::testing::Test {
 protected:
  KpaStandInTest() : use_(machine_) {
    const auto driver = machine_.files.Resolve("C:\\Windows\\System32\\drivers\\kpadrv.sys");
    std::filesystem::create_directories(driver.parent_path());
    std::ofstream out(driver, std::ios::binary);
    const auto blob = sim::DriverBlob(148);
    out.write(reinterpret_cast<const char*>(blob.data()), static_cast<std::streamsize>(blob.size()));
    out.close();
    module_ = os::LoadLibraryA("Kpadll.dll");
    init_ = Proc<os::KPaInitFn>(module_, "KPaInit");
    pci_ = Proc<os::KPaPCIFn>(module_, "KPaPCI");
    map_ = Proc<os::KPaMapPhysFn>(module_, "KPaMapPhys");
    unmap_ = Proc<os::KPaUnmapPhysFn>(module_, "KPaUnmapPhys");
    record_ = std::make_unique<os::KpaInitRecord>();
    std::memset(record_.get(), 0, sizeof(os::KpaInitRecord));
    record_->size = os::kKpaInitRecordSize;
  }

  sim::Machine machine_;
  sim::ScopedMachine use_;
  os::HMODULE module_ = nullptr;
  os::KPaInitFn init_ = nullptr;
  os::KPaPCIFn pci_ = nullptr;
  os::KPaMapPhysFn map_ = nullptr;
  os::KPaUnmapPhysFn unmap_ = nullptr;
  std::unique_ptr<os::KpaInitRecord> record_;
};

TEST_F(KpaStandInTest, InitialisationRecordAndDriver) {
  record_->size = 0x4300;
  EXPECT_EQ(init_(0, record_.get()), 0);
  record_->size = os::kKpaInitRecordSize;
  EXPECT_EQ(init_(1, record_.get()), 0);
  EXPECT_EQ(init_(0, nullptr), 0);
  machine_.os_identity().architecture = 9;  // the 32-bit driver in place on a 64-bit system
  EXPECT_EQ(init_(0, record_.get()), 0);
  machine_.os_identity().architecture = 0;
  EXPECT_NE(init_(0, record_.get()), 0);
}

TEST_F(KpaStandInTest, ConfigurationRequests) {
  machine_.pci().Add(0, 22, 0, 0x7A1C, 0xA360);
  os::KpaPciRequest request{28, 3, 0x8000B000, {}, 0};
  EXPECT_EQ(pci_(&request), 0);  // not initialised yet
  ASSERT_NE(init_(0, record_.get()), 0);
  EXPECT_NE(pci_(&request), 0);
  EXPECT_EQ(request.data, 0xA3607A1Cu);
  struct Case {
    std::uint32_t size, operation, address;
  };
  const Case refused[] = {{24, 3, 0x8000B000}, {28, 2, 0x8000B000}, {28, 3, 0x0000B000}, {28, 3, 0x8000B002}};
  for (const Case& c : refused) {
    os::KpaPciRequest bad{c.size, c.operation, c.address, {}, 0};
    EXPECT_EQ(pci_(&bad), 0) << c.size << " " << c.operation << " " << std::hex << c.address;
  }
}

TEST_F(KpaStandInTest, MappingsArePageAlignedAndCounted) {
  ASSERT_NE(init_(0, record_.get()), 0);
  os::KpaPhysMap unaligned{16, 0xFED1F800, 2, 0};
  EXPECT_EQ(map_(&unaligned), 0);
  os::KpaPhysMap wrong_kind{16, 0xFED1F000, 1, 0};
  EXPECT_EQ(map_(&wrong_kind), 0);
  os::KpaPhysMap map{16, 0xFED1F000, 2, 0};
  ASSERT_NE(map_(&map), 0);
  EXPECT_NE(map.dwVirtualAddress, 0u);
  EXPECT_EQ(machine_.memory.mappings.size(), 1u);
  EXPECT_NE(unmap_(&map), 0);
  EXPECT_EQ(unmap_(&map), 0);  // not mapped any more
  EXPECT_TRUE(machine_.memory.mappings.empty());
}

}  // namespace
