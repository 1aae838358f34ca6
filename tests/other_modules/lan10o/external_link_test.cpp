// Link and loopback on ports with an external PHY (types 4, 8 and 9 up):
// the link from the PHY firmware's state, link and speed registers, what
// changed per adapter, and PHY loopback (type 9 resets the adapter to enter
// and to leave it).
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "adapters/module4/lan10o_i_link.h"
#include "support/lan10o_controller.h"

namespace lan10o_external_link_test {
namespace {

constexpr std::uint64_t kMs = 1000000;

class Lan10oExternalLink : public test::Lan10oControllerTest {
 protected:
  // Function 0's port with a type-4 PHY at address 2, function 1's with a
  // type-9 PHY at address 3; each function opened with bit 29 and reset, so
  // that the PHY firmware runs.
  void Bring(const std::string& wire = "echo") {
    test::Lan10oBoardSpec spec{.eeprom = test::Lan10oPhyImage(0x0409, 0x0203), .wire = wire};
    spec.phy = {"{ kind = \"firmware10g\", address = 2 }", "{ kind = \"firmware10g\", address = 3 }"};
    Fit(spec);
    for (const std::uint32_t f : {0u, 1u}) {
      Open(f, test::kLan10oOpenPhy);
      ASSERT_EQ(HwlResetAdapter(adapters_[f]), HWL_SUCCESS);
    }
  }
  sim::FirmwarePhy45& Firmware(std::uint32_t f) { return *board().mdio().firmware(f); }
  // The PHY resets a function's PHY took (its script's first row).
  std::size_t PhyResets(std::uint32_t f) {
    std::size_t resets = 0;
    const auto& log = Firmware(f).log();
    for (std::size_t i = 0; i < log.size(); ++i) {
      resets += log[i].op == sim::Mdio45Op::kWrite && log[i].device == 1 && log[i].reg == 0 && log[i].value == 0x8000;
    }
    return resets;
  }
  HwlLinkState State(std::uint32_t f) {
    HwlLinkState state{};
    EXPECT_EQ(HwlGetLinkState(adapters_[f], &state), HWL_SUCCESS);
    return state;
  }
  HWL_STATUS SetLoopback(std::uint32_t f, std::uint32_t mode) {
    HwlLinkSettings settings{};
    EXPECT_EQ(HwlGetLinkSettings(adapters_[f], &settings), HWL_SUCCESS);
    settings.LoopbackMode = mode;
    return HwlResetLink(adapters_[f], &settings, nullptr);
  }
};

// Up at 10 Gb/s with the firmware ready and the link bit set; 1 Gb/s from
// the speed register's 0x03; down without a partner. Media 1 on type 4,
// none on type 9; what changed is each adapter's own.
TEST_F(Lan10oExternalLink, LinkComesFromThePhy) {
  Bring();
  const struct {
    std::uint32_t f;
    std::uint32_t media;
  } kPorts[] = {{0, 1}, {1, 0xFFFF}};
  for (const auto& p : kPorts) {
    SCOPED_TRACE(p.f);
    const HwlLinkState state = State(p.f);
    EXPECT_EQ(state.LinkEstablished, 1);
    EXPECT_EQ(state.MediaPresent, 1);
    EXPECT_EQ(state.LinkSpeedDuplex, 0x80u);
    EXPECT_EQ(state.MediaType, p.media);
    EXPECT_EQ(state.LoopbackMode, 0u);
  }
  EXPECT_TRUE(HwlHasLinkStateChanged(adapters_[0]));
  EXPECT_TRUE(HwlHasLinkStateChanged(adapters_[1]));
  EXPECT_FALSE(HwlHasLinkStateChanged(adapters_[0]));

  Firmware(0).SetPartner(sim::Phy45Partner{.speed = 1000});
  EXPECT_EQ(State(0).LinkSpeedDuplex, 0x20u);
  EXPECT_FALSE(HwlHasLinkStateChanged(adapters_[0]));

  board().mdio().SetPlugged(1, false);
  const HwlLinkState down = State(1);
  EXPECT_EQ(down.LinkEstablished, 0);
  EXPECT_EQ(down.MediaPresent, 0);
  EXPECT_EQ(down.LinkSpeedDuplex, 0u);
  EXPECT_TRUE(HwlHasLinkStateChanged(adapters_[1]));
  EXPECT_FALSE(HwlHasLinkStateChanged(adapters_[0]));

  // A firmware not ready reports no link, whatever the cable.
  Firmware(0).never_ready = true;
  EXPECT_EQ(State(0).LinkEstablished, 0);
}

// With bit 15 of the port's mode register set, a link seen up sets the
// function's bits in the port control register and waits 500 ms.
TEST_F(Lan10oExternalLink, PortModeBitFifteenSetsThePortControl) {
  Bring();
  for (const std::uint32_t f : {0u, 1u}) {
    SCOPED_TRACE(f);
    board().indirect.Set(0x2010 + 0x200 * f, 0x8000);
    board().registers.Set(0x30, 0);
    const std::uint64_t start = machine_.clock.Now();
    EXPECT_EQ(State(f).LinkEstablished, 1);
    EXPECT_GE(machine_.clock.Now() - start, 500 * kMs);
    EXPECT_EQ(board().registers.Value(0x30), f == 1 ? 0x2Du : 0x1Du);
    board().indirect.Set(0x2010 + 0x200 * f, 0);
  }
}

// LoopbackMode 2 sets 4.0xC000 bit 14 and frames come back from the PHY
// whatever the cable; type 9 resets its adapter once to enter (its script
// then loops too) and once to leave, type 4 never. Mode 0 clears the bit.
TEST_F(Lan10oExternalLink, PhyLoopbackLoopsFrames) {
  Bring("none");
  for (const std::uint32_t f : {0u, 1u}) {
    SCOPED_TRACE(f);
    const std::size_t resets = PhyResets(f);
    ASSERT_EQ(HwlStartAdapter(adapters_[f]), HWL_SUCCESS);
    ASSERT_EQ(SetLoopback(f, 2), HWL_SUCCESS);
    ASSERT_EQ(SetLoopback(f, 3), HWL_SUCCESS);  // already in loopback: no second reset
    EXPECT_EQ(PhyResets(f) - resets, f == 1 ? 1u : 0u);
    EXPECT_TRUE(Firmware(f).InLoopback());
    if (f == 1) EXPECT_EQ(Firmware(f).Peek(3, 0x26), 0x0E03);
    EXPECT_EQ(State(f).LoopbackMode, 2u);

    std::vector<std::uint8_t> frame(64, static_cast<std::uint8_t>(0x40 + f));
    std::fill_n(frame.begin(), 6, 0xFF);
    ASSERT_EQ(HwlTransmitData(adapters_[f], frame.data(), 64, nullptr), HWL_SUCCESS);
    std::vector<std::uint8_t> back(2048);
    std::uint32_t length = 2048;
    ASSERT_EQ(HwlReceiveData(adapters_[f], back.data(), &length, nullptr), HWL_SUCCESS);
    back.resize(length);
    EXPECT_EQ(back, frame);
    EXPECT_EQ(model(f).wire().sent[model(f).wire().sent.size() - 1].route, sim::WireRoute::kPhyLoopback);

    ASSERT_EQ(SetLoopback(f, 0), HWL_SUCCESS);
    EXPECT_EQ(PhyResets(f) - resets, f == 1 ? 2u : 0u);
    EXPECT_FALSE(Firmware(f).InLoopback());
    if (f == 1) EXPECT_EQ(Firmware(f).Peek(3, 0x26), 0x0E00);
    EXPECT_EQ(State(f).LoopbackMode, 0u);
  }
}

}  // namespace
}  // namespace lan10o_external_link_test
