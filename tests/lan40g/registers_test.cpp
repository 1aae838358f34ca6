// How the 40-gigabit module reaches the controller: the register window's
// bounds, the MSI-X window, and PHY registers through the MAC's MDIO
// command and data registers, by the clause the PHY type in the link
// status calls for, with the port, register and device fields kept inside
// their places in the command word and the busy bit polled a bounded time.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "adapters/module5/lan40g_i_phy.h"
#include "adapters/module5/lan40g_i_polls.h"
#include "adapters/module5/lan40g_i_registers.h"
#include "registers_fixture.h"
#include "support/operations_guard.h"
#include "support/statuses.h"

namespace lan40g_test {
namespace {

constexpr std::uint32_t kPlainPhyRegister = 18;  // keeps what is written, in clause 22 and in every MMD

// The trace lines that hold `text`.
std::vector<std::string> LinesWith(const std::vector<std::string>& lines, const std::string& text) {
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    if (line.find(text) != std::string::npos) found.push_back(line);
  }
  return found;
}


// The window's last dword reads and writes; a dword that would reach past
// the window's end, or starts past it, is refused without an access.
TEST_F(Lan40gRegisters, TheWindowEndsAtItsLastDword) {
  Fit();
  Open();
  nic_->registers.log.logging = true;
  const struct {
    std::uint32_t offset;
    HWL_STATUS status;
  } kCases[] = {{0x1FFFFFC, HWL_SUCCESS},
                {0x1FFFFFD, status::kInvalidMacRegister},
                {0x1FFFFFF, status::kInvalidMacRegister},
                {0x2000000, status::kInvalidMacRegister},
                {0xFFFFFFFC, status::kInvalidMacRegister}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.offset);
    nic_->registers.log.clear();
    std::uint32_t value = 0;
    EXPECT_EQ(HwlWriteMacRegister32(adapter_, c.offset, 0x5A5A5A5A), c.status);
    EXPECT_EQ(HwlReadMacRegister32(adapter_, c.offset, &value), c.status);
    EXPECT_EQ(nic_->registers.log.size(), c.status == HWL_SUCCESS ? 2u : 0u);
  }
  EXPECT_EQ(_HwlLan40gReadMacRegister32(adapter_, 0, nullptr), HWL_INVALID_PARAMETER);
}

// The MSI-X window's dwords go through; an index past it is refused, and
// without the window every access answers "Feature not enabled in HW".
TEST_F(Lan40gRegisters, TheMsixWindowHoldsItsDwordsOnly) {
  Fit();
  Open();
  EXPECT_EQ(HwlGetMsixBarSize(adapter_), 0x8000u);
  for (const std::uint32_t index : {0u, 0x1FFFu}) {
    std::uint32_t value = 0;
    EXPECT_EQ(HwlWriteMsixBar32(adapter_, index, 0xC0DE0000 | index), HWL_SUCCESS);
    EXPECT_EQ(HwlReadMsixBar32(adapter_, index, &value), HWL_SUCCESS);
    EXPECT_EQ(value, 0xC0DE0000 | index);
  }
  std::uint32_t value = 0;
  EXPECT_EQ(_HwlLan40gReadMsixBar32(adapter_, 0x2000, &value), HWL_INVALID_PARAMETER);
  EXPECT_EQ(_HwlLan40gWriteMsixBar32(adapter_, 0x2000, 1), HWL_INVALID_PARAMETER);

  Fit([](sim::Lan40g& nic) { nic.msix_bar = false; });
  Open();
  EXPECT_EQ(HwlReadMsixBar32(adapter_, 0, &value), status::kFeatureNotEnabledInHw);
  EXPECT_EQ(HwlWriteMsixBar32(adapter_, 0, 1), status::kFeatureNotEnabledInHw);
}

// Each PHY type reads and writes by one clause, fetched from the firmware's
// link status when the module holds a stale one, so a write lands where the
// read of the same address looks; a type of no clause touches nothing.
TEST_F(Lan40gRegisters, EachPhyTypeReadsAndWritesByOneClause) {
  OpenWatchingMdio();
  const struct {
    std::uint8_t type;
    const char* clause;  // null: unidentified
  } kCases[] = {{0, "22"},  {1, "22"},  {17, "22"},      {18, "22"},      {2, "45"},       {11, "45"},
                {19, "45"}, {27, "45"}, {12, nullptr},   {16, nullptr},   {28, nullptr},   {255, nullptr}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "PHY type " << int{c.type});
    UsePhyType(c.type);
    const auto written = static_cast<std::uint16_t>(0x4000 + c.type);
    std::uint16_t read = 0;
    const HWL_STATUS expected = c.clause != nullptr ? HWL_SUCCESS : HWL_INVALID_PARAMETER;
    EXPECT_EQ(HwlWritePhyRegister16Ex(adapter_, 1, kPlainPhyRegister, written), expected);
    EXPECT_EQ(HwlReadPhyRegister16Ex(adapter_, 1, kPlainPhyRegister, &read), expected);
    EXPECT_EQ(hw_->link.phy_type, c.type);
    const std::vector<std::string> trace = TakeTrace();
    if (c.clause == nullptr) {
      EXPECT_TRUE(TakeClauses().empty());
      EXPECT_TRUE(Traced(trace, "_HwlLan40gWritePhyRegister16Ex: unidentified phy type.\n"));
      EXPECT_TRUE(Traced(trace, "_HwlLan40gReadPhyRegister16Ex: unidentified phy type.\n"));
      continue;
    }
    EXPECT_EQ(read, written);
    for (const std::string& clause : TakeClauses()) EXPECT_EQ(clause, c.clause);
  }
  // The plain calls are device 1's.
  UsePhyType(5);
  std::uint16_t read = 0;
  EXPECT_EQ(HwlWritePhyRegister16(adapter_, kPlainPhyRegister, 0x1357), HWL_SUCCESS);
  EXPECT_EQ(nic_->phy().Mmd(1, kPlainPhyRegister), 0x1357);
  EXPECT_EQ(HwlReadPhyRegister16(adapter_, kPlainPhyRegister, &read), HWL_SUCCESS);
  EXPECT_EQ(read, 0x1357);
}

// A port the MAC lacks, or a register or device that would spill into the
// next field of the command word, is refused before any MDIO register is
// written, for reads and writes alike.
TEST_F(Lan40gRegisters, FieldsOutsideTheCommandWordAreRefusedUntouched) {
  OpenWatchingMdio();
  const struct {
    const char* name;
    std::uint8_t type;
    std::uint32_t port;
    std::uint32_t device;
    std::uint32_t reg;
    const char* read_trace;
    const char* write_trace;
  } kCases[] = {
      {"clause-22 port 4", 0, 4, 1, 2, "_HwlLan40gReadPhyRegisterClause22: Port number out of boundaries <0;3>",
       "_HwlLan40gWritePhyRegisterClause22: Port number out of boundaries <0;3>"},
      {"clause-45 port 4", 5, 4, 1, 2, "_HwlLan40gReadPhyRegisterClause45: Port number out of boundaries <0;3>",
       "_HwlLan40gWritePhyRegisterClause45: Port number out of boundaries <0;3>"},
      {"clause-22 register 32", 0, 0, 1, 32, "_HwlLan40gReadPhyRegisterClause22: Register out of boundaries\n",
       "_HwlLan40gWritePhyRegisterClause22: Register out of boundaries\n"},
      {"clause-45 device 32", 5, 0, 32, 2, "_HwlLan40gReadPhyRegisterClause45: Register out of boundaries\n",
       "_HwlLan40gWritePhyRegisterClause45: Register out of boundaries\n"},
      {"clause-45 register 32", 5, 0, 1, 32, "_HwlLan40gReadPhyRegisterClause45: Register out of boundaries\n",
       "_HwlLan40gWritePhyRegisterClause45: Register out of boundaries\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    UsePhyType(c.type);
    hw_->func_caps.mdio_port = c.port;
    std::uint16_t read = 0xAAAA;
    nic_->registers.log.clear();
    EXPECT_EQ(HwlReadPhyRegister16Ex(adapter_, c.device, c.reg, &read), HWL_INVALID_PARAMETER);
    EXPECT_EQ(HwlWritePhyRegister16Ex(adapter_, c.device, c.reg, 0x1234), HWL_INVALID_PARAMETER);
    EXPECT_EQ(read, 0xAAAA);
    EXPECT_EQ(MdioWrites(), 0u);
    EXPECT_TRUE(TakeClauses().empty());
    const std::vector<std::string> trace = TakeTrace();
    EXPECT_TRUE(Traced(trace, c.read_trace));
    EXPECT_TRUE(Traced(trace, c.write_trace));
  }
  hw_->func_caps.mdio_port = 0;
}

// A command the MAC never finishes is polled ten times, a millisecond
// apart, then given up with status 1, for every command of both clauses.
TEST_F(Lan40gRegisters, ABusyCommandIsPolledTenTimesAMillisecondApart) {
  OpenWatchingMdio();
  nic_->timings.mdio_never_done = true;
  const struct {
    const char* name;
    HWL_STATUS (*access)(HwlAdapter*);
    const char* trace;
  } kCases[] = {
      {"clause-22 read",
       [](HwlAdapter* a) {
         std::uint16_t value = 0;
         return _HwlLan40gReadPhyRegisterClause22(a, 2, &value);
       },
       "_HwlLan40gReadPhyRegisterClause22: failed to read MAC register"},
      {"clause-22 write", [](HwlAdapter* a) { return _HwlLan40gWritePhyRegisterClause22(a, 2, 1); },
       "_HwlLan40gWritePhyRegisterClause22: failed to read MAC register"},
      {"clause-45 read",
       [](HwlAdapter* a) {
         std::uint16_t value = 0;
         return _HwlLan40gReadPhyRegisterClause45(a, 1, 2, &value);
       },
       "Failed to execute clause 45 'address' command"},
      {"clause-45 write", [](HwlAdapter* a) { return _HwlLan40gWritePhyRegisterClause45(a, 1, 2, 1); },
       "Failed to execute clause 45 'address' command"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    nic_->registers.log.clear();
    const std::uint64_t start = machine_.clock.Now();
    EXPECT_EQ(c.access(adapter_), HWL_INVALID_PARAMETER);
    std::vector<std::uint64_t> polls;
    for (const sim::RegisterAccess& access : nic_->registers.log) {
      if (!access.write && access.offset == kMdioCommand) polls.push_back(access.time);
    }
    ASSERT_EQ(polls.size(), 10u);
    // A millisecond apart, and a register access's own time more.
    for (std::size_t i = 1; i < polls.size(); ++i) {
      EXPECT_GE(polls[i] - polls[i - 1], sim::kMillisecond);
      EXPECT_LT(polls[i] - polls[i - 1], sim::kMillisecond + 10 * sim::kMicrosecond);
    }
    EXPECT_LT(machine_.clock.Now() - start, 10 * sim::kMillisecond);
    EXPECT_TRUE(Traced(TakeTrace(), c.trace));
  }
  // The count is the module's knob.
  test::ScopedRestore<Lan40gModulePollCounts> restore(gLan40gModulePolls);
  gLan40gModulePolls.MdioBusy = 3;
  nic_->registers.log.clear();
  EXPECT_EQ(_HwlLan40gWritePhyRegisterClause22(adapter_, 2, 1), HWL_INVALID_PARAMETER);
  EXPECT_EQ(nic_->registers.log.size(), 2u + 3u);  // data, command, three polls
}

// Every clause-45 read ends with the value the caller then holds, on
// success and on each failure; a read command still busy after its polls
// fails and leaves the caller's value, not the data register's stale one.
TEST_F(Lan40gRegisters, Clause45ReadsTraceTheValueTheCallerHolds) {
  OpenWatchingMdio();
  ASSERT_EQ(_HwlLan40gWritePhyRegisterClause45(adapter_, 1, 5, 0x1234), HWL_SUCCESS);  // MDIO commands 1 and 2
  const struct {
    const char* name;
    std::uint32_t port;
    std::uint32_t reg;
    std::optional<std::uint32_t> commands_done;  // MDIO commands the MAC completes, counted from the first
    HWL_STATUS status;
    std::uint16_t value;
  } kCases[] = {
      {"read", 0, 5, std::nullopt, HWL_SUCCESS, 0x1234},                   // commands 3 and 4
      {"register 32", 0, 32, std::nullopt, HWL_INVALID_PARAMETER, 0x7777},  // none
      {"port 4", 4, 5, std::nullopt, HWL_INVALID_PARAMETER, 0x7777},        // none
      {"read still busy", 1, 5, 5, HWL_INVALID_PARAMETER, 0x7777},          // 5 done, 6 stays busy
      {"address still busy", 2, 5, 5, HWL_INVALID_PARAMETER, 0x7777},       // 7 stays busy
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    hw_->func_caps.mdio_port = c.port;
    nic_->mdio_commands_done = c.commands_done;
    if (c.port < 4) nic_->registers.Set(kMdioData + 4 * c.port, 0x5A5A0000);  // what an earlier read left
    std::uint16_t value = 0x7777;
    EXPECT_EQ(_HwlLan40gReadPhyRegisterClause45(adapter_, 1, c.reg, &value), c.status);
    EXPECT_EQ(value, c.value);
    const std::vector<std::string> lines =
        LinesWith(TakeTrace(), "_HwlLan40gReadPhyRegisterClause45 returned value ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("returned value " + std::to_string(c.value) + ".\n"), std::string::npos) << lines[0];
  }
  hw_->func_caps.mdio_port = 0;
}

// A clause-45 write whose write command stays busy is not reported done.
TEST_F(Lan40gRegisters, AClause45WriteStillBusyFails) {
  OpenWatchingMdio();
  nic_->mdio_commands_done = 1;  // the address command completes, the write does not
  EXPECT_EQ(_HwlLan40gWritePhyRegisterClause45(adapter_, 1, 5, 0x1234), HWL_INVALID_PARAMETER);
  EXPECT_TRUE(Traced(TakeTrace(), "Failed to execute clause 45 'write' command"));
}

// The module keeps no PHY identifier.
TEST_F(Lan40gRegisters, ThePhyIdIsZero) {
  Fit();
  Open();
  std::uint32_t id = 0xFFFFFFFF;
  EXPECT_EQ(HwlGetPhyId(adapter_, &id), HWL_SUCCESS);
  EXPECT_EQ(id, 0u);
}

}  // namespace
}  // namespace lan40g_test
