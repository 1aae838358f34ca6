// The machines of the fuzz targets: one per input, in one folder for the run,
// or one for the whole run.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "fuzz_support.h"
#include "sim/devices/hwl_driver/hwl_driver.h"
#include "sim/machine.h"

namespace fuzz {

// One folder for the machines of all inputs (a machine per input, each
// starting from the same state, but making a folder per input would cost
// more than the rest of the machine): made at the first call, removed at exit.
inline const std::filesystem::path& Folder() {
  // Never destroyed: the exit handler that removes it may run after static destructors.
  static const std::filesystem::path* folder = [] {
    const char* temporary = std::getenv("TMPDIR");
    auto* made = new std::filesystem::path(
        sim::MakeOwnFolder(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp"));
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(Folder(), ignored);
    });
    return made;
  }();
  return *folder;
}

// One machine for a whole run, for a target whose inputs would pay more for
// making a machine (and what the target places in it) than for what they do:
// made at the first use, installed, and keeping no records (they would grow
// with every input of the run). What it holds when the target calls Keep()
// is the run's; each input must leave it so (CheckNothingLeftOnRun), and puts
// back itself whatever else of the machine it changes. Never destroyed: it
// stays reachable, so the leak checker does not count it, while a block that
// an input loses is still reported.
class MachineForRun {
 public:
  sim::Machine machine{Folder()};

  MachineForRun() {
    machine.KeepRecords(false);
    Keep();
  }
  MachineForRun(const MachineForRun&) = delete;
  MachineForRun& operator=(const MachineForRun&) = delete;

  // What the machine holds now (and whatever a target keeps for the run: an
  // adapter opened once, memory placed once) is the run's.
  void Keep() {
    blocks_ = machine.allocations.live.size();
    mappings_ = machine.memory.mappings.size();
    driver_live_ = machine.hwl_driver().live();
    handles_ = machine.handles.open.size();
    keys_ = machine.registry().open_keys;
    functions_ = machine.pci().functions.size();
  }
  // An input starts as after a wait: the spin watchdog counts the polls of a
  // thread since it last waited, and must not count those of earlier inputs.
  void BeginInput() { machine.threads.SleepUntil(machine.clock.Now() + 1, "the next input"); }
  // What an input left: heap blocks, mappings, handles, registry keys,
  // driver contexts or PCI functions beyond the run's.
  void CheckNothingLeftOnRun() const {
    Check(machine.allocations.live.size() == blocks_, "a heap block is left");
    Check(machine.memory.mappings.size() == mappings_, "a mapping is left");
    Check(machine.hwl_driver().live() == driver_live_, "the driver holds something");
    Check(machine.handles.open.size() == handles_, "a handle is left open");
    Check(machine.registry().open_keys == keys_, "a registry key is left open");
    Check(machine.pci().functions.size() == functions_, "a PCI function is left");
  }

 private:
  const sim::ScopedMachine use_{machine};
  std::size_t blocks_ = 0;
  std::size_t mappings_ = 0;
  std::size_t driver_live_ = 0;
  std::size_t handles_ = 0;
  int keys_ = 0;
  std::size_t functions_ = 0;
};

// DMA blocks of exact sizes, so a read or write past one ends the run;
// freed with the input.
class DmaBlocks {
 public:
  DmaBlocks(sim::Machine& machine, std::size_t alignment) : machine_(machine), alignment_(alignment) {}
  ~DmaBlocks() {
    for (void* host : hosts_) Check(machine_.dma.Free(host), "a DMA block does not free");
  }
  DmaBlocks(const DmaBlocks&) = delete;
  DmaBlocks& operator=(const DmaBlocks&) = delete;
  sim::DmaBlock Take(std::size_t bytes) {
    const std::optional<sim::DmaBlock> block = machine_.dma.Allocate(bytes, alignment_);
    Check(block.has_value(), "no DMA block");
    hosts_.push_back(block->host);
    return *block;
  }

 private:
  sim::Machine& machine_;
  std::size_t alignment_;
  std::vector<void*> hosts_;
};

}  // namespace fuzz
