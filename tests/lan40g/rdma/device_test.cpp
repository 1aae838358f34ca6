// The RDMA engine's device record through the shared code's header: its
// initialisation against the doorbell mode the adapter shows, the refusals
// that leave it untouched, the tables it installs, the 64-bit field
// routines and the protection domain.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/rdma40g_engine_fixture.h"

namespace lan40g_test {
namespace {

using Rdma40gDevice = Rdma40gEngineTest;

rdma40g_device_init_info InitInfo(lan40g_hw* hw) {
  rdma40g_device_init_info info{};
  info.fpm_query_buf_pa = 0x1000;
  info.fpm_commit_buf_pa = 0x2000;
  info.hw = hw;
  info.bar0 = static_cast<std::uint32_t>(hw->hw_addr);
  info.qp_ctx_value1 = -3;
  info.qp_ctx_value2 = 0x123;
  info.hmc_fn_id = 5;
  info.is_pf = 1;
  return info;
}

TEST_F(Rdma40gDevice, DoorbellModeChoosesTheAreaOrRefusesTheDevice) {
  struct Case {
    std::uint32_t register_value;
    rdma40g_status status;
    std::uint32_t area_size;
    std::vector<std::string> trace;
  };
  // clang-format off
  const Case cases[] = {
      {.register_value = 0x0000000F, .status = RDMA40G_ERR_DOORBELL_NOT_ENABLED, .area_size = 0,
       .trace = {"rdma40g_device_init: PE doorbell is not enabled in CSR val 0xf\n"}},
      {.register_value = 0x12340010, .status = RDMA40G_SUCCESS, .area_size = 0x3FF000, .trace = {}},
      {.register_value = 0x000001E8, .status = RDMA40G_SUCCESS, .area_size = 0x7FF000, .trace = {}},
      {.register_value = 0xABCD003F, .status = RDMA40G_ERR_DOORBELL_NOT_ENABLED, .area_size = 0,
       .trace = {"rdma40g_device_init: PE doorbell is not enabled in CSR val 0xabcd003f\n"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.register_value);
    SetRegister(RDMA40G_DOORBELL_MODE_REGISTER, c.register_value);
    rdma40g_device device{};
    rdma40g_device_init_info info = InitInfo(hw());
    EXPECT_EQ(rdma40g_device_init(&device, &info), c.status);
    EXPECT_EQ(TakeTrace(), c.trace);
    // Signature and copied fields either way; the tables only with a doorbell.
    EXPECT_EQ(device.signature, RDMA40G_DEVICE_SIGNATURE);
    EXPECT_EQ(device.device_uk_ops, &rdma40g_device_uk_ops_table);
    EXPECT_EQ(device.hmc_fn_id, 5);
    EXPECT_EQ(device.qp_ctx_value1, -3);
    EXPECT_EQ(device.qp_ctx_value2, 0x123);
    EXPECT_EQ(device.fpm_commit_buf_pa, 0x2000u);
    EXPECT_EQ(device.hw, hw());
    EXPECT_EQ(device.db_area_size, c.area_size);
    if (c.status == RDMA40G_SUCCESS) {
      EXPECT_EQ(device.db_area, hw()->hw_addr + 0x3F0000);
      EXPECT_EQ(device.db_area2, hw()->hw_addr + 0x3F1000);
      EXPECT_EQ(device.cqp_ops, &rdma40g_cqp_ops_table);
      EXPECT_EQ(device.uda_ops, &rdma40g_uda_ops_table);
    } else {
      EXPECT_EQ(device.db_area, 0u);
      EXPECT_EQ(device.cqp_ops, nullptr);
      EXPECT_EQ(device.uda_ops, nullptr);
    }
  }
}

TEST_F(Rdma40gDevice, RefusedArgumentsLeaveTheDeviceAsItWas) {
  rdma40g_device device;
  std::memset(&device, 0xA5, sizeof device);
  rdma40g_device before;
  std::memcpy(&before, &device, sizeof device);
  rdma40g_device_init_info info = InitInfo(hw());
  info.bar0 = 0;
  EXPECT_EQ(rdma40g_device_init(&device, &info), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(rdma40g_device_init(&device, nullptr), RDMA40G_ERR_BAD_PTR);
  info = InitInfo(hw());
  EXPECT_EQ(rdma40g_device_init(nullptr, &info), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(std::memcmp(&device, &before, sizeof device), 0);
  EXPECT_EQ(TakeTrace(),
            (std::vector<std::string>{"rdma40g_device_init: bad bar0 ptr\n", "rdma40g_device_init: bad info ptr\n",
                                      "rdma40g_device_init: bad dev ptr\n"}));
  EXPECT_EQ(ReadsOf(RDMA40G_DOORBELL_MODE_REGISTER), 0u);
  EXPECT_EQ(rdma40g_device_init_uk(nullptr), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(TakeTrace(), std::vector<std::string>{"rdma40g_cq_init: bad dev ptr\n"});
}

TEST_F(Rdma40gDevice, TablesHoldThisLayersOperationsInTheirSlots) {
  const rdma40g_device& d = *device();
  EXPECT_EQ(d.cqp_ops->cqp_create, rdma40g_cqp_create);
  EXPECT_EQ(d.cqp_ops->poll_for_cqp_op_done, rdma40g_poll_for_cqp_op_done);
  EXPECT_EQ(d.ccq_ops->ccq_get_cqe_info, rdma40g_ccq_get_cqe_info);
  EXPECT_EQ(d.ccq_ops->ccq_arm, rdma40g_ccq_arm);
  EXPECT_EQ(d.ceq_ops->cceq_create, rdma40g_cceq_create);
  EXPECT_EQ(d.ceq_ops->process_ceq, rdma40g_process_ceq);
  EXPECT_EQ(d.aeq_ops->repost_aeq_entries, rdma40g_repost_aeq_entries);
  EXPECT_EQ(d.aeq_ops->empty, nullptr);
  EXPECT_EQ(d.pd_ops->pd_init, rdma40g_pd_init);
  EXPECT_EQ(d.cqp_misc_ops->cqp_nop, rdma40g_cqp_nop);
  // The slots index as a plain array does.
  const auto* slots = reinterpret_cast<void* const*>(d.cqp_ops);
  EXPECT_EQ(slots[7], reinterpret_cast<void*>(rdma40g_poll_for_cqp_op_done));
}

TEST_F(Rdma40gDevice, QwordRoutinesDropTheOffsetsLowBitsAndKeepLittleEndian) {
  const Rdma40gDma buffer = AllocateDma(64);
  rdma40g_write_qword(buffer.va, 29, 0x0102030405060708);
  EXPECT_EQ(machine_.memory.Read(buffer.pa + 24, 1), 0x08u);
  EXPECT_EQ(ReadQword(buffer.pa + 24), 0x0102030405060708u);
  EXPECT_EQ(ReadQword(buffer.pa + 32), 0u);
  WriteQword(buffer.pa + 40, 0xFEDCBA9876543210);
  std::uint64_t value = 0;
  rdma40g_read_qword(buffer.va, 47, &value);
  EXPECT_EQ(value, 0xFEDCBA9876543210u);
}

TEST_F(Rdma40gDevice, ProtectionDomainNeedsASignedDevice) {
  rdma40g_pd pd{};
  EXPECT_EQ(rdma40g_pd_init(device(), &pd, 77), RDMA40G_SUCCESS);
  EXPECT_EQ(pd.signature, RDMA40G_PD_SIGNATURE);
  EXPECT_EQ(pd.size, sizeof(rdma40g_pd));
  EXPECT_EQ(pd.device, device());
  EXPECT_EQ(pd.pd_id, 77u);

  rdma40g_device unsigned_device{};
  unsigned_device.signature = RDMA40G_DEVICE_SIGNATURE + 1;
  rdma40g_pd untouched{};
  EXPECT_EQ(rdma40g_pd_init(&unsigned_device, &untouched, 1), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(untouched.signature, 0u);
  EXPECT_EQ(rdma40g_pd_init(device(), nullptr, 1), RDMA40G_ERR_BAD_PTR);
  EXPECT_EQ(TakeTrace(), (std::vector<std::string>{"rdma40g_pd_init: bad dev ptr\n", "rdma40g_pd_init: bad pd ptr\n"}));
}

}  // namespace
}  // namespace lan40g_test
