// Interrupts as the system sees them: PCI functions' INTx lines and the MSI
// and MSI-X messages their device models send, in one ordered log.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "sim/core/clock.h"
#include "sim/core/event_log.h"

namespace sim {

class Pci;

struct InterruptRecord {
  enum class Kind : std::uint8_t { kLineAsserted, kLineDeasserted, kMsi, kMsiX };
  Kind kind;
  std::uint32_t function;  // Pci::Key
  std::uint32_t vector;    // the INTx pin (1 is INTA), the MSI message number or the MSI-X table entry
  std::uint64_t address;   // the message's address (messages only)
  std::uint32_t data;      // the message's data (messages only)
  std::uint64_t time;      // virtual nanoseconds
};

// What became of an interrupt a device raised.
enum class Delivery : std::uint8_t {
  kSent,        // the system saw it (a line change, a message)
  kMasked,      // held back by a mask bit; the pending bit says so where there is one
  kDisabled,    // the function has it turned off, or lacks it
  kNoFunction,  // there is no such function
};

class Interrupts {
 public:
  Interrupts(Clock& clock, Pci& pci) : clock_(clock), pci_(pci) {}

  EventLog<InterruptRecord> log;

  // The device drives its INTx line. The status register's interrupt bit
  // follows the device; the system sees the line unless the command
  // register's interrupt-disable bit is set or the function has no pin.
  Delivery SetLine(std::uint32_t function, bool asserted);
  // Whether the system sees the function's line asserted.
  bool LineAsserted(std::uint32_t function) const;
  // MSI message `vector` (the low bits the enabled message count allows)
  // from the function's MSI capability: sent when MSI and bus mastering are
  // enabled and the vector is not masked, else its pending bit is set.
  Delivery Msi(std::uint32_t function, std::uint32_t vector);
  // The message of MSI-X table entry `entry`, read from the table in the
  // function's BAR: sent when MSI-X and bus mastering are enabled and
  // neither the function nor the entry is masked.
  Delivery MsiX(std::uint32_t function, std::uint32_t entry);
  // What a device does: MSI-X when enabled, else MSI when enabled, else its
  // INTx line asserted.
  Delivery Signal(std::uint32_t function, std::uint32_t vector);

  // The command register changed: the line the system sees may have.
  void Update(std::uint32_t function);

 private:
  void Record(InterruptRecord::Kind kind, std::uint32_t function, std::uint32_t vector, std::uint64_t address,
              std::uint32_t data);

  Clock& clock_;
  Pci& pci_;
  std::map<std::uint32_t, bool> device_level_;  // as each device drives its line
  std::map<std::uint32_t, bool> seen_;          // as the system last saw it
};

}  // namespace sim
