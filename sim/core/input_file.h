// Reading files that a user names for the machine (descriptions, table
// dumps, configuration dumps): they may be anything, so the reader checks
// what it is and how big before it reads.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "sim/core/limits.h"  // the bounds callers pass

namespace sim {

// Reads a whole regular file of at most max_bytes into out. Returns "" on
// success, else the problem without the file's name: "is a folder", "is not
// a regular file", "cannot be read" or "is larger than N bytes". Never waits
// on a FIFO or a device. On failure out is left empty.
std::string ReadInputFile(const std::filesystem::path& path, std::size_t max_bytes, std::string& out);

}  // namespace sim
