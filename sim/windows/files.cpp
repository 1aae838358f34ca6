// Files: the current directory is a real directory; the machine's own
// folders (C:\Windows and below) live in its sandbox; other names are the host's.
#include "sim/windows/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "os/files.h"
#include "sim/machine.h"

namespace os {
struct File {
  std::FILE* stream;
};
}  // namespace os

namespace sim {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::pair<std::uint64_t, std::uint64_t> IdentityOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// Whether a real path lies inside a folder, after links are resolved.
bool LiesWithin(const std::filesystem::path& path, const std::filesystem::path& folder) {
  std::error_code error;
  const auto real_folder = std::filesystem::canonical(folder, error);
  if (error) return false;
  const auto real_parent = std::filesystem::weakly_canonical(path.parent_path(), error);
  if (error) return false;
  const auto [end, ignored] = std::mismatch(real_folder.begin(), real_folder.end(), real_parent.begin(), real_parent.end());
  return end == real_folder.end();
}

}  // namespace

bool FileSystem::IsMachinePath(std::string_view name) {
  constexpr std::string_view kWindows = "windows";
  if (name.size() < 3 + kWindows.size() || !std::isalpha(static_cast<unsigned char>(name[0])) || name[1] != ':' ||
      !IsSeparator(name[2])) {
    return false;
  }
  for (std::size_t i = 0; i < kWindows.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(name[3 + i])) != kWindows[i]) return false;
  }
  return name.size() == 3 + kWindows.size() || IsSeparator(name[3 + kWindows.size()]);
}

std::filesystem::path FileSystem::Resolve(std::string_view name) {
  if (IsMachinePath(name)) {
    std::string rest(name.substr(3));
    for (char& c : rest) {
      if (c == '\\') c = '/';
    }
    const std::string drive(1, static_cast<char>(std::toupper(static_cast<unsigned char>(name[0]))));
    return Sandbox() / drive / rest;
  }
  // Any other name is the host's: absolute as it stands, relative under the
  // current directory.
  const std::filesystem::path path{std::string(name)};
  return path.is_absolute() ? path : cwd / path;
}

const std::filesystem::path& FileSystem::Sandbox() {
  if (!sandbox_.empty()) return sandbox_;
  sandbox_ = MakeOwnFolder(sandbox_parent);
  // The system folders a Windows installation has.
  for (const char* folder : {"C", "C/Windows", "C/Windows/System32", "C/Windows/System32/drivers", "C/Windows/SysWOW64",
                             "C/Windows/SysWOW64/drivers"}) {
    ::mkdir((sandbox_ / folder).c_str(), 0700);
  }
  return sandbox_;
}

void FileSystem::RemoveSandbox() {
  if (sandbox_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(sandbox_, ignored);  // removes links, never what they point at
  sandbox_.clear();
}

std::FILE* FileSystem::Open(const std::filesystem::path& path, const char* mode) {
  const bool plus = std::strchr(mode, '+') != nullptr;
  int flags = O_CLOEXEC;
  switch (mode[0]) {
    case 'r': flags |= plus ? O_RDWR : O_RDONLY; break;
    case 'w': flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: errno = EINVAL; return nullptr;
  }
  const bool writing = (flags & (O_WRONLY | O_RDWR)) != 0;
  const bool in_sandbox = HasSandbox() && LiesWithin(path, sandbox_);
  if (HasSandbox() && !in_sandbox && path.native().rfind(sandbox_.native(), 0) == 0) {
    errno = ELOOP;  // a link out of the sandbox
    return nullptr;
  }
  if (writing || in_sandbox) flags |= O_NOFOLLOW;
  if (writing) {
    // A file already open for writing is refused before it is truncated.
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && writers.count(IdentityOf(existing)) != 0) {
      errno = ETXTBSY;
      return nullptr;
    }
  }
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK, 0666);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) {
    const int error = S_ISDIR(info.st_mode) ? EISDIR : EACCES;
    ::close(fd);
    errno = error;
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* stream = ::fdopen(fd, mode);
  if (stream == nullptr) {
    ::close(fd);
    return nullptr;
  }
  if (writing) {
    writers.insert(IdentityOf(info));
    writer_of_[stream] = IdentityOf(info);
  }
  return stream;
}

FileSystem::Streams::~Streams() {
  for (os::File* stream : open) {
    (void)std::fclose(stream->stream);  // the machine is going: nothing is left to tell
    delete stream;
  }
}

void FileSystem::Closed(std::FILE* stream) {
  const auto found = writer_of_.find(stream);
  if (found == writer_of_.end()) return;
  writers.erase(writers.find(found->second));
  writer_of_.erase(found);
}

std::FILE* FileSystem::OpenNamed(std::string_view name, const char* mode, os::DWORD& error) {
  if (name.empty() || mode == nullptr || *mode == '\0') {
    error = os::ERROR_INVALID_PARAMETER;
    return nullptr;
  }
  if (std::strpbrk(mode, "wa+") != nullptr) {
    const auto cut = name.find_last_of("/\\");
    const std::string base(cut == std::string_view::npos ? name : name.substr(cut + 1));
    if (write_protected) {
      error = os::ERROR_WRITE_PROTECT;
      return nullptr;
    }
    if (create_fails || create_fails_for.count(base) != 0) {
      error = os::ERROR_ACCESS_DENIED;
      return nullptr;
    }
    if (in_use_for.count(base) != 0) {
      error = os::ERROR_SHARING_VIOLATION;
      return nullptr;
    }
  }
  std::FILE* stream = Open(Resolve(name), mode);
  if (stream == nullptr) error = ErrorOfErrno(errno);
  return stream;
}

std::size_t FileSystem::Write(std::FILE* stream, const void* data, std::size_t size, std::size_t count) {
  if (stream == nullptr || data == nullptr || size == 0) return 0;
  std::uint64_t allowed = count;
  if (write_limit) allowed = std::min<std::uint64_t>(allowed, (*write_limit > bytes_written ? *write_limit - bytes_written : 0) / size);
  if (free_bytes) allowed = std::min<std::uint64_t>(allowed, *free_bytes / size);
  std::size_t written = std::fwrite(data, size, static_cast<std::size_t>(allowed), stream);
  // A write that the disk refuses shows at the flush: nothing was written.
  if (written != 0 && std::fflush(stream) != 0) written = 0;
  bytes_written += written * size;
  if (free_bytes) *free_bytes -= written * size;  // the disk fills up
  return written;
}

std::filesystem::path MakeOwnFolder(const std::filesystem::path& parent) {
  std::string pattern = (parent / "quilmet-machine-").string() + "XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    const int error = errno;
    std::fflush(stdout);
    std::fprintf(stderr, "quilmet: cannot create the machine's folder in '%s': %s\n", parent.c_str(),
                 std::strerror(error));
    std::exit(1);
  }
  std::error_code error;
  std::filesystem::path made = std::filesystem::absolute(pattern, error);
  return error ? std::filesystem::path(pattern) : made;
}

os::DWORD ErrorOfErrno(int error) {
  switch (error) {
    case ENOENT: return os::ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return os::ERROR_PATH_NOT_FOUND;
    case ETXTBSY: return os::ERROR_SHARING_VIOLATION;
    case ENOSPC: return os::ERROR_HANDLE_DISK_FULL;
    case EROFS: return os::ERROR_WRITE_PROTECT;
    default: return os::ERROR_ACCESS_DENIED;
  }
}

}  // namespace sim

namespace os {

File* fopen(const char* name, const char* mode) {
  auto& files = sim::Current().files;
  DWORD error = ERROR_SUCCESS;
  std::FILE* stream = files.OpenNamed(name != nullptr ? name : "", mode, error);
  if (stream == nullptr) {
    SetLastError(error);
    return nullptr;
  }
  ++files.open_streams;
  File* opened = new File{stream};
  files.streams.open.insert(opened);
  return opened;
}

int fseek(File* stream, long offset, int origin) {
  if (stream == nullptr) return -1;
  return std::fseek(stream->stream, offset, origin);
}

std::size_t fwrite(const void* data, std::size_t size, std::size_t count, File* stream) {
  if (stream == nullptr) return 0;
  return sim::Current().files.Write(stream->stream, data, size, count);
}

int fclose(File* stream) {
  if (stream == nullptr) return -1;
  sim::Current().files.Closed(stream->stream);
  const int result = std::fclose(stream->stream);
  sim::Current().files.streams.open.erase(stream);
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
  auto& files = sim::Current().files;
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
