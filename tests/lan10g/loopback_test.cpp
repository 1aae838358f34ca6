// The 10-gigabit module's loopback modes on one controller of each
// generation: each mode goes in and comes out again with its traces and
// what the model then has in force, dorran's analog trim, velnik's analog
// tables for the fibre external loopback, tessal's external loopback state,
// the PHY loopback slot, the link reset's pipeline restart, a reset that
// clears a loopback left in the hardware, and a semaphore firmware holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "adapters/module3/lan10g_i_loopback.h"
#include "hwl.h"
#include "shared/lan10g/lan10g_polls.h"
#include "sim/devices/lan10g/lan10g_phy_kinds.h"
#include "support/lan10g_controller.h"
#include "support/lan10g_names.h"
#include "support/operations_guard.h"
#include "support/statuses.h"

namespace lan10g_test {
namespace {

using Lan10gLoopback = Lan10gControllerTest;

constexpr std::uint16_t kDorranFibre = 0x5102;  // fibre
constexpr std::uint16_t kDorranBackplane = 0x5100;
constexpr std::uint16_t kVelnikXaui = 0x5206;
constexpr std::uint16_t kVelnikSfpPlus = 0x5208;

constexpr std::uint32_t kAutocMode = 0xE000;
constexpr std::uint32_t kAutocForceLinkUp = 0x1;
constexpr std::uint32_t kPhyLoopbackControl = 0x42B8;
constexpr std::uint32_t kPhyLoopback = 1u << 11;

void FitIntegratedPhy(sim::Lan10g& nic) { nic.UsePhy(sim::lan10g_phy::kIntegrated, sim::lan10g_phy::kIntegratedId, 0); }

// A fibre port up at 10 Gb/s with an SFP+ module of 10GBASE-SR.
void FitSrModule(sim::Lan10g& nic) {
  nic.media = sim::Lan10gMedia::kFiber;
  nic.BootLink(sim::Lan10gLink{});
  std::vector<std::uint8_t> image(sim::SfpModule::kSize, 0);
  image[0] = 0x03;
  image[3] = 0x10;
  nic.UseSfp(image);
}

HwlLinkSettings Settings(std::uint32_t mode) {
  return {.Size = 28,
          .AutoNegEnabled = 1,
          .AutoNegAdvertisedSpeedDuplex = 0x80,
          .AutoNegAdvertisedFlowControl = 0,
          .ForcedSpeedDuplex = 0,
          .LoopbackMode = mode,
          .Last = 0};
}

// The loopback lines of a trace, without the mask and the line end.
std::vector<std::string> TraceLines(const std::vector<std::string>& trace) {
  std::vector<std::string> lines;
  for (const std::string& line : trace) {
    std::string text = line.substr(9);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    lines.push_back(text);
  }
  return lines;
}

// The writes hold `run` one after another.
bool Holds(const std::vector<sim::Lan10gAnalogWrite>& writes, const std::vector<sim::Lan10gAnalogWrite>& run) {
  return std::search(writes.begin(), writes.end(), run.begin(), run.end()) != writes.end();
}

struct ModeCase {
  std::uint32_t mode;
  HWL_STATUS status;
  std::vector<std::string> applied;  // the trace of the way in
  sim::WireLoopback loopback;        // what the model has in force then
  bool plug;                         // the port its own far end
  std::uint32_t read_back;           // the mode the hardware shows
  std::vector<std::string> cleared;  // the trace of the way back to none
};

struct GenerationModes {
  const char* name;
  std::uint16_t device_id;
  void (*prepare)(sim::Lan10g&);
  std::vector<ModeCase> modes;
};

const std::string kGetFailed = "_HwlLan10gGetLoopbackMode failed!";
const std::string kApplyFailed = "_HwlLan10gApplyLoopbackMode failed!";
const std::vector<std::string> kMacIn = {"Entering MAC loopback", "Applied MAC loopback mode."};
const std::vector<std::string> kMacOut = {"Cleared MAC loopback mode."};

// Each mode from none and back to none, on one controller per generation.
TEST_F(Lan10gLoopback, EachModeGoesInAndComesOutOnEachGeneration) {
  using sim::WireLoopback;
  const GenerationModes kGenerations[] = {
      {"dorran",
       kDorranFibre,
       nullptr,
       {
           {1, HWL_SUCCESS, kMacIn, WireLoopback::kMac, false, 1, kMacOut},
           {2, status::kNotImplemented, {kApplyFailed}, WireLoopback::kNone, false, 0, {}},
           {3,
            HWL_SUCCESS,
            {"Setting up Brevik loopback"},
            WireLoopback::kTransceiver,
            false,
            3,
            {"Clearing Brevik loopback"}},
           // Nothing to set on a plain fibre port, and nothing the hardware shows.
           {4,
            HWL_SUCCESS,
            {"Setting external loopback for fiber", "Applied external loopback mode."},
            WireLoopback::kNone,
            false,
            0,
            {}},
       }},
      {"velnik",
       kVelnik,
       nullptr,
       {
           {1, HWL_SUCCESS, kMacIn, WireLoopback::kMac, false, 1, kMacOut},
           {2, status::kNotImplemented, {kApplyFailed}, WireLoopback::kNone, false, 0, {}},
           {3,
            HWL_SUCCESS,
            {"Setting up Talvo loopback", "Applied transceiver loopback mode."},
            WireLoopback::kTransceiver,
            false,
            3,
            {"Clearing Talvo loopback", "Cleared transceiver loopback mode."}},
           {4, status::kNotImplemented, {kApplyFailed}, WireLoopback::kNone, false, 0, {}},
       }},
      {"orvik",
       kOrvik,
       nullptr,
       {
           // No PHY with loopbacks: the mode read fails and counts as none.
           {1, HWL_SUCCESS, {kGetFailed, kMacIn[0], kMacIn[1]}, WireLoopback::kMac, false, 1, kMacOut},
           {2, status::kNotImplemented, {kGetFailed, kApplyFailed}, WireLoopback::kNone, false, 0, {kGetFailed}},
           {4, status::kNotImplemented, {kGetFailed, kApplyFailed}, WireLoopback::kNone, false, 0, {kGetFailed}},
       }},
      {"tessal",
       kTessal,
       FitIntegratedPhy,
       {
           {1, HWL_SUCCESS, kMacIn, WireLoopback::kMac, false, 1, kMacOut},
           {2,
            HWL_SUCCESS,
            {"Setting up PHY 10G PCS DSQ System Loopback", "Applied PHY loopback mode."},
            WireLoopback::kMac,
            false,
            2,
            {"Undo PHY 10G PCS DSQ System Loopback", "Cleared PHY loopback mode."}},
           {3, status::kNotImplemented, {kApplyFailed}, WireLoopback::kNone, false, 0, {}},
           {4,
            HWL_SUCCESS,
            {"Setting external loopback for copper", "Applied external loopback mode.",
             "External loopback mode  established."},
            WireLoopback::kNone,
            true,
            4,
            {"Cleared external loopback mode.", "PHY state  moved to autonegotiation."}},
       }},
  };
  for (const GenerationModes& generation : kGenerations) {
    SCOPED_TRACE(generation.name);
    Fit(generation.device_id, generation.prepare);
    Open();
    HwlSetDebugMask(LAN10G_TRACE_LINK);
    for (const ModeCase& c : generation.modes) {
      SCOPED_TRACE(c.mode);
      (void)TakeTrace();
      const HwlLinkSettings wanted = Settings(c.mode);
      EXPECT_EQ(_HwlLan10gSetLoopbackMode(adapter_, &wanted), c.status);
      EXPECT_EQ(TraceLines(TakeTrace()), c.applied);
      EXPECT_EQ(context_->AppliedLoopbackMode, c.status == HWL_SUCCESS ? c.mode : 0);
      EXPECT_EQ(nic_->wire.loopback(), c.loopback);
      EXPECT_EQ(nic_->wire.end(), c.plug ? sim::WireEnd::kPlug : sim::WireEnd::kNone);
      std::uint32_t mode = 0xFF;
      (void)_HwlLan10gGetLoopbackMode(adapter_, &mode);
      EXPECT_EQ(mode, c.read_back);
      if (c.loopback != WireLoopback::kNone || c.plug) EXPECT_TRUE(nic_->MacLink().up) << "its own partner";

      (void)TakeTrace();
      const HwlLinkSettings none = Settings(0);
      EXPECT_EQ(_HwlLan10gSetLoopbackMode(adapter_, &none), HWL_SUCCESS);
      EXPECT_EQ(TraceLines(TakeTrace()), c.cleared);
      EXPECT_EQ(context_->AppliedLoopbackMode, 0u);
      EXPECT_EQ(nic_->wire.loopback(), WireLoopback::kNone);
      EXPECT_EQ(nic_->wire.end(), sim::WireEnd::kNone);
    }
  }
  // A mode the generation lacks leaves the one applied as it was.
  const HwlLinkSettings mac = Settings(1);
  ASSERT_EQ(_HwlLan10gSetLoopbackMode(adapter_, &mac), HWL_SUCCESS);
  EXPECT_EQ(_HwlLan10gApplyLoopbackMode(adapter_, 3), status::kNotImplemented);
  EXPECT_EQ(context_->AppliedLoopbackMode, 1u);
  EXPECT_EQ(_HwlLan10gApplyLoopbackMode(adapter_, 5), status::kNotImplemented);
  EXPECT_EQ(_HwlLan10gRevertLoopbackMode(adapter_, 5), status::kNotImplemented);
  EXPECT_EQ(context_->AppliedLoopbackMode, 0u) << "a revert always leaves none recorded";
}

// A pipeline restart writes the shared code's copy of AUTOC back: each
// AUTOC a loopback writes must be that copy, or the restart undoes it (the
// MAC loopback's forced link would stay after its clear, the transceiver's
// mode would not take).
TEST_F(Lan10gLoopback, VelnikPipelineRestartsKeepTheAutocJustWritten) {
  Fit(kVelnik);
  Open();
  const std::uint32_t boot_mode = Register(kAutoc) & kAutocMode;
  ASSERT_NE(boot_mode, 0x6000u) << "a mode the transceiver loopback changes";
  const struct {
    std::uint32_t mode;
    std::uint32_t autoc_mode;
    bool forced;
  } kCases[] = {{1, 0x2000, true}, {0, boot_mode, false}, {3, 0x6000, false}, {0, boot_mode, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.mode);
    const HwlLinkSettings wanted = Settings(c.mode);
    ASSERT_EQ(_HwlLan10gSetLoopbackMode(adapter_, &wanted), HWL_SUCCESS);
    EXPECT_EQ(Register(kAutoc) & kAutocMode, c.autoc_mode);
    EXPECT_EQ((Register(kAutoc) & kAutocForceLinkUp) != 0, c.forced);
  }
}

// Dorran's MAC loopback trims the analog core (0x24 bit 4, bits 4-7 of 11
// to 13, each read, changed and written); the next mode change undoes the
// trim first, and only a trim that 0x24 shows.
TEST_F(Lan10gLoopback, DorranMacLoopbackTrimsTheAnalogCoreUntilTheNextChange) {
  Fit(kDorranFibre, [](sim::Lan10g& nic) {
    nic.SetAnalog(0x24, 0x40);
    nic.SetAnalog(11, 0x05);
    nic.SetAnalog(12, 0x0A);
  });
  Open();
  nic_->analog_writes.clear();
  const HwlLinkSettings mac = Settings(1);
  ASSERT_EQ(_HwlLan10gSetLoopbackMode(adapter_, &mac), HWL_SUCCESS);
  EXPECT_EQ(nic_->analog_writes, (std::vector<sim::Lan10gAnalogWrite>{
                                     {.reg = 0x24, .value = 0x50},
                                     {.reg = 11, .value = 0xF5},
                                     {.reg = 12, .value = 0xFA},
                                     {.reg = 13, .value = 0xF0},
                                 }));
  const HwlLinkSettings none = Settings(0);
  ASSERT_EQ(_HwlLan10gSetLoopbackMode(adapter_, &none), HWL_SUCCESS);
  EXPECT_EQ(nic_->Analog(0x24), 0x40);
  EXPECT_EQ(nic_->Analog(11), 0x05);
  EXPECT_EQ(nic_->Analog(12), 0x0A);
  EXPECT_EQ(nic_->Analog(13), 0x00);

  // Bits 4-7 set without the trim's mark in 0x24 are not the trim's.
  nic_->SetAnalog(11, 0xF5);
  ASSERT_EQ(_HwlLan10gSetLoopbackMode(adapter_, &none), HWL_SUCCESS);
  EXPECT_EQ(nic_->Analog(11), 0xF5);
}

// The velnik SFP+ port's external loopback through the link reset: the
// loopback table under the semaphore, in table order with a page select
// before each page, makes the port its own far end; mode 0 writes the
// defaults the same way. The XAUI port only traces. The virtual time of
// each reset is the figure.
TEST_F(Lan10gLoopback, VelnikFibreExternalLoopbackWritesTheAnalogTablesInOrder) {
  using W = sim::Lan10gAnalogWrite;
  const std::vector<W> kLoopback = {
      {.page = 0, .reg = 1, .value = 4},      {.page = 4, .reg = 121, .value = 0},
      {.page = 4, .reg = 130, .value = 252},  {.page = 0, .reg = 1, .value = 7},
      {.page = 7, .reg = 3, .value = 64},     {.page = 7, .reg = 7, .value = 0},
      {.page = 7, .reg = 11, .value = 32},    {.page = 7, .reg = 15, .value = 32},
      {.page = 7, .reg = 19, .value = 32},    {.page = 7, .reg = 23, .value = 32},
      {.page = 7, .reg = 27, .value = 0},     {.page = 7, .reg = 31, .value = 32},
      {.page = 7, .reg = 35, .value = 32},    {.page = 7, .reg = 39, .value = 0},
      {.page = 7, .reg = 43, .value = 32},    {.page = 7, .reg = 47, .value = 32},
      {.page = 7, .reg = 51, .value = 32},    {.page = 7, .reg = 55, .value = 32},
      {.page = 7, .reg = 59, .value = 32},    {.page = 0, .reg = 1, .value = 13},
      {.page = 13, .reg = 2, .value = 8},     {.page = 13, .reg = 5, .value = 8},
      {.page = 13, .reg = 8, .value = 8},     {.page = 13, .reg = 11, .value = 8},
      {.page = 13, .reg = 14, .value = 8},    {.page = 13, .reg = 17, .value = 8},
      {.page = 13, .reg = 20, .value = 8},    {.page = 13, .reg = 23, .value = 8},
      {.page = 13, .reg = 26, .value = 8},    {.page = 13, .reg = 29, .value = 8},
      {.page = 13, .reg = 32, .value = 16},   {.page = 13, .reg = 35, .value = 24},
      {.page = 13, .reg = 38, .value = 24},   {.page = 13, .reg = 41, .value = 24},
  };
  // The defaults: the same writes with the other column's values.
  std::vector<W> defaults = kLoopback;  // NOLINT: a copy changed below
  for (W& write : defaults) {
    if (write.reg == 1 && write.page == 0) continue;
    if (write.page == 4) write.value = write.reg == 121 ? 52 : 24;
    if (write.page == 7) write.value = write.reg == 3 ? 192 : write.value == 0 ? 128 : 160;
    if (write.page == 13) write.value = static_cast<std::uint8_t>(write.value + 128);
  }

  Fit(kVelnikXaui);
  Open();
  HwlSetDebugMask(LAN10G_TRACE_LINK);
  (void)TakeTrace();
  EXPECT_EQ(_HwlLan10gApplyLoopbackMode(adapter_, 4), HWL_SUCCESS);
  EXPECT_EQ(TraceLines(TakeTrace()),
            (std::vector<std::string>{"Setting external loopback for XAUI", "Applied external loopback mode."}));
  EXPECT_EQ(context_->AppliedLoopbackMode, 4u);

  Fit(kVelnikSfpPlus, FitSrModule);
  Open();
  std::uint32_t abilities = 0;
  ASSERT_EQ(HwlGetPhySpeedAbilities(adapter_, &abilities), HWL_SUCCESS);
  ASSERT_EQ(abilities, 0x40u) << "an SR module";
  HwlSetDebugMask(LAN10G_TRACE_LINK);
  nic_->analog_writes.clear();
  (void)TakeTrace();
  HwlLinkSettings own{};
  ASSERT_EQ(HwlGetLinkSettings(adapter_, &own), HWL_SUCCESS);
  ASSERT_EQ(own.LoopbackMode, 0u);
  HwlLinkSettings external = own;
  external.LoopbackMode = 4;
  HwlLinkState state{};
  std::uint64_t start = machine_.clock.Now();
  ASSERT_EQ(HwlResetLink(adapter_, &external, &state), HWL_SUCCESS);
  const std::uint64_t in_ns = machine_.clock.Now() - start;
  std::vector<std::string> lines = TraceLines(TakeTrace());
  EXPECT_TRUE(Traced(lines, "Setting external loopback for fiber"));
  EXPECT_TRUE(Traced(lines, "Applying analog settings for external loopback"));
  EXPECT_TRUE(Traced(lines, "Applied external loopback mode."));
  // The mode's reads around it select pages too.
  EXPECT_TRUE(Holds(nic_->analog_writes, kLoopback));
  EXPECT_EQ(nic_->wire.end(), sim::WireEnd::kPlug);
  EXPECT_EQ(Register(kAutoc) & kAutocMode, 0x6000u) << "the pipeline restart keeps the port's mode";
  EXPECT_EQ(state.LinkEstablished, 1);
  EXPECT_EQ(state.LoopbackMode, 4u);

  nic_->analog_writes.clear();
  start = machine_.clock.Now();
  ASSERT_EQ(HwlResetLink(adapter_, &own, nullptr), HWL_SUCCESS);
  const std::uint64_t out_ns = machine_.clock.Now() - start;
  lines = TraceLines(TakeTrace());
  EXPECT_TRUE(Traced(lines, "Applying default analog settings"));
  EXPECT_TRUE(Traced(lines, "Cleared external loopback mode."));
  EXPECT_TRUE(Holds(nic_->analog_writes, defaults));
  EXPECT_EQ(nic_->wire.end(), sim::WireEnd::kNone);
  EXPECT_EQ(context_->AppliedLoopbackMode, 0u);
  RecordProperty("reset_link_into_external_loopback_us", static_cast<int>(in_ns / 1000));
  RecordProperty("reset_link_out_of_external_loopback_us", static_cast<int>(out_ns / 1000));
  std::printf("HwlResetLink into velnik external loopback: %llu us, out of it: %llu us (virtual)\n",
              static_cast<unsigned long long>(in_ns / 1000), static_cast<unsigned long long>(out_ns / 1000));
}

// Tessal's external loopback says whether the PHY's state followed: at
// once it is established; a PHY slower than the module's reads is NOT, and
// one slower than the 2 s after the clear has NOT moved back.
TEST_F(Lan10gLoopback, TessalExternalLoopbackTellsWhetherThePhyStateFollowed) {
  Fit(kTessal, FitIntegratedPhy);
  Open();
  HwlSetDebugMask(LAN10G_TRACE_LINK);
  const struct {
    std::uint64_t phy_ms;  // the PHY's state follows its control this much later
    const char* established;
    const char* moved;
  } kCases[] = {
      {0, "External loopback mode  established.", "PHY state  moved to autonegotiation."},
      {3000, "External loopback mode NOT established.", "PHY state NOT moved to autonegotiation."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.phy_ms);
    nic_->phy()->line_loopback_ns = c.phy_ms * sim::kMillisecond;
    (void)TakeTrace();
    const HwlLinkSettings external = Settings(4);
    ASSERT_EQ(_HwlLan10gSetLoopbackMode(adapter_, &external), HWL_SUCCESS);
    EXPECT_TRUE(Traced(TraceLines(TakeTrace()), c.established));
    HwlDelayMilliseconds(4000);  // the state settles
    const HwlLinkSettings none = Settings(0);
    ASSERT_EQ(_HwlLan10gSetLoopbackMode(adapter_, &none), HWL_SUCCESS);
    EXPECT_TRUE(Traced(TraceLines(TakeTrace()), c.moved));
    HwlDelayMilliseconds(4000);
  }
}

// Slot 207 on dorran and velnik: a tnx PHY's 4.0 bit 14, else 0x42B8 bit
// 11, which a mode in force refuses to turn on; the later generations have
// no such slot.
TEST_F(Lan10gLoopback, PhyLoopbackIsTheTnxPhysOrTheMacsBit) {
  Fit(kVelnikCopper, [](sim::Lan10g& nic) { nic.UsePhy(sim::lan10g_phy::kTnx, 0x00A19410, 0); });
  Open();
  ASSERT_EQ(HwlSetPhyLoopback(adapter_, 1), HWL_SUCCESS);
  EXPECT_EQ(nic_->phy()->Peek(4, 0) & 0x4000, 0x4000);
  EXPECT_EQ(nic_->wire.loopback(), sim::WireLoopback::kPhy);
  ASSERT_EQ(HwlSetPhyLoopback(adapter_, 0), HWL_SUCCESS);
  EXPECT_EQ(nic_->phy()->Peek(4, 0) & 0x4000, 0);
  EXPECT_EQ(Register(kPhyLoopbackControl), 0u);

  Fit(kDorranBackplane);
  Open();
  const struct {
    std::uint32_t mode;  // the loopback in force
    std::uint32_t on;
    HWL_STATUS status;
    std::uint32_t bit;  // 0x42B8 bit 11 afterwards
  } kCases[] = {{0, 1, HWL_SUCCESS, kPhyLoopback},
                {0, 0, HWL_SUCCESS, 0},
                {1, 1, status::kNotImplemented, 0},
                {1, 0, HWL_SUCCESS, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " on " << c.on);
    const HwlLinkSettings wanted = Settings(c.mode);
    ASSERT_EQ(_HwlLan10gSetLoopbackMode(adapter_, &wanted), HWL_SUCCESS);
    EXPECT_EQ(HwlSetPhyLoopback(adapter_, c.on), c.status);
    EXPECT_EQ(Register(kPhyLoopbackControl) & kPhyLoopback, c.bit);
  }

  Fit(kTessal);
  Open();
  EXPECT_EQ(HwlSetPhyLoopback(adapter_, 1), status::kNotImplemented);
  EXPECT_EQ(_HwlLan10gSetPhyLoopback(nullptr, 1), status::kAdapterHandleIsInvalid);
}

// A link reset to velnik's transceiver loopback restarts the pipeline once
// more after the mode is in: AUTOC's flipped write and its write back.
TEST_F(Lan10gLoopback, VelnikTransceiverLinkResetRestartsThePipeline) {
  Fit(kVelnik);
  Open();
  auto autoc_writes = [this] {
    std::size_t count = 0;
    for (const sim::RegisterAccess& access : nic_->registers.log) count += access.write && access.offset == kAutoc;
    return count;
  };
  HwlLinkSettings transceiver = Settings(3);
  nic_->registers.log.clear();
  ASSERT_EQ(HwlResetLink(adapter_, &transceiver, nullptr), HWL_SUCCESS);
  const std::size_t by_reset = autoc_writes();
  EXPECT_EQ(context_->AppliedLoopbackMode, 3u);

  const HwlLinkSettings none = Settings(0);
  ASSERT_EQ(_HwlLan10gSetLoopbackMode(adapter_, &none), HWL_SUCCESS);
  nic_->registers.log.clear();
  ASSERT_EQ(_HwlLan10gSetLoopbackMode(adapter_, &transceiver), HWL_SUCCESS);
  EXPECT_EQ(by_reset, autoc_writes() + 2);
}

// A reset finds what the hardware still holds (analog registers and PHYs
// outlast the device reset) and clears it.
TEST_F(Lan10gLoopback, AResetClearsALoopbackLeftInTheHardware) {
  const struct {
    const char* name;
    std::uint16_t device_id;
    void (*prepare)(sim::Lan10g&);
    void (*leave)(sim::Lan10g&);
  } kCases[] = {
      {"velnik transceiver", kVelnik, nullptr,
       [](sim::Lan10g& nic) {
         nic.SetAnalog(0x86, 0x02, 4);
         nic.SetAnalog(0, 0x01, 4);
       }},
      {"tessal PHY", kTessal, FitIntegratedPhy, [](sim::Lan10g& nic) { nic.phy()->Poke(3, 0, 0x4000); }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Fit(c.device_id, c.prepare);
    Open();
    c.leave(*nic_);
    ASSERT_NE(nic_->wire.loopback(), sim::WireLoopback::kNone);
    EXPECT_EQ(HwlResetAdapter(adapter_), HWL_SUCCESS);
    EXPECT_EQ(nic_->wire.loopback(), sim::WireLoopback::kNone);
    EXPECT_EQ(context_->AppliedLoopbackMode, 0u);
  }
}

// Firmware holding the analog core's semaphore: the mode's register part
// still runs, its analog writes do not, and the refusal is the answer.
TEST_F(Lan10gLoopback, VelnikSemaphoreRefusalSkipsTheAnalogWrites) {
  test::ScopedRestore<lan10g_poll_counts> polls(lan10g_polls);
  lan10g_polls.swfw_sync = 2;
  Fit(kVelnik);
  Open();
  const std::uint32_t boot_mode = Register(kAutoc) & kAutocMode;
  nic_->swfw_sync().Hold(0x8, std::nullopt);
  HwlSetDebugMask(LAN10G_TRACE_LINK);
  nic_->analog_writes.clear();
  (void)TakeTrace();

  EXPECT_LT(static_cast<std::int32_t>(_HwlLan10gApplyLoopbackMode(adapter_, 3)), 0) << "the shared code's refusal";
  EXPECT_EQ(Register(kAutoc) & kAutocMode, 0x6000u) << "the register part ran";
  EXPECT_TRUE(nic_->analog_writes.empty());
  EXPECT_EQ(context_->AppliedLoopbackMode, 0u);

  nic_->SetAnalog(0x86, 0x02, 4);
  EXPECT_LT(static_cast<std::int32_t>(_HwlLan10gRevertLoopbackMode(adapter_, 3)), 0);
  EXPECT_EQ(Register(kAutoc) & kAutocMode, boot_mode) << "the mode came back";
  EXPECT_TRUE(nic_->analog_writes.empty());
  EXPECT_EQ(nic_->Analog(0x86, 4), 0x02);
  EXPECT_EQ(context_->AppliedLoopbackMode, 0u);

  std::uint32_t mode = 0xFF;
  EXPECT_LT(static_cast<std::int32_t>(_HwlLan10gGetLoopbackMode(adapter_, &mode)), 0);
  EXPECT_EQ(mode, 0u);
  EXPECT_TRUE(Traced(TraceLines(TakeTrace()), "Clearing Talvo loopback"));
  nic_->swfw_sync().ReleaseAll();
}

}  // namespace
}  // namespace lan10g_test
