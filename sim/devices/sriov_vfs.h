// What a PF model's SR-IOV capability makes of its VFs: VF n becomes a
// `Vf` model on the new function, attached to the PF as VF n (no scripted
// PF software: software on the PF answers it) and held among the machine's
// adapters until the VF goes. `made` keeps them by number.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "sim/hardware/sriov.h"
#include "sim/machine.h"

namespace sim {

template <class Vf, class Pf, std::size_t kVfs>
SriovPersonality SriovVfModels(Machine& machine, Pf& pf, std::array<Vf*, kVfs>& made) {
  SriovPersonality personality;
  personality.create = [&machine, &pf, &made](PciFunction& function, std::uint32_t key, std::uint32_t n) {
    if (n >= made.size()) return;
    auto model = std::make_unique<Vf>(machine.clock);
    model->location = key;
    model->pf_location = pf.location;
    model->pf_number = n;
    model->Attach(function, static_cast<std::uint8_t>(function.config[0x08]));
    model->SetLogging(machine.keeps_records());
    pf.AttachVf(*model, n);
    made[n] = model.get();
    machine.adapters().push_back(std::move(model));
  };
  personality.remove = [&machine, &pf, &made](std::uint32_t, std::uint32_t n) {
    if (n >= made.size() || made[n] == nullptr) return;
    const Vf* gone = made[n];
    if (pf.vf(n) == gone) pf.DetachVf(n);
    std::erase_if(machine.adapters(), [gone](const std::unique_ptr<AdapterModel>& a) { return a.get() == gone; });
    made[n] = nullptr;
  };
  return personality;
}

}  // namespace sim
