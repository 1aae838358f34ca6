// The machines of the fuzz targets: one per input, in one folder for the run.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <system_error>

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

}  // namespace fuzz
