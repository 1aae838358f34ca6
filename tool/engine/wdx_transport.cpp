// The engine host-interface transport.
#include "engine/wdx_transport.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "os/devices.h"
#include "os/files.h"
#include "os/memory.h"
#include "os/system.h"

WdxVersion WdxDriverVersion{};

namespace {

constexpr int kTries = 3;
constexpr os::DWORD kRetryDelayMs = 2000;
constexpr std::uint32_t kVersionAnswer = 8;
constexpr std::uint32_t kNarrowVersionAnswer = 5;
constexpr std::uint32_t kConnectAnswer = 5;
// A device path longer than this is not one the system makes.
constexpr os::DWORD kDetailLimit = 32 * 1024;

bool IsOpen(const WdxConnection* connection) {
  return connection != nullptr && connection->connected != 0 && connection->device != os::INVALID_HANDLE_VALUE &&
         connection->device != nullptr;
}

// One overlapped request on the driver handle: true when it completed without
// error, with the count the driver reported.
template <class Issue>
[[nodiscard]] bool OverlappedRequest(os::Handle device, Issue issue, os::DWORD* count) {
  *count = 0;
  os::Handle event = os::CreateEventA(nullptr, os::FALSE, os::FALSE, nullptr);
  if (event == nullptr) return false;
  os::Overlapped overlapped{};
  overlapped.hEvent = event;
  bool done = false;
  if (issue(&overlapped) != os::FALSE || os::GetLastError() == os::ERROR_IO_PENDING) {
    os::WaitForSingleObject(event, os::INFINITE);
    // Waits itself until the request is done, even if the wait above failed:
    // the overlapped record must outlive the request.
    done = os::GetOverlappedResult(device, &overlapped, count, os::TRUE) != os::FALSE;
  }
  os::CloseHandle(event);
  return done;
}

// The device path of the first interface of the driver's class whose detail
// can be read; false when there is none.
[[nodiscard]] bool FindDevicePath(std::unique_ptr<char[]>* path) {
  os::HDEVINFO set = os::SetupDiGetClassDevsA(&kWdxInterfaceClass, nullptr, nullptr,
                                              os::DIGCF_PRESENT | os::DIGCF_DEVICEINTERFACE);
  if (set == os::INVALID_HANDLE_VALUE || set == nullptr) return false;
  bool found = false;
  os::SpDeviceInterfaceData interface_data{};
  interface_data.cbSize = sizeof(interface_data);
  for (os::DWORD index = 0;
       !found && os::SetupDiEnumDeviceInterfaces(set, nullptr, &kWdxInterfaceClass, index, &interface_data);
       ++index) {
    os::DWORD size = 0;
    if (!os::SetupDiGetDeviceInterfaceDetailA(set, &interface_data, nullptr, 0, &size, nullptr) &&
        os::GetLastError() != os::ERROR_INSUFFICIENT_BUFFER) {
      continue;
    }
    constexpr os::DWORD kPathOffset = offsetof(os::SpDeviceInterfaceDetailDataA, DevicePath);
    if (size <= kPathOffset || size > kDetailLimit) continue;
    std::unique_ptr<char[]> detail(new (std::nothrow) char[size]);
    if (!detail) continue;
    std::memset(detail.get(), 0, size);
    auto* record = reinterpret_cast<os::SpDeviceInterfaceDetailDataA*>(detail.get());
    record->cbSize = sizeof(os::SpDeviceInterfaceDetailDataA);
    if (!os::SetupDiGetDeviceInterfaceDetailA(set, &interface_data, record, size, nullptr, nullptr)) continue;
    // The path must end inside what was allocated.
    if (std::memchr(detail.get() + kPathOffset, '\0', size - kPathOffset) == nullptr) continue;
    const std::size_t length = std::strlen(detail.get() + kPathOffset);
    path->reset(new (std::nothrow) char[length + 1]);
    if (!*path) continue;
    std::memcpy(path->get(), detail.get() + kPathOffset, length + 1);
    found = true;
  }
  os::SetupDiDestroyDeviceInfoList(set);
  return found;
}

// The version query; false when the connect must not go on.
[[nodiscard]] bool QueryDriverVersion(WdxConnection* connection) {
  int answer = -1;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    std::uint8_t out[kVersionAnswer] = {};
    answer = WdxIoctl(connection, kWdxVersionRequest, nullptr, 0, out, sizeof(out));
    if (answer == static_cast<int>(kVersionAnswer)) {
      WdxDriverVersion.major = static_cast<std::uint16_t>(out[0] | out[1] << 8);
      WdxDriverVersion.minor = static_cast<std::uint16_t>(out[2] | out[3] << 8);
      WdxDriverVersion.hotfix = static_cast<std::uint16_t>(out[4] | out[5] << 8);
      WdxDriverVersion.build = static_cast<std::uint16_t>(out[6] | out[7] << 8);
      return true;
    }
    if (answer == static_cast<int>(kNarrowVersionAnswer)) {
      WdxDriverVersion.major = out[0];
      WdxDriverVersion.minor = out[1];
      WdxDriverVersion.hotfix = out[2];
      WdxDriverVersion.build = static_cast<std::uint16_t>(out[3] | out[4] << 8);
      return true;
    }
    os::Sleep(kRetryDelayMs);
  }
  // A driver that answers without a version still serves its clients.
  return answer == 0;
}

}  // namespace

int WdxConnect(const os::Guid* client, WdxConnection* connection) {
  if (connection == nullptr) return kErrWdxIllegalParameter;
  if (connection->connected != 0) WdxDisconnect(connection);
  if (client == nullptr) {
    WdxDisconnect(connection);
    return kErrWdxMemoryAccess;
  }
  std::memcpy(&connection->client, client, sizeof(connection->client));

  std::unique_ptr<char[]> path;
  if (!FindDevicePath(&path)) {
    WdxDisconnect(connection);
    return kErrWdxNoDevice;
  }
  os::Handle device = os::CreateFileA(path.get(), os::GENERIC_READ | os::GENERIC_WRITE,
                                      os::FILE_SHARE_READ | os::FILE_SHARE_WRITE, nullptr, os::OPEN_EXISTING,
                                      os::FILE_FLAG_OVERLAPPED, nullptr);
  path.reset();
  if (device == os::INVALID_HANDLE_VALUE || device == nullptr) {
    WdxDisconnect(connection);
    return kErrWdxUnexpectedResult;
  }
  connection->device = device;
  connection->connected = 1;

  if (!QueryDriverVersion(connection)) {
    WdxDisconnect(connection);
    return kErrWdxUnexpectedResult;
  }

  for (int attempt = 0; attempt < kTries; ++attempt) {
    std::uint8_t out[kConnectAnswer] = {};
    const int answer =
        WdxIoctl(connection, kWdxConnectRequest, &connection->client, sizeof(connection->client), out, sizeof(out));
    if (answer == static_cast<int>(kConnectAnswer)) {
      // Stored as announced: each exchange judges it against its own request.
      connection->max_message_length =
          static_cast<std::uint32_t>(out[0] | out[1] << 8 | out[2] << 16) | static_cast<std::uint32_t>(out[3]) << 24;
      connection->protocol_version = out[4];
      return 0;
    }
    os::Sleep(kRetryDelayMs);
  }
  WdxDisconnect(connection);
  return kErrWdxUnexpectedResult;
}

int WdxIoctl(WdxConnection* connection, std::uint32_t code, const void* input, std::uint32_t input_size,
             void* output, std::uint32_t output_size) {
  if (!IsOpen(connection)) return -1;
  os::DWORD count = 0;
  const bool done = OverlappedRequest(
      connection->device,
      [&](os::Overlapped* overlapped) {
        return os::DeviceIoControl(connection->device, code, input, input_size, output, output_size, nullptr,
                                   overlapped);
      },
      &count);
  // A count beyond the buffer is not one the driver can have written.
  if (!done || count > output_size || count > 0x7FFFFFFFu) return -1;
  return static_cast<int>(count);
}

int WdxSend(WdxConnection* connection, const void* message, std::uint32_t length) {
  if (!IsOpen(connection) || message == nullptr || length == 0 || length > connection->max_message_length) {
    WdxDisconnect(connection);
    return kErrWdxCommunication;
  }
  os::DWORD written = 0;
  const bool done = OverlappedRequest(
      connection->device,
      [&](os::Overlapped* overlapped) {
        return os::WriteFile(connection->device, message, length, nullptr, overlapped);
      },
      &written);
  // Part of a message is no message to the engine.
  if (!done || written != length) {
    WdxDisconnect(connection);
    return kErrWdxCommunication;
  }
  return 0;
}

int WdxReceive(WdxConnection* connection, void* reply, std::uint32_t* count, std::uint32_t capacity) {
  if (count != nullptr) *count = 0;
  std::uint32_t size = connection == nullptr ? 0 : connection->max_message_length;
  if (capacity < size) size = capacity;
  if (!IsOpen(connection) || reply == nullptr || count == nullptr || size == 0) {
    WdxDisconnect(connection);
    return kErrWdxNoMessage;
  }
  os::DWORD received = 0;
  const bool done = OverlappedRequest(
      connection->device,
      [&](os::Overlapped* overlapped) { return os::ReadFile(connection->device, reply, size, nullptr, overlapped); },
      &received);
  if (!done || received == 0 || received > size) {
    WdxDisconnect(connection);
    return kErrWdxNoMessage;
  }
  *count = received;
  return 0;
}

int WdxDisconnect(WdxConnection* connection) {
  if (connection == nullptr) return 0;
  if (connection->device != os::INVALID_HANDLE_VALUE && connection->device != nullptr) {
    os::CloseHandle(connection->device);
  }
  connection->device = os::INVALID_HANDLE_VALUE;
  connection->max_message_length = 0;
  connection->connected = 0;
  return 0;
}

bool WdxReply::Allocate(std::uint32_t size) {
  Free();
  if (size > kWdxMessageLengthLimit) return false;
  bytes_ = static_cast<std::uint8_t*>(os::HeapAlloc(size));
  if (bytes_ == nullptr) return false;
  size_ = size;
  return true;
}

void WdxReply::Free() {
  if (bytes_ != nullptr) os::HeapFree(bytes_);
  bytes_ = nullptr;
  size_ = 0;
  received_ = 0;
}

std::uint64_t WdxReply::Field(std::size_t offset, std::size_t width) const {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width && offset + i < size_; ++i) {
    value |= static_cast<std::uint64_t>(bytes_[offset + i]) << (8 * i);
  }
  return value;
}

int WdxExchange(const os::Guid& client, WdxConnection& connection, const void* request, std::uint32_t length,
                std::uint32_t least_reply, WdxReply& reply) {
  reply.Free();
  int status = WdxConnect(&client, &connection);
  if (status != 0) {
    WdxDisconnect(&connection);
    return status;
  }
  if (connection.max_message_length < least_reply) {
    WdxDisconnect(&connection);
    return kErrWdxInternal;
  }
  if (!reply.Allocate(connection.max_message_length)) {
    WdxDisconnect(&connection);
    return kErrWdxOutOfMemory;
  }
  status = WdxSend(&connection, request, length);
  if (status == 0) {
    std::memset(reply.bytes_, 0, reply.size_);
    status = WdxReceive(&connection, reply.bytes_, &reply.received_, reply.size_);
  }
  WdxDisconnect(&connection);
  if (status != 0) reply.Free();
  return status;
}

void ResetWdxTransport() { WdxDriverVersion = {}; }
