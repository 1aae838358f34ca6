// Untrusted input files: type and size are checked before a byte is read.
#include "sim/core/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

namespace sim {
namespace {

// Closes the descriptor on every road out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string TypeProblem(const struct stat& status) {
  if (S_ISDIR(status.st_mode)) return "is a folder";
  if (!S_ISREG(status.st_mode)) return "is not a regular file";
  return {};
}

std::string SizeProblem(std::size_t max_bytes) { return "is larger than " + std::to_string(max_bytes) + " bytes"; }

}  // namespace

std::string ReadInputFile(const std::filesystem::path& path, std::size_t max_bytes, std::string& out) {
  out.clear();
  // The type is known before opening: opening a FIFO or a device may block
  // or act on the device.
  struct stat status {};
  if (path.empty()) return "cannot be read";
  if (::stat(path.c_str(), &status) != 0) {
    // A 32-bit size field cannot hold the size of a file past 2 GiB.
    return errno == EOVERFLOW ? SizeProblem(max_bytes) : "cannot be read";
  }
  if (std::string problem = TypeProblem(status); !problem.empty()) return problem;
  if (static_cast<std::uintmax_t>(status.st_size) > max_bytes) return SizeProblem(max_bytes);

  // Non-blocking and checked again on the open descriptor, in case the name
  // was swapped for something else in between.
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) return "cannot be read";
  if (::fstat(file.get(), &status) != 0) return "cannot be read";
  if (std::string problem = TypeProblem(status); !problem.empty()) return problem;
  if (static_cast<std::uintmax_t>(status.st_size) > max_bytes) return SizeProblem(max_bytes);

  // The file may still grow while it is read, so the bound holds for what
  // is read, not only for what the size said.
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(status.st_size));
  char chunk[16384];
  for (;;) {
    const ssize_t got = ::read(file.get(), chunk, sizeof(chunk));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return "cannot be read";
    if (got == 0) break;
    if (static_cast<std::size_t>(got) > max_bytes - bytes.size()) return SizeProblem(max_bytes);
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  out = std::move(bytes);
  return {};
}

}  // namespace sim
