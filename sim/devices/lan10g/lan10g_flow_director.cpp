#include "sim/devices/lan10g/lan10g_flow_director.h"

#include "sim/devices/blocks/rss/rss.h"

namespace sim {

using namespace lan10g;

namespace {

// The layer-4 kinds of the command's flow type, by IP protocol.
constexpr std::uint8_t kUdp = 17;
constexpr std::uint8_t kTcp = 6;
constexpr std::uint8_t kSctp = 132;

std::uint32_t KindOf(std::uint8_t protocol) {
  switch (protocol) {
    case kUdp:
      return 1;
    case kTcp:
      return 2;
    case kSctp:
      return 3;
    default:
      return 0;
  }
}

std::uint32_t LowFirst(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

}  // namespace

void Lan10gFlowDirector::AddRows(std::vector<Register>& rows) {
  rows.push_back({.name = "FDIRCTRL", .offset = kFdirControl, .width = 4, .read_only = kFdirInitDone});
  rows.push_back({.name = "FDIRCMD", .offset = kFdirCommand, .width = 4, .read_only = kFdirValid});
  for (const std::uint32_t offset :
       {kFdirSecondAddress, kFdirFirstAddress, kFdirPorts, kFdirVlanFlex, kFdirHash, kFdirFree, kFdirFirstAddressMask,
        kFdirSecondAddressMask, kFdirPortMask, kFdirPortMask + 4, kFdirBucketKey, kFdirSignatureKey, kFdirInputMask}) {
    rows.push_back({.name = "flow director", .offset = offset, .width = 4});
  }
  for (const std::uint32_t offset : {kFdirLength, kFdirStatistics, kFdirStatistics + 4, kFdirStatistics + 8,
                                     kFdirStatistics + 12}) {
    rows.push_back({.name = "flow director statistics", .offset = offset, .width = 4, .read_clears = 0xFFFFFFFF});
  }
}

Lan10gFlowDirector::Lan10gFlowDirector(Clock& clock, RegisterFile& registers) : clock_(clock), registers_(registers) {
  registers_.OnWrite(kFdirControl, [this](RegisterFile&, std::uint32_t, std::uint64_t) { ControlWritten(); });
  registers_.OnWrite(kFdirCommand, [this](RegisterFile&, std::uint32_t, std::uint64_t written) {
    CommandWritten(static_cast<std::uint32_t>(written));
  });
  registers_.OnReadDone(kFdirCommand, [this](RegisterFile&, std::uint32_t, std::uint64_t) { CommandRead(); });
}

Lan10gFlowDirector::~Lan10gFlowDirector() {
  if (init_event_) clock_.Cancel(*init_event_);
}

void Lan10gFlowDirector::Reset() {
  if (init_event_) clock_.Cancel(*init_event_);
  init_event_.reset();
  filters_.clear();
  busy_ = false;
  busy_left_.reset();
}

// A control write starts the table's initialisation over: empty, and done
// some time later.
void Lan10gFlowDirector::ControlWritten() {
  if (init_event_) clock_.Cancel(*init_event_);
  init_event_.reset();
  registers_.ClearBits(kFdirControl, kFdirInitDone);
  filters_.clear();
  if (!init_us) return;
  if (*init_us == 0) return registers_.SetBits(kFdirControl, kFdirInitDone);
  init_event_ = clock_.At(clock_.Now() + *init_us * kMicrosecond, [this] {
    init_event_.reset();
    registers_.SetBits(kFdirControl, kFdirInitDone);
  });
}

void Lan10gFlowDirector::CommandWritten(std::uint32_t written) {
  if ((written & kFdirClearTable) != 0) filters_.clear();
  const std::uint32_t op = written & kFdirOp;
  if (op == 0) return;
  const auto hash = static_cast<std::uint32_t>(registers_.Value(kFdirHash));
  const auto value = [this](std::uint32_t offset) { return static_cast<std::uint32_t>(registers_.Value(offset)); };
  if (op == kFdirAdd) {
    filters_[hash] = {.command = written,
                      .first_address = value(kFdirFirstAddress),
                      .second_address = value(kFdirSecondAddress),
                      .ports = value(kFdirPorts),
                      .vlan_flex = value(kFdirVlanFlex)};
  } else if (op == kFdirRemove) {
    filters_.erase(hash);
  } else {
    registers_.ClearBits(kFdirCommand, kFdirValid);
    if (filters_.contains(hash)) registers_.SetBits(kFdirCommand, kFdirValid);
  }
  busy_ = true;
  busy_left_ = busy_reads;
  if (busy_left_ && *busy_left_ == 0) {
    busy_ = false;
    registers_.ClearBits(kFdirCommand, kFdirOp);
  }
}

std::optional<std::uint32_t> Lan10gFlowDirector::Steer(std::span<const std::uint8_t> frame) const {
  const auto control = static_cast<std::uint32_t>(registers_.Value(kFdirControl));
  if ((control & kFdirAllocation) == 0 || (control & kFdirPerfectMatch) == 0 || filters_.empty()) return std::nullopt;
  const std::optional<Ipv4Flow> flow = Ipv4FlowOf(frame);
  if (!flow || !flow->ports) return std::nullopt;
  const std::uint32_t kind = KindOf(flow->protocol);
  const std::uint32_t source = LowFirst(flow->addresses.data());
  const std::uint32_t destination = LowFirst(flow->addresses.data() + 4);
  const auto& p = *flow->ports;
  const std::uint32_t ports = (std::uint32_t{p[0]} << 8 | p[1]) | (std::uint32_t{p[2]} << 8 | p[3]) << 16;
  for (const auto& [hash, filter] : filters_) {
    if (((filter.command >> kFdirFlowTypeShift) & 0x3) == kind && filter.second_address == source &&
        filter.first_address == destination && filter.ports == ports) {
      return (filter.command >> kFdirQueueShift) & 0x7F;
    }
  }
  return std::nullopt;
}

void Lan10gFlowDirector::CommandRead() {
  if (!busy_ || !busy_left_) return;  // idle, or stuck for ever
  if (--*busy_left_ > 0) return;
  busy_ = false;
  registers_.ClearBits(kFdirCommand, kFdirOp);
}

}  // namespace sim
