// What the machine and its description know of a network adapter's model,
// whatever its kind: it sits on one PCI function, resets, keeps a log of
// what software did to its registers, and can stop logging. Each kind's
// model (sim/devices/<kind>/) derives from it and registers its kind in
// sim/devices/adapter_kinds.def.
#pragma once

#include <cstdint>
#include <string_view>

#include "sim/devices/blocks/register_file.h"

namespace sim {

struct PciFunction;
class Machine;

class AdapterModel {
 public:
  virtual ~AdapterModel() = default;

  // The kind, as a description's `model = "..."` names it.
  virtual std::string_view model() const = 0;
  // Declares the BARs on `function` and fills its configuration words; the
  // function must not outlive the model.
  virtual void Attach(PciFunction& function, std::uint8_t revision) = 0;
  // A device reset, as software's reset bit gives it.
  virtual void Reset() = 0;
  // Keeps every log from growing (long runs); counters go on.
  virtual void SetLogging(bool on) = 0;
  // Software's register accesses, in order.
  virtual const RegisterLog& log() const = 0;
  // Once every adapter of a description is placed: a model that works with
  // another (a virtual function with its physical function) finds it here.
  virtual void Placed(Machine&) {}

  // Where it sits: Pci::Key of its function (set when it is placed).
  std::uint32_t location = 0;
};

}  // namespace sim
