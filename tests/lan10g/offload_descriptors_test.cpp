// The offload bits of a 10-gigabit transmit: what each step adds to the data
// and context descriptors by enabled feature, request flag and MAC type,
// which answer and context request the steps leave, and the traces that
// show them. An open adapter of the tests' module carries a bare module
// context (an advanced queue 0, a legacy queue 1): no controller runs. A
// started controller shows a transmit putting the context first.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "adapters/module3/lan10g_context.h"
#include "adapters/module3/lan10g_txrx_offload.h"
#include "hwl_features.h"
#include "sim/devices/blocks/dma_ring/dma_ring.h"
#include "support/lan10g_controller.h"
#include "support/open_adapter.h"
#include "support/ring_words.h"
#include "support/statuses.h"
#include "winnt_wdm/library/hwl_os.h"

namespace lan10g_test {
namespace {

constexpr std::uint32_t kAdvancedQueue = 0;
constexpr std::uint32_t kLegacyQueue = 1;
constexpr std::uint32_t kDataCommand = 0x2B300000;  // what a transmit starts the data descriptor with
constexpr std::uint32_t kCurrentSa = 3;
constexpr std::size_t kLinkSecurityTxMode = 72;
constexpr HWL_DEBUG_MASK kOffloadTraces = 0x8 | 0x20;

constexpr std::uint32_t kDorranCode = LAN10G_CODE_DORRAN;
constexpr std::uint32_t kVelnikCode = LAN10G_CODE_VELNIK;
constexpr std::uint32_t kTessalCode = LAN10G_CODE_TESSAL;
constexpr std::uint32_t kOrvikCode = LAN10G_CODE_ORVIK;
constexpr std::uint32_t kVfCode = LAN10G_CODE_VF;

// MAC 14, IP 20, IPv4, TCP with a 20-byte header, MSS 1460, payload 5000,
// ESP trailer 0x21, FCoE frame 72; a stale context index.
Lan10gTxOffloadRecord Record(std::uint16_t requests, std::uint16_t ipv4 = 1, std::uint16_t l4_type = 1) {
  Lan10gTxOffloadRecord r{};
  r.RequestFlags = requests;
  r.MacHeaderLength = 14;
  r.IpHeaderLength = 20;
  r.Ipv4 = ipv4;
  r.L4HeaderLength = 20;
  r.L4Type = l4_type;
  r.MaximumSegmentSize = 1460;
  r.PayloadLength = 5000;
  r.ContextIndex = 5;
  r.EspTrailerLength = 0x21;
  r.FcoeFrameLength = 72;
  return r;
}

class Lan10gOffloadDescriptors : public test::OpenAdapterTest {
 protected:
  Lan10gOffloadDescriptors() : OpenAdapterTest(0x0006) {
    context_->TxQueueCount = 2;
    context_->TxQueues = queues_.data();
    queues_[kAdvancedQueue].DescriptorType = 1;
    queues_[kLegacyQueue].DescriptorType = 0;
    adapter_->ModuleContext = context_.get();
    // Four SAs, the last current.
    Ops().GetIpsecSaCount = [](HwlAdapter*) -> std::uint32_t { return 4; };
    std::array<HwlIpsecSa, 4> table{};
    HwlIpsecConfiguration ipsec{};
    ipsec.SaTable = table.data();
    ipsec.CurrentSa = kCurrentSa;
    EXPECT_EQ(HwlSetIpsecConfiguration(adapter_, &ipsec), HWL_SUCCESS);
    HwlSetDebugMask(kOffloadTraces);
  }
  void TearDown() override {
    HwlResetTraceState();
    adapter_->ModuleContext = nullptr;
    OpenAdapterTest::TearDown();
  }

  void SetRecord(std::uint16_t requests, std::uint16_t ipv4 = 1, std::uint16_t l4_type = 1) {
    const Lan10gTxOffloadRecord r = Record(requests, ipv4, l4_type);
    std::memcpy(&adapter_->TxOffloadConfiguration, &r, sizeof(r));
  }
  void SetLinkSecurityTxMode(std::uint32_t mode) {
    std::memcpy(adapter_->WiresafeConfiguration.Data + kLinkSecurityTxMode, &mode, sizeof(mode));
  }
  void SetSaMode(std::uint32_t mode) { adapter_->IpsecConfiguration.SaTable[kCurrentSa].Settings[2] = mode; }
  // The trace texts, without their categories.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const std::string& line : Trace()) texts.push_back(line.substr(9));
    return texts;
  }

  std::unique_ptr<Lan10gAdapterContext> context_ = std::make_unique<Lan10gAdapterContext>();
  std::array<Lan10gTxQueue, 2> queues_{};
};

struct OffloadCase {
  const char* name;
  std::uint32_t code;
  std::uint32_t features;
  std::uint16_t requests;
  std::uint16_t ipv4;
  std::uint16_t l4_type;  // 0 UDP, 1 TCP, 2 SCTP
  std::uint32_t link_tx_mode;
  std::uint32_t sa_mode;
  DescriptorWords context_in;  // the context descriptor as handed in
  HWL_STATUS status;
  DescriptorWords data;  // added to the data command
  DescriptorWords context;
  std::uint8_t needs_context;
};

// MAC 14 from bit 9, IP 20 in the low byte.
constexpr std::uint32_t kHeaders = 14 << 9 | 20;
constexpr std::uint32_t kPayload = 5000u << 14;
constexpr std::uint32_t kSegment = 1460u << 16 | 20 << 8;
// FCoE: 72 - 8 = 64 in the context's low bits and the data's payload field.
constexpr std::uint32_t kFcoeLength = 64;

// clang-format off
const OffloadCase kCases[] = {
    // Segmentation, SCTP and checksums: one of the three, in that order.
    {"segmentation", kVelnikCode, 0x2000, 0x10, 1, 1, 0, 0, {}, HWL_SUCCESS,
     {0, 0, 0x82000000, 0x300 | kPayload}, {kHeaders, 0, 0x20200C00, kSegment}, 1},
    {"segmentation by the later feature, UDP, on dorran", kDorranCode, 0x20000, 0x10, 0, 0, 0, 0, {}, HWL_SUCCESS,
     {0, 0, 0x82000000, 0x300 | kPayload}, {kHeaders, 0, 0x20200000, kSegment}, 1},
    {"segmentation before SCTP", kVelnikCode, 0x202000, 0x30, 1, 1, 0, 0, {}, HWL_SUCCESS,
     {0, 0, 0x82000000, 0x300 | kPayload}, {kHeaders, 0, 0x20200C00, kSegment}, 1},
    {"SCTP CRC", kVelnikCode, 0x200000, 0x30, 1, 2, 0, 0, {}, HWL_SUCCESS,
     {0, 0, 0x02000000, 0x200}, {kHeaders, 0, 0x20201400, 0}, 1},
    {"SCTP CRC with the IP checksum, IPv6", kOrvikCode, 0x200001, 0x20, 0, 2, 0, 0, {}, HWL_SUCCESS,
     {0, 0, 0x02000000, 0x300}, {kHeaders, 0, 0x20201000, 0}, 1},
    {"SCTP CRC on dorran", kDorranCode, 0x200000, 0x30, 1, 2, 0, 0, {}, status::kNotImplemented, {}, {}, 0},
    {"TCP checksum", kVelnikCode, 0x4, 0x10, 1, 1, 0, 0, {}, HWL_SUCCESS,
     {0, 0, 0x02000000, 0x200}, {kHeaders, 0, 0x20200C00, 0}, 1},
    {"UDP checksum, IPv6, on dorran", kDorranCode, 0x8, 0x20, 0, 0, 0, 0, {}, HWL_SUCCESS,
     {0, 0, 0x02000000, 0x200}, {kHeaders, 0, 0x20200000, 0}, 1},
    {"IP checksum of an SCTP frame", kVelnikCode, 0x1, 0x2, 1, 2, 0, 0, {}, HWL_SUCCESS,
     {0, 0, 0x02000000, 0x100}, {kHeaders, 0, 0x20201400, 0}, 1},
    {"IPsec header checksum", kVelnikCode, 0x20000000, 0x200, 1, 1, 0, 0, {}, HWL_SUCCESS,
     {0, 0, 0x02000000, 0x400}, {kHeaders, 0, 0x20202C21, 0}, 1},
    {"every checksum feature", kVelnikCode, 0x2000000D, 0x1, 1, 1, 0, 0, {}, HWL_SUCCESS,
     {0, 0, 0x02000000, 0x700}, {kHeaders, 0, 0x20202C21, 0}, 1},
    // A feature whose request is missing builds no context, and a context
    // no step built is not asked for.
    {"checksum feature without its request", kVelnikCode, 0x4, 0x20, 1, 1, 0, 0, {}, HWL_SUCCESS, {}, {}, 0},
    {"default features", kVelnikCode, 0x50, 0x10, 1, 1, 0, 0, {}, HWL_SUCCESS, {}, {}, 0},
    // Link security or IPsec.
    {"link security", kVelnikCode, 0x4000, 0, 1, 1, 2, 0, {}, HWL_SUCCESS, {0, 0, 0x40000, 0}, {}, 0},
    {"link security drops a checksum's context", kTessalCode, 0x4004, 0x10, 1, 1, 1, 0, {}, HWL_SUCCESS,
     {0, 0, 0x02040000, 0x200}, {kHeaders, 0, 0x20200C00, 0}, 0},
    {"link security on dorran", kDorranCode, 0x4000, 0, 1, 1, 2, 0, {}, status::kNotImplemented, {}, {}, 0},
    {"IPsec, encrypting", kVelnikCode, 0xC000, 0, 1, 1, 0, 2, {}, HWL_SUCCESS,
     {0, 0, 0, 0x400}, {kHeaders, kCurrentSa, 0x20206C21, 0}, 1},
    {"IPsec, authenticating", kVelnikCode, 0x8000, 0, 1, 1, 0, 1, {0, 0, 0x4000, 0}, HWL_SUCCESS,
     {0, 0, 0, 0x400}, {kHeaders, kCurrentSa, 0x20202C21, 0}, 1},
    {"IPsec, another mode, IPv6 UDP", kOrvikCode, 0x8000, 0, 0, 0, 0, 7, {0, 0, 0x6C00, 0}, HWL_SUCCESS,
     {0, 0, 0, 0x400}, {kHeaders, kCurrentSa, 0x20200021, 0}, 1},
    {"IPsec on dorran", kDorranCode, 0x8000, 0, 1, 1, 0, 2, {}, status::kNotImplemented, {}, {}, 0},
    {"IPsec on a virtual function", kVfCode, 0x8000, 0, 1, 1, 0, 2, {}, status::kNotImplemented, {}, {}, 0},
    // Time stamp, congestion notification, FCoE.
    {"time stamp", kVelnikCode, 0x10000, 0, 1, 1, 0, 0, {}, HWL_SUCCESS, {0, 0, 0x80000, 0}, {}, 0},
    {"time stamp on dorran", kDorranCode, 0x10000, 0, 1, 1, 0, 0, {}, status::kNotImplemented, {}, {}, 0},
    {"congestion notification", kVelnikCode, 0x80000, 0, 1, 1, 0, 0, {}, HWL_SUCCESS,
     {0, 0, 0, 0x80}, {0, 0, 0x20200000, 0}, 1},
    {"congestion after a time stamp on dorran: the last answer", kDorranCode, 0x90000, 0, 1, 1, 0, 0, {}, HWL_SUCCESS,
     {}, {0, 0, 0x20200000, 0}, 0},
    {"FCoE CRC", kVelnikCode, 0x800000, 0, 1, 1, 0, 0, {}, HWL_SUCCESS,
     {0, 0, 0x23300000, 0x80 | kFcoeLength << 14}, {kFcoeLength | 0x3800, 0x5400, 0x20208000, 0}, 1},
    {"FCoE CRC after IPsec on a virtual function", kVfCode, 0x808000, 0, 1, 1, 0, 2, {}, HWL_SUCCESS,
     {0, 0, 0x23300000, 0x80 | kFcoeLength << 14}, {kFcoeLength | 0x3800, 0x5400, 0x20208000, 0}, 1},
    {"FCoE CRC on dorran", kDorranCode, 0x800000, 0, 1, 1, 0, 0, {}, status::kNotImplemented, {}, {}, 0},
};
// clang-format on

TEST_F(Lan10gOffloadDescriptors, StepsByFeatureRequestAndMacType) {
  for (const OffloadCase& c : kCases) {
    SCOPED_TRACE(c.name);
    adapter_->MacType = c.code;
    adapter_->EnabledFeatures = c.features;
    SetRecord(c.requests, c.ipv4, c.l4_type);
    SetLinkSecurityTxMode(c.link_tx_mode);
    SetSaMode(c.sa_mode);
    DescriptorWords data{0, 0, kDataCommand, 0};
    DescriptorWords context = c.context_in;
    std::uint8_t needs_context = 0xEE;
    EXPECT_EQ(_HwlLan10gSetupOffloadInDescriptor(adapter_, kAdvancedQueue, data.data(), context.data(), &needs_context),
              c.status);
    EXPECT_EQ(needs_context, c.needs_context);
    if (c.status == status::kNotImplemented) continue;  // the frame goes without its context
    DescriptorWords expected = c.data;
    expected[2] |= kDataCommand;
    EXPECT_EQ(data, expected);
    EXPECT_EQ(context, c.context);
  }
}

TEST_F(Lan10gOffloadDescriptors, LegacyQueueIsNotServed) {
  adapter_->MacType = kVelnikCode;
  adapter_->EnabledFeatures = 0x2004;
  SetRecord(0x10);
  DescriptorWords data{0, 0, 0x0B000000, 0};
  DescriptorWords context{};
  std::uint8_t needs_context = 0;
  EXPECT_EQ(_HwlLan10gSetupOffloadInDescriptor(adapter_, kLegacyQueue, data.data(), context.data(), &needs_context),
            status::kNotImplemented);
  EXPECT_EQ(data, (DescriptorWords{0, 0, 0x0B000000, 0}));
  EXPECT_EQ(context, DescriptorWords{});
}

// A missing argument, a queue the adapter lacks, or a descriptor a step
// writes that is missing: 1, and nothing written. A step that writes only
// the data descriptor runs without a context.
TEST_F(Lan10gOffloadDescriptors, MissingPiecesAnswerOne) {
  adapter_->MacType = kVelnikCode;
  SetRecord(0x10);
  DescriptorWords data{};
  DescriptorWords context{};
  std::uint8_t needs_context = 0;
  adapter_->EnabledFeatures = 0x2000;
  EXPECT_EQ(_HwlLan10gSetupOffloadInDescriptor(nullptr, 0, data.data(), context.data(), &needs_context),
            HWL_INVALID_PARAMETER);
  EXPECT_EQ(_HwlLan10gSetupOffloadInDescriptor(adapter_, 0, data.data(), context.data(), nullptr),
            HWL_INVALID_PARAMETER);
  EXPECT_EQ(_HwlLan10gSetupOffloadInDescriptor(adapter_, 2, data.data(), context.data(), &needs_context),
            HWL_INVALID_PARAMETER);
  EXPECT_EQ(_HwlLan10gSetupOffloadInDescriptor(adapter_, 0, data.data(), nullptr, &needs_context),
            HWL_INVALID_PARAMETER);
  EXPECT_EQ(data, DescriptorWords{});
  for (const std::uint32_t features : {0x8000u, 0x80000u, 0x800000u, 0x200000u}) {
    adapter_->EnabledFeatures = features;
    SetRecord(0x30);
    EXPECT_EQ(_HwlLan10gSetupOffloadInDescriptor(adapter_, 0, data.data(), nullptr, &needs_context),
              HWL_INVALID_PARAMETER)
        << std::hex << features;
    EXPECT_EQ(_HwlLan10gSetupOffloadInDescriptor(adapter_, 0, nullptr, context.data(), &needs_context),
              HWL_INVALID_PARAMETER)
        << std::hex << features;
    EXPECT_EQ(data, DescriptorWords{});
    EXPECT_EQ(context, DescriptorWords{});
  }
  adapter_->EnabledFeatures = 0x10000;
  EXPECT_EQ(_HwlLan10gSetupOffloadInDescriptor(adapter_, 0, data.data(), nullptr, &needs_context), HWL_SUCCESS);
  EXPECT_EQ(data, (DescriptorWords{0, 0, 0x80000, 0}));
  EXPECT_EQ(_HwlLan10gSetupOffloadInDescriptor(adapter_, 0, nullptr, context.data(), &needs_context),
            HWL_INVALID_PARAMETER);
}

// Without an SA table the current SA has no mode: both mode bits clear.
TEST_F(Lan10gOffloadDescriptors, IpsecWithoutAnSaTableClearsTheMode) {
  _HwlFreeConfigurationRecords(adapter_);
  adapter_->IpsecConfiguration.CurrentSa = 2;
  adapter_->MacType = kVelnikCode;
  adapter_->EnabledFeatures = 0x8000;
  SetRecord(0);
  DescriptorWords data{};
  DescriptorWords context{0, 0, 0x6000, 0};
  std::uint8_t needs_context = 0;
  EXPECT_EQ(_HwlLan10gSetupOffloadInDescriptor(adapter_, 0, data.data(), context.data(), &needs_context),
            HWL_SUCCESS);
  EXPECT_EQ(context, (DescriptorWords{kHeaders, 2, 0x20200C21, 0}));
}

// The record's view: each field where a caller's 32 bytes put it.
TEST_F(Lan10gOffloadDescriptors, RecordFieldsSitAtTheirBytes) {
  std::array<std::uint8_t, 32> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
  std::memcpy(&adapter_->TxOffloadConfiguration, bytes.data(), bytes.size());
  const Lan10gTxOffloadRecord r = Lan10gReadTxOffloadRecord(adapter_);
  EXPECT_EQ(r.RequestFlags, 0x0201);
  EXPECT_EQ(r.L4Type, 0x0C0B);
  EXPECT_EQ(r.MaximumSegmentSize, 0x18171615u);
  EXPECT_EQ(r.PayloadLength, 0x1A19);
  EXPECT_EQ(r.ContextIndex, 0x1B);
  EXPECT_EQ(r.EspTrailerLength, 0x1D);
  EXPECT_EQ(r.Changed, 0x1E);
  EXPECT_EQ(r.FcoeFrameLength, 0x201F);
  Lan10gClearTxOffloadContextIndex(adapter_);
  bytes[26] = 0;
  EXPECT_EQ(std::memcmp(&adapter_->TxOffloadConfiguration, bytes.data(), bytes.size()), 0);
}

// The traces a user sees for each step, in order.
TEST_F(Lan10gOffloadDescriptors, StepsTraceWhatTheySet) {
  const struct {
    const char* name;
    std::uint32_t features;
    std::uint16_t requests;
    std::uint32_t link_tx_mode;
    std::vector<std::string> texts;
  } cases[] = {
      {"SCTP CRC", 0x200000, 0x30, 0,
       {"\nContextDesc: LowPart: 00001C14, 00000000\t HighPart: 20201400, 00000000\n",
        "\nDataDesc: LowPart: 00000000, 00000000\t HighPart: 2B300000, 00000200\n"}},
      {"IPsec header checksum", 0x20000000, 0x200, 0, {"Setting up IPSec in descriptor for CTSL3 header\n"}},
      {"link security", 0x4000, 0, 1,
       {"Enabling MacSec in Hw\n", "Tx Desc in SetupMacSecInDesc function: ",
        " LowPart.LowDword:\t00000000 LowPart.HighDword:\t00000000\n",
        " HighPart.LowDword:\t2B340000 HighPart.HighDword:\t00000000\n"}},
      {"IPsec", 0x8000, 0, 0, {"Setting up Ipsec offload in descriptor\n"}},
      {"time stamp", 0x10000, 0, 0,
       {"Setting up Timesync offload in descriptor\n",
        "Timesync Tx Desc - Lower: 0x00000000'00000000  Upper: 0x00000000'2b380000\n"}},
      {"congestion notification", 0x80000, 0, 0,
       {"Tx Desc: ", " LowPart.LowDword:\t00000000 LowPart.HighDword:\t00000000\n",
        " HighPart.LowDword:\t2B300000 HighPart.HighDword:\t00000080\n"}},
      {"FCoE CRC", 0x800000, 0, 0, {"Setting up Fcoe CRC offload in descriptor\n"}},
  };
  adapter_->MacType = kVelnikCode;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearTrace();
    adapter_->EnabledFeatures = c.features;
    SetRecord(c.requests, 1, 2);
    SetLinkSecurityTxMode(c.link_tx_mode);
    DescriptorWords data{0, 0, kDataCommand, 0};
    DescriptorWords context{};
    std::uint8_t needs_context = 0;
    EXPECT_EQ(_HwlLan10gSetupOffloadInDescriptor(adapter_, 0, data.data(), context.data(), &needs_context),
              HWL_SUCCESS);
    EXPECT_EQ(Texts(), c.texts);
  }
}

// A transmit on a started controller: the context goes ahead of the frame
// and the device takes it as no frame of its own; a feature whose step
// builds nothing puts no bare descriptor ahead of the frame.
class Lan10gOffloadDescriptorsOnController : public Lan10gControllerTest {};

TEST_F(Lan10gOffloadDescriptorsOnController, TransmitPutsTheContextFirst) {
  Fit(0x5200);  // velnik
  Open(0x80000000);
  ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
  ASSERT_EQ(HwlSetTransmitUnit(adapter_, 1), HWL_SUCCESS);
  ASSERT_EQ(HwlSetTxDescriptorType(adapter_, 1), HWL_SUCCESS);
  const Lan10gTxOffloadRecord r = Record(0x10);
  std::memcpy(&adapter_->TxOffloadConfiguration, &r, sizeof(r));
  adapter_->EnabledFeatures = 0x4;  // TCP checksum
  std::vector<std::uint8_t> frame(60, 0xA5);
  const Lan10gTxQueue& tx = context_->TxQueues[0];
  const auto slot = [&](std::uint32_t index) {
    DescriptorWords words{};
    HwlCopyFromMappedMemory(words.data(), reinterpret_cast<HWL_DEVICE_ADDRESS>(tx.Ring) + 16 * index, 16);
    return words;
  };

  ASSERT_EQ(HwlTransmitDataAndWaitOnQueue(adapter_, 0, frame.data(), 60, 1, nullptr), HWL_SUCCESS);
  EXPECT_EQ(tx.NextToUse, 2u);
  EXPECT_EQ(slot(0), (DescriptorWords{kHeaders, 0, 0x20200C00, 0}));
  const DescriptorWords data = slot(1);
  EXPECT_EQ(data[2] & 0xFFFF, 60u);
  EXPECT_EQ(data[2] & 0xFFFF0000, kDataCommand);
  EXPECT_EQ(data[3], 0x200 | 60u << 14 | 1) << "L4 checksum, the payload, done";
  EXPECT_EQ(nic_->rings().counters.frames_sent, 1u);
  EXPECT_EQ(Lan10gReadTxOffloadRecord(adapter_).ContextIndex, 0);

  adapter_->EnabledFeatures = 0x50;  // none of the offloads
  ASSERT_EQ(HwlTransmitDataAndWaitOnQueue(adapter_, 0, frame.data(), 60, 1, nullptr), HWL_SUCCESS);
  EXPECT_EQ(tx.NextToUse, 3u);
  EXPECT_EQ(slot(2)[3], 60u << 14 | 1);
  EXPECT_EQ(nic_->rings().counters.frames_sent, 2u);
}

}  // namespace
}  // namespace lan10g_test
