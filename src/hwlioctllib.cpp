// Requests to the library's kernel driver.
#include "hwlioctllib.h"

#include <cstring>

#include "os/devices.h"
#include "winnt_wdm/library/hwl_os.h"

namespace {

constexpr std::uint32_t kHeaderSize = 16;

// One request: the header and a parameter block of `Block` bytes.
template <std::uint32_t Block>
struct Request {
  std::uint32_t function;
  std::uint32_t reserved;
  std::uint32_t block_size;
  std::uint32_t unused;
  std::uint8_t block[Block];

  explicit Request(std::uint32_t number) : function(number), reserved(0), block_size(Block), unused(0), block{} {}
  template <class T>
  void Put(std::uint32_t offset, T value) {
    std::memcpy(block + offset, &value, sizeof(T));
  }
  template <class T>
  T Get(std::uint32_t offset) const {
    T value;
    std::memcpy(&value, block + offset, sizeof(T));
    return value;
  }
};

enum class Length { kWhole, kBlock };

// Sends the request when a driver is connected; the driver answers in place.
template <std::uint32_t Block>
void Send(std::uint32_t code, Request<Block>& request, Length length) {
  const os::Handle driver = HwlDriverHandle();
  if (driver == os::INVALID_HANDLE_VALUE) return;
  os::DWORD returned = 0;
  // The buffer's length is either the whole request or the block alone.
  void* buffer = &request;
  const os::DWORD size = length == Length::kWhole ? kHeaderSize + Block : Block;
  os::DeviceIoControl(driver, code, buffer, size, nullptr, 0, &returned, nullptr);
}

}  // namespace

void HwlDelayMicroseconds(std::uint32_t microseconds) {
  Request<4> request(36);
  request.Put<std::uint32_t>(0, microseconds);
  Send(HWL_IOCTL_GENERAL, request, Length::kBlock);
}

void HwlDelayMilliseconds(std::uint32_t milliseconds) { HwlDelayMicroseconds(milliseconds * 1000); }

void HwlEnableDriverDebugPrint(std::uint8_t enable) {
  Request<1> request(54);
  request.Put<std::uint8_t>(0, enable);
  Send(HWL_IOCTL_GENERAL, request, Length::kWhole);
}

std::uint32_t HwlIoctlGetDriverHandleCount() {
  Request<4> request(6);
  Send(HWL_IOCTL_ADAPTER, request, Length::kBlock);
  return request.Get<std::uint32_t>(0);
}
