// A gigabit context whose PHY read_reg/write_reg slots reach simulated PHYs
// on an MDIO bus directly, with no MAC register path in between: each slot
// access goes to the bus at phy.addr, its offset decoded as the PHY family's
// register routines encode pages. The MAC's own registers (device control,
// status, manageability control) are a small register file of the adapter;
// the PHY reset bit of device control drives the PHYs' reset line.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <optional>
#include <vector>

#include "lan1g_fixture.h"
#include "shared/lan1g/lan1g_hw.h"
#include "sim/devices/blocks/phy/mdio_bus.h"
#include "sim/devices/blocks/phy/phy.h"
#include "sim/devices/blocks/register_file.h"

namespace lan1g_test {

// Whether a line of the trace holds the text.
inline bool Traced(const std::vector<std::string>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

class PhyBench {
 public:
  // How a slot offset names a page and a register.
  enum class Paging {
    kNone,     // register = offset & 0x1F (the m88, vexa and harbold routines)
    kQuarn,    // an offset above 15 is first written whole to register 31
    kWimbrel,  // offset >> 16 written to register 22 before each access
  };

  explicit PhyBench(Paging paging = Paging::kNone);
  PhyBench(const PhyBench&) = delete;
  PhyBench& operator=(const PhyBench&) = delete;

  // The context whose slots are bound; nothing else of it is set.
  lan1g_hw& hw() { return context_.hw; }

  // One slot access as the shared code made it.
  struct Access {
    bool write = false;
    std::uint32_t offset = 0;
    std::uint16_t value = 0;  // written, or read (0 for a failed read)
    bool operator==(const Access&) const = default;
  };
  std::vector<Access> Writes() const;
  std::vector<std::uint32_t> ReadOffsets() const;

  sim::MdioBus bus;
  Paging paging;
  // Accesses of this slot offset fail with -2 without reaching the bus.
  std::optional<std::uint32_t> fail_read;
  std::optional<std::uint32_t> fail_write;
  std::vector<Access> log;

 private:
  // The slots find the bench from the context they are given: it is the
  // first member of a standard-layout record that also points back here.
  struct Context {
    lan1g_hw hw{};
    PhyBench* bench = nullptr;
  };
  static PhyBench& Of(lan1g_hw* hw);
  static std::int32_t ReadSlot(lan1g_hw* hw, std::uint32_t offset, std::uint16_t* data);
  static std::int32_t WriteSlot(lan1g_hw* hw, std::uint32_t offset, std::uint16_t data);
  // Selects the page the offset names; the register to access.
  std::optional<std::uint8_t> Select(std::uint32_t offset);

  Context context_;
};

// The MAC registers the PHY routines touch.
inline const sim::Register kPhyBenchMacRegisters[] = {
    {.name = "device control", .offset = LAN1G_CTRL, .width = 4},
    {.name = "status", .offset = LAN1G_STATUS, .width = 4},
    {.name = "manageability control", .offset = LAN1G_MANC, .width = 4},
};

// An open adapter, its MAC register file and a bench whose context is that
// adapter's; `Attach` puts a PHY on the bus (and on the reset line).
class Lan1gPhyBenchTest : public Lan1gAdapterTest {
 protected:
  explicit Lan1gPhyBenchTest(PhyBench::Paging paging = PhyBench::Paging::kNone);

  sim::Phy& Attach(std::uint8_t address, const sim::PhyKind& kind, std::uint32_t id,
                   std::optional<sim::CopperPartner> partner = std::nullopt);
  lan1g_hw& hw() { return bench_.hw(); }

  sim::RegisterFile mac_;
  PhyBench bench_;
  std::vector<std::unique_ptr<sim::Phy>> phys_;
};

}  // namespace lan1g_test
