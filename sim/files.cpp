// Files: the current directory is a real directory; the machine's own
// folders (drive paths) live under its sandbox.
#include <sys/statvfs.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "os/files.h"
#include "sim/machine.h"

namespace os {
struct File {
  std::FILE* stream;
};
}  // namespace os

namespace sim {

std::filesystem::path FileSystem::Resolve(std::string_view name) const {
  std::string path(name);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
    const std::string drive(1, static_cast<char>(std::toupper(static_cast<unsigned char>(path[0]))));
    std::string rest = path.substr(2);
    while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    return sandbox / drive / rest;
  }
  if (!path.empty() && path.front() == '/') return sandbox / path.substr(1);
  return cwd / path;
}

}  // namespace sim

namespace os {
namespace {

bool WritesFile(const char* mode) { return std::strpbrk(mode, "wa+") != nullptr; }

std::string BaseName(const char* name) {
  std::string text(name);
  const auto cut = text.find_last_of("/\\");
  return cut == std::string::npos ? text : text.substr(cut + 1);
}

}  // namespace

File* fopen(const char* name, const char* mode) {
  auto& files = sim::Current().described_files();
  if (name == nullptr || mode == nullptr || *name == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (WritesFile(mode)) {
    if (files.write_protected) {
      SetLastError(ERROR_WRITE_PROTECT);
      return nullptr;
    }
    if (files.create_fails || files.create_fails_for.count(BaseName(name)) != 0) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
  }
  const auto path = files.Resolve(name);
  if (WritesFile(mode)) {
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
  }
  std::FILE* stream = std::fopen(path.c_str(), mode);
  if (stream == nullptr) {
    SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
    return nullptr;
  }
  ++files.open_streams;
  return new File{stream};
}

int fseek(File* stream, long offset, int origin) {
  if (stream == nullptr) return -1;
  return std::fseek(stream->stream, offset, origin);
}

std::size_t fwrite(const void* data, std::size_t size, std::size_t count, File* stream) {
  if (stream == nullptr || data == nullptr || size == 0) return 0;
  auto& files = sim::Current().described_files();
  std::size_t allowed = count;
  auto limit_by = [&](std::optional<std::uint64_t> limit) {
    if (!limit) return;
    const std::uint64_t room = *limit > files.bytes_written ? *limit - files.bytes_written : 0;
    allowed = std::min<std::uint64_t>(allowed, room / size);
  };
  limit_by(files.write_limit);
  if (files.free_bytes) allowed = std::min<std::uint64_t>(allowed, *files.free_bytes / size);
  const std::size_t written = std::fwrite(data, size, allowed, stream->stream);
  files.bytes_written += written * size;
  if (files.free_bytes) *files.free_bytes -= written * size;  // the disk fills up
  return written;
}

int fclose(File* stream) {
  if (stream == nullptr) return -1;
  const int result = std::fclose(stream->stream);
  delete stream;
  --sim::Current().files.open_streams;
  return result;
}

int atexit(void (*function)()) {
  sim::Current().exit_handlers.push_back(function);
  return 0;
}

DWORD GetCurrentDirectoryA(DWORD buffer_length, char* buffer) {
  const std::string cwd = sim::Current().files.cwd.string();
  if (buffer == nullptr || buffer_length <= cwd.size()) return static_cast<DWORD>(cwd.size() + 1);
  std::memcpy(buffer, cwd.c_str(), cwd.size() + 1);
  return static_cast<DWORD>(cwd.size());
}

BOOL GetDiskFreeSpaceExA(const char* directory, ULargeInteger* free_to_caller, ULargeInteger* total,
                         ULargeInteger* total_free) {
  auto& files = sim::Current().described_files();
  if (files.disk_query_fails) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  std::uint64_t free_bytes = 0;
  std::uint64_t total_bytes = 0;
  if (files.free_bytes) {
    free_bytes = *files.free_bytes;
    total_bytes = std::max<std::uint64_t>(free_bytes, 64ull << 30);
  } else {
    const auto path = directory != nullptr ? files.Resolve(directory) : files.cwd;
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return FALSE;
    }
    free_bytes = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    total_bytes = static_cast<std::uint64_t>(info.f_blocks) * info.f_frsize;
  }
  if (free_to_caller != nullptr) free_to_caller->QuadPart = free_bytes;
  if (total != nullptr) total->QuadPart = total_bytes;
  if (total_free != nullptr) total_free->QuadPart = free_bytes;
  return TRUE;
}

}  // namespace os
