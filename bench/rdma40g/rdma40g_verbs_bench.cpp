// Work requests and completions on the RDMA engine of the sample machine's
// first 40-gigabit function (machines/fortygig.toml), through the public
// entry points: two connections with swapped ports, a region each. One
// round posts a receive on B and a send on A, then polls B and A; the real
// time of each post and of the polls is taken apart: ns per receive post,
// per send post and per poll. A send rung at the doorbell is carried by the
// model's engine within the post, which its figure holds.
// The register writes per posted WQE are counted from the model's log: one
// doorbell while the engine has caught up with the queue, none while it
// lags (still working on an earlier send), none for a receive.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "bench/sample_machine_bench.h"
#include "hwl.h"
#include "hwl_rdma.h"
#include "shared/rdma40g/rdma40g_post.h"
#include "shared/rdma40g/rdma40g_qp.h"
#include "sim/devices/lan40g/lan40g.h"
#include "support/hwl_driver_connection.h"

namespace {

constexpr const char* kFortygigMachine = "fortygig.toml";
constexpr std::uint32_t kRegionBytes = 64;
constexpr std::uint32_t kAllRights = 0x1F;
constexpr std::uint8_t kMacA[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
constexpr std::uint8_t kMacB[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x02};

HwlIwarpResourceRequest Request(bool b) {
  HwlIwarpResourceRequest request{};
  request.LocalMac = b ? kMacB : kMacA;
  request.ArpIndex = b ? 1 : 0;
  request.LocalIpv4 = b ? 0x0A000002 : 0x0A000001;
  request.RemoteIpv4 = b ? 0x0A000001 : 0x0A000002;
  request.LocalPort = b ? 4792 : 4791;
  request.RemotePort = b ? 4791 : 4792;
  request.PdId = b ? 2 : 1;
  request.QpId = b ? 2 : 1;
  request.CqId = b ? 2 : 1;
  return request;
}

// The engine up on an opened adapter with connections A and B and a region
// each; everything taken back at the end.
class Connections {
 public:
  explicit Connections(HwlAdapter* adapter) : adapter_(adapter) {
    const HwlIwarpResourceRequest request_a = Request(false);
    const HwlIwarpResourceRequest request_b = Request(true);
    up_ = _HwlLan40gInitializeProtocolEngine(adapter, 0, 1) == HWL_SUCCESS &&
          _HwlLan40gInitializeIwarpResources(adapter, &request_a, &a) == HWL_SUCCESS &&
          _HwlLan40gInitializeIwarpResources(adapter, &request_b, &b) == HWL_SUCCESS &&
          _HwlLan40gRegisterPeSteeringTag(adapter, &a.ProtectionDomain, 0x100, kRegionBytes, kAllRights, &region_a) ==
              HWL_SUCCESS &&
          _HwlLan40gRegisterPeSteeringTag(adapter, &b.ProtectionDomain, 0x200, kRegionBytes, kAllRights, &region_b) ==
              HWL_SUCCESS;
  }
  ~Connections() {
    if (region_a.Buffer != 0) (void)_HwlLan40gFreePeSteeringTag(adapter_, &region_a);
    if (region_b.Buffer != 0) (void)_HwlLan40gFreePeSteeringTag(adapter_, &region_b);
    (void)_HwlLan40gFreeIwarpResources(adapter_, &a);
    (void)_HwlLan40gFreeIwarpResources(adapter_, &b);
    (void)HwlReleaseAdapter(adapter_);  // takes the engine down
  }
  Connections(const Connections&) = delete;
  Connections& operator=(const Connections&) = delete;
  bool up() const { return up_; }

  HwlIwarpResources a{};
  HwlIwarpResources b{};
  HwlIwarpMemoryRegion region_a{};
  HwlIwarpMemoryRegion region_b{};

 private:
  HwlAdapter* adapter_;
  bool up_ = false;
};

// Writes to the model's registers since `from` in its log.
std::size_t RegisterWrites(const sim::Lan40g& nic, std::size_t from) {
  std::size_t writes = 0;
  const auto& log = nic.registers.log;
  for (std::size_t i = from; i < log.size(); ++i) writes += log[i].write ? 1 : 0;
  return writes;
}

using Clock = std::chrono::steady_clock;
double Nanoseconds(Clock::duration elapsed) { return std::chrono::duration<double, std::nano>(elapsed).count(); }

void Rdma40gVerbsPostAndPoll(benchmark::State& state) {
  bench::SampleMachine sample(kFortygigMachine);
  const auto nics = sample.Controllers<sim::Lan40g>();
  if (!sample.loaded() || nics.empty()) {
    state.SkipWithError("no 40-gigabit controller on machines/fortygig.toml");
    return;
  }
  sim::Lan40g* nic = nics.front();
  sample.machine().KeepRecords(false);
  nic->SetLogging(false);
  HwlAdapter* adapter = test::OpenAdapterAt(nic->location, 0);
  if (adapter == nullptr) {
    state.SkipWithError("the adapter did not open");
    return;
  }
  Connections connections(adapter);
  if (!connections.up()) {
    state.SkipWithError("the engine or a connection did not come up");
    return;
  }
  HwlIwarpResources& a = connections.a;
  HwlIwarpResources& b = connections.b;
  double receive_ns = 0;
  double send_ns = 0;
  double poll_ns = 0;
  std::uint64_t rounds = 0;
  std::uint64_t id = 0;
  HwlIwarpCompletion completion{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    const bool received = _HwlLan40gPostWorkRequestToIwarpReceiveQueue(&connections.region_b, &b, ++id) == HWL_SUCCESS;
    const Clock::time_point receive_posted = Clock::now();
    const bool sent = _HwlLan40gPostWorkRequestToIwarpSendQueue(&connections.region_a, &a, id) == HWL_SUCCESS;
    const Clock::time_point send_posted = Clock::now();
    const bool polled = _HwlLan40gGetWorkQueueCompletion(&b, &completion) == HWL_SUCCESS &&
                        _HwlLan40gGetWorkQueueCompletion(&a, &completion) == HWL_SUCCESS;
    const Clock::time_point end = Clock::now();
    if (!received || !sent || !polled) {
      state.SkipWithError(polled ? "a post was refused" : "a completion did not come");
      break;
    }
    receive_ns += Nanoseconds(receive_posted - start);
    send_ns += Nanoseconds(send_posted - receive_posted);
    poll_ns += Nanoseconds(end - send_posted);
    ++rounds;
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  if (rounds != 0) {
    const auto per_round = static_cast<double>(rounds);
    state.counters["ns per receive post"] = receive_ns / per_round;
    state.counters["ns per send post (the model runs it)"] = send_ns / per_round;
    state.counters["ns per poll"] = poll_ns / (2 * per_round);
  }

  // The doorbell writes of single posts, on the model's register log: a
  // receive; a send the engine has caught up with; and one posted while the
  // engine still works on the send before it. The model's engine runs a
  // rung send at once and never lags, so for the last the engine's position
  // in the QP's shadow area is set back to the send before, as an engine
  // still working on it shows it (after the previous send was run, its
  // completion not yet polled).
  rdma40g_qp_uk& qp = reinterpret_cast<rdma40g_qp*>(a.QueuePair.Record)->qp_uk;
  bool ok = true;
  for (int i = 0; i < 3 && ok; ++i) {
    ok = _HwlLan40gPostWorkRequestToIwarpReceiveQueue(&connections.region_b, &b, ++id) == HWL_SUCCESS;
  }
  nic->SetLogging(true);
  std::size_t from = nic->registers.log.size();
  ok = ok && _HwlLan40gPostWorkRequestToIwarpReceiveQueue(&connections.region_b, &b, ++id) == HWL_SUCCESS;
  const std::size_t receive_writes = RegisterWrites(*nic, from);
  from = nic->registers.log.size();
  ok = ok && _HwlLan40gPostWorkRequestToIwarpSendQueue(&connections.region_a, &a, ++id) == HWL_SUCCESS;
  const std::size_t caught_up_writes = RegisterWrites(*nic, from);
  const std::uint32_t working = qp.sq_ring.head;  // where the next send goes
  ok = ok && _HwlLan40gPostWorkRequestToIwarpSendQueue(&connections.region_a, &a, ++id) == HWL_SUCCESS;
  std::uint64_t shadow = 0;
  HwlCopyFromMappedMemory(&shadow, qp.shadow_area, sizeof(shadow));
  const std::uint64_t behind = (shadow & ~std::uint64_t{RDMA40G_SHADOW_SQ_POSITION_MASK}) | working;
  HwlCopyToMappedMemory(qp.shadow_area, &behind, sizeof(behind));
  from = nic->registers.log.size();
  ok = ok && _HwlLan40gPostWorkRequestToIwarpSendQueue(&connections.region_a, &a, ++id) == HWL_SUCCESS;
  const std::size_t lagging_writes = RegisterWrites(*nic, from);
  HwlCopyToMappedMemory(qp.shadow_area, &shadow, sizeof(shadow));
  nic->SetLogging(false);
  if (!ok) {
    state.SkipWithError("a post for the register count was refused");
    return;
  }
  state.counters["register writes per receive"] = static_cast<double>(receive_writes);
  state.counters["register writes per send, engine caught up"] = static_cast<double>(caught_up_writes);
  state.counters["register writes per send, engine lagging"] = static_cast<double>(lagging_writes);
}
BENCHMARK(Rdma40gVerbsPostAndPoll)->UseManualTime()->Unit(benchmark::kNanosecond);

}  // namespace
