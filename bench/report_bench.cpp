// The whole default report on the bundled machine, in process, with the
// console's text thrown away after each run. Counters per report: engine
// driver opens, client connections, requests per client, and calls into
// the physical-access library.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <string>

#include "quilmet.h"
#include "sim/machine.h"

namespace {

struct Totals {
  std::uint64_t opens = 0, connects = 0, requests = 0, kpa_calls = 0, pci_reads = 0;
};

Totals Count(sim::Machine& machine) {
  Totals t;
  t.opens = machine.engine().opens;
  for (const sim::EngineClient& client : machine.engine().clients) {
    t.connects += client.connects;
    t.requests += client.requests.size();
  }
  const sim::KpaLibrary& kpa = machine.kpa();
  t.pci_reads = kpa.pci_reads.size();
  t.kpa_calls = kpa.inits + kpa.destroys + kpa.maps + kpa.unmaps + kpa.pci_reads.size();
  return t;
}

void DefaultReport(benchmark::State& state) {
  sim::Machine machine;
  if (!machine.LoadDescription(sim::kDefaultMachineDescription, "machines/default.toml").empty()) {
    state.SkipWithError("the bundled description does not load");
    return;
  }
  machine.clock.spin_bound_ns = std::numeric_limits<std::uint64_t>::max();
  sim::ScopedMachine use(machine);
  std::string program = "QuilmetWin.exe";
  char* argv[] = {program.data(), nullptr};
  int exit_code = 0;
  for (auto _ : state) {
    exit_code = QuilmetMain(1, argv);
    machine.RunExitHandlers();
    machine.console.text.clear();
    machine.console.runs.clear();
  }
  const Totals t = Count(machine);
  const auto per_report = [](std::uint64_t n) { return benchmark::Counter(static_cast<double>(n), benchmark::Counter::kAvgIterations); };
  state.counters["engine_opens"] = per_report(t.opens);
  state.counters["engine_connects"] = per_report(t.connects);
  state.counters["engine_requests"] = per_report(t.requests);
  state.counters["kpa_calls"] = per_report(t.kpa_calls);
  state.counters["kpa_pci_reads"] = per_report(t.pci_reads);
  state.counters["exit_code"] = exit_code;
}
BENCHMARK(DefaultReport)->Unit(benchmark::kMillisecond);

}  // namespace
