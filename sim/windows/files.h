// The file system as the program sees it: the current directory, the
// machine's own folders in a sandbox, host paths for the rest, and the
// faults a test sets on them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "os/types.h"

namespace os {
struct File;
}  // namespace os

namespace sim {

// The current directory is a real directory; the machine's own folders
// (C:\Windows and below) live in a sandbox folder of the machine's own.
// Every other name is a host path, as the host reads it.
struct FileSystem {
  std::filesystem::path cwd;             // the current directory (a real directory)
  std::filesystem::path sandbox_parent;  // where the sandbox is made on first need

  std::optional<std::uint64_t> free_bytes;  // unset: the real disk's figure; writes use it up
  bool disk_query_fails = false;
  bool write_protected = false;             // creating a file for writing fails
  bool create_fails = false;                // every creation fails
  std::set<std::string> create_fails_for;   // creation of these names fails
  std::set<std::string> in_use_for;         // these names are in use (a loaded driver's file): opening them for writing fails
  std::optional<std::uint64_t> write_limit; // bytes that may be written in all; later writes fall short
  std::uint64_t bytes_written = 0;
  int open_streams = 0;
  // The streams the program opened and has not closed (a log a program keeps
  // open to its exit, which a test never reaches): closed when the machine
  // goes. The machine's own: a copy of the file system (a description's
  // draft) holds none, and taking one back keeps them.
  struct Streams {
    std::set<os::File*> open;
    Streams() = default;
    Streams(const Streams&) {}
    Streams& operator=(const Streams&) { return *this; }
    ~Streams();
  } streams;
  // Files open for writing, by (device, inode): a second writer is refused,
  // as a file opened deny-write would be.
  std::multiset<std::pair<std::uint64_t, std::uint64_t>> writers;

  // Whether a name lies in the machine's own folders ("C:\Windows\...").
  static bool IsMachinePath(std::string_view name);
  // Maps a name as the program gives it to the real path; a machine path
  // makes the sandbox when it does not exist yet.
  std::filesystem::path Resolve(std::string_view name);
  // The sandbox: made on first need with a random name and exclusive
  // creation, never reused. A sandbox that cannot be made ends the process
  // with a clear error (exit code 1).
  const std::filesystem::path& Sandbox();
  bool HasSandbox() const { return !sandbox_.empty(); }
  // Removes the sandbox, only when this machine made it.
  void RemoveSandbox();

  // Opens a file as the program names it, after the machine's faults; null
  // with the Windows error on failure. Every file call comes through here.
  std::FILE* OpenNamed(std::string_view name, const char* mode, os::DWORD& error);
  // Writes through the write limit and the free bytes; the items written.
  std::size_t Write(std::FILE* stream, const void* data, std::size_t size, std::size_t count);

  // Opens a real file as fopen would, but never follows a symbolic link when
  // it writes, never follows one out of the sandbox, refuses folders and a
  // second writer. Null with errno set on failure.
  std::FILE* Open(const std::filesystem::path& path, const char* mode);
  void Closed(std::FILE* stream);  // a stream of Open is about to be closed

 private:
  std::filesystem::path sandbox_;
  std::map<std::FILE*, std::pair<std::uint64_t, std::uint64_t>> writer_of_;
};

// A new folder of the machine's own in `parent`, made exclusively with a
// random name; a folder that cannot be made ends the process with a clear
// error (exit code 1).
std::filesystem::path MakeOwnFolder(const std::filesystem::path& parent);

// The Windows error of a host errno.
os::DWORD ErrorOfErrno(int error);

}  // namespace sim
