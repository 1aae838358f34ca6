// The velnik flow director's signature hash: how many the shared code
// computes per second (one per signature filter added).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "shared/lan10g/lan10g_velnik_fdir.h"

namespace {

void FdirSignatureHash(benchmark::State& state) {
  std::uint32_t stream = 0x00000100, common = 0x0A000001;
  for (auto _ : state) {
    benchmark::DoNotOptimize(lan10g_fdir_compute_signature_hash_velnik(stream, common));
    common += 0x01000193;  // another flow each time
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FdirSignatureHash);

}  // namespace
