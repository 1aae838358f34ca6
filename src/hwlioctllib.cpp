// Requests to the library's kernel driver.
#include "hwlioctllib.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "hwl_status.h"
#include "os/devices.h"
#include "winnt_wdm/library/hwl_os.h"

namespace {

constexpr std::uint32_t kHeaderSize = 16;
constexpr std::uint32_t kLocationSize = sizeof(HWL_DEVICE_LOCATION);
constexpr std::uint32_t kDebugTextSize = 200;
constexpr std::uint32_t kDevicePathSize = 260;
constexpr std::uint32_t kEnumerationFixed = 8;  // status and capacity before the locations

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
    static_assert(sizeof(T) <= Block);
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

// Sends a request buffer when a driver is connected; the driver answers in
// place. The buffer always starts with the header: a block length only
// counts less of it, and the driver reads the header all the same.
void SendBuffer(std::uint32_t code, void* buffer, std::uint32_t size) {
  const os::Handle driver = HwlDriverHandle();
  if (driver == os::INVALID_HANDLE_VALUE) return;
  os::DWORD returned = 0;
  // Neither the call's result nor the count decides anything: the answer is in the buffer.
  os::DeviceIoControl(driver, code, buffer, size, nullptr, 0, &returned, nullptr);
}

template <std::uint32_t Block>
void Send(std::uint32_t code, Request<Block>& request, Length length) {
  SendBuffer(code, &request, length == Length::kWhole ? kHeaderSize + Block : Block);
}

// The general requests that read or write 8, 16 or 32 bits, by width in bytes.
std::uint32_t WidthFunction(std::uint32_t first, std::uint32_t width) {
  return first + (width == 1 ? 0 : width == 2 ? 1 : 2);
}

template <std::uint32_t Block>
std::uint32_t GetOfWidth(const Request<Block>& request, std::uint32_t offset, std::uint32_t width) {
  if (width == 1) return request.template Get<std::uint8_t>(offset);
  if (width == 2) return request.template Get<std::uint16_t>(offset);
  return request.template Get<std::uint32_t>(offset);
}

template <std::uint32_t Block>
void PutOfWidth(Request<Block>& request, std::uint32_t offset, std::uint32_t width, std::uint32_t value) {
  if (width == 1) return request.Put(offset, static_cast<std::uint8_t>(value));
  if (width == 2) return request.Put(offset, static_cast<std::uint16_t>(value));
  request.Put(offset, value);
}

// Read requests: +0 value out (pre-set 0), +8 the port or address.
std::uint32_t ReadRequest(std::uint32_t first, std::uint32_t width, std::uint32_t where) {
  Request<16> request(WidthFunction(first, width));
  request.Put<std::uint32_t>(8, where);
  Send(HWL_IOCTL_GENERAL, request, Length::kWhole);
  return GetOfWidth(request, 0, width);
}

// Write requests: +0 result byte out (pre-set 0), +4 the port or address, +8 the value.
std::uint8_t WriteRequest(std::uint32_t first, std::uint32_t width, std::uint32_t where, std::uint32_t value) {
  Request<16> request(WidthFunction(first, width));
  request.Put<std::uint32_t>(4, where);
  PutOfWidth(request, 8, width, value);
  Send(HWL_IOCTL_GENERAL, request, Length::kWhole);
  return request.Get<std::uint8_t>(0);
}

// Mappings (25, 57): +0 status (pre-set 1), +4 address out, +8 physical,
// +16 length in and mapped length out, +20 process id (57).
[[nodiscard]] HWL_STATUS MapRequest(std::uint32_t function, bool process, std::uint64_t physical, std::uint32_t length,
                                    std::uint32_t* address, std::uint32_t* mapped) {
  Request<24> request(function);
  request.Put<std::uint32_t>(0, 1);
  request.Put<std::uint64_t>(8, physical);
  request.Put<std::uint32_t>(16, length);
  if (process) request.Put<std::uint32_t>(20, gHwlProcessId);
  Send(HWL_IOCTL_GENERAL, request, Length::kBlock);
  if (address != nullptr) *address = request.Get<std::uint32_t>(4);
  if (mapped != nullptr) *mapped = request.Get<std::uint32_t>(16);
  return request.Get<std::uint32_t>(0);
}

// Unmappings (26, 58): +0 status (pre-set 1), +4 address, +8 physical, +16 length, +20 process id (58).
[[nodiscard]] HWL_STATUS UnmapRequest(std::uint32_t function, bool process, std::uint32_t address,
                                      std::uint64_t physical, std::uint32_t length) {
  Request<24> request(function);
  request.Put<std::uint32_t>(0, 1);
  request.Put<std::uint32_t>(4, address);
  request.Put<std::uint64_t>(8, physical);
  request.Put<std::uint32_t>(16, length);
  if (process) request.Put<std::uint32_t>(20, gHwlProcessId);
  Send(HWL_IOCTL_GENERAL, request, Length::kBlock);
  return request.Get<std::uint32_t>(0);
}

// Translations (37, 59): +0 physical out (pre-set 0), +8 address, +12 process id (59).
std::uint64_t TranslateRequest(std::uint32_t function, bool process, std::uint32_t address) {
  Request<16> request(function);
  request.Put<std::uint32_t>(8, address);
  if (process) request.Put<std::uint32_t>(12, gHwlProcessId);
  Send(HWL_IOCTL_GENERAL, request, Length::kBlock);
  return request.Get<std::uint64_t>(0);
}

// DMA blocks (38, 55): +0 address out (pre-set 0), +4 size, +8 alignment,
// +16 physical out (pre-set 0), +24 process id (55).
std::uint32_t AllocateDmaRequest(std::uint32_t function, bool process, std::uint32_t size, std::uint32_t alignment,
                                 std::uint64_t* physical) {
  Request<32> request(function);
  request.Put<std::uint32_t>(4, size);
  request.Put<std::uint32_t>(8, alignment);
  if (process) request.Put<std::uint32_t>(24, gHwlProcessId);
  Send(HWL_IOCTL_GENERAL, request, Length::kBlock);
  if (physical != nullptr) *physical = request.Get<std::uint64_t>(16);
  return request.Get<std::uint32_t>(0);
}

// (39, 56): +0 address, +4 process id (56).
void FreeDmaRequest(std::uint32_t function, bool process, std::uint32_t address) {
  Request<8> request(function);
  request.Put<std::uint32_t>(0, address);
  if (process) request.Put<std::uint32_t>(4, gHwlProcessId);
  Send(HWL_IOCTL_GENERAL, request, Length::kBlock);
}

// Fills and copies (48-51): three 32-bit words.
void TransferRequest(std::uint32_t function, std::uint32_t first, std::uint32_t second, std::uint32_t count) {
  Request<12> request(function);
  request.Put<std::uint32_t>(0, first);
  request.Put<std::uint32_t>(4, second);
  request.Put<std::uint32_t>(8, count);
  Send(HWL_IOCTL_GENERAL, request, Length::kBlock);
}

std::uint32_t ProcessAddress(const void* pointer) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

// Configuration requests 3-5: +0 status (pre-set 0), +8 the whole location.
template <std::uint32_t Block>
void PutLocation(Request<Block>& request, const HWL_DEVICE_LOCATION& location) {
  std::memcpy(request.block + 8, &location, kLocationSize);
}

// Interrupt requests: +0 status (pre-set 1) or +4 result byte, +8 context.
Request<12> InterruptRequest(std::uint32_t function, std::uint32_t context, std::uint32_t status) {
  Request<12> request(function);
  request.Put<std::uint32_t>(0, status);
  request.Put<std::uint32_t>(8, context);
  Send(HWL_IOCTL_INTERRUPT, request, Length::kBlock);
  return request;
}

// Adapter requests 7 and 8: +0 the whole location, +264 result byte out (pre-set 0), +265 the mark (7).
std::uint8_t InUseRequest(std::uint32_t function, const HWL_DEVICE_LOCATION* location, const std::uint8_t* mark) {
  if (location == nullptr) return 0;
  Request<272> request(function);
  std::memcpy(request.block, location, kLocationSize);
  if (mark != nullptr) request.Put<std::uint8_t>(265, *mark);
  Send(HWL_IOCTL_ADAPTER, request, Length::kBlock);
  return request.Get<std::uint8_t>(264);
}

}  // namespace

// ---- general requests ----------------------------------------------------------

std::uint32_t HwlIoctlReadPort(std::uint32_t width, std::uint32_t port) { return ReadRequest(1, width, port); }

std::uint8_t HwlIoctlWritePort(std::uint32_t width, std::uint32_t port, std::uint32_t value) {
  return WriteRequest(7, width, port, value);
}

std::uint32_t HwlIoctlReadMemory(std::uint32_t width, std::uint32_t address) {
  return ReadRequest(13, width, address);
}

std::uint8_t HwlIoctlWriteMemory(std::uint32_t width, std::uint32_t address, std::uint32_t value) {
  return WriteRequest(19, width, address, value);
}

HWL_STATUS HwlIoctlMapPhysicalMemory(std::uint64_t physical, std::uint32_t length, std::uint32_t* address,
                                     std::uint32_t* mapped) {
  return MapRequest(25, false, physical, length, address, mapped);
}

HWL_STATUS HwlIoctlMapPhysicalMemoryToProcess(std::uint64_t physical, std::uint32_t length, std::uint32_t* address,
                                              std::uint32_t* mapped) {
  return MapRequest(57, true, physical, length, address, mapped);
}

HWL_STATUS HwlIoctlUnmapPhysicalMemory(std::uint32_t address, std::uint64_t physical, std::uint32_t length) {
  return UnmapRequest(26, false, address, physical, length);
}

HWL_STATUS HwlIoctlUnmapPhysicalMemoryFromProcess(std::uint32_t address, std::uint64_t physical,
                                                  std::uint32_t length) {
  return UnmapRequest(58, true, address, physical, length);
}

std::uint64_t HwlIoctlGetPhysicalAddress(std::uint32_t address) { return TranslateRequest(37, false, address); }

std::uint64_t HwlIoctlGetProcessPhysicalAddress(std::uint32_t address) {
  return TranslateRequest(59, true, address);
}

std::uint32_t HwlIoctlAllocateDmaMemory(std::uint32_t size, std::uint32_t alignment, std::uint64_t* physical) {
  return AllocateDmaRequest(38, false, size, alignment, physical);
}

std::uint32_t HwlIoctlAllocateProcessDmaMemory(std::uint32_t size, std::uint32_t alignment,
                                               std::uint64_t* physical) {
  return AllocateDmaRequest(55, true, size, alignment, physical);
}

void HwlIoctlFreeDmaMemory(std::uint32_t address) { FreeDmaRequest(39, false, address); }

void HwlIoctlFreeProcessDmaMemory(std::uint32_t address) { FreeDmaRequest(56, true, address); }

std::uint32_t HwlIoctlFillMemory(std::uint32_t destination, std::uint8_t value, std::uint32_t count) {
  TransferRequest(48, value, destination, count);
  return destination;
}

void* HwlIoctlCopyFromMemory(void* destination, std::uint32_t source, std::uint32_t count) {
  TransferRequest(49, source, ProcessAddress(destination), count);
  return destination;
}

std::uint32_t HwlIoctlCopyMemory(std::uint32_t destination, std::uint32_t source, std::uint32_t count) {
  TransferRequest(50, source, destination, count);
  return destination;
}

std::uint32_t HwlIoctlCopyToMemory(std::uint32_t destination, const void* source, std::uint32_t count) {
  TransferRequest(51, ProcessAddress(source), destination, count);
  return destination;
}

HWL_STATUS HwlIoctlDebugPrint(const char* text) {
  if (text == nullptr) return HWL_INVALID_PARAMETER;
  Request<4 + kDebugTextSize> request(47);
  request.Put<std::uint32_t>(0, HwlStatus(kHwlDebugPrintFailed));
  // At most 199 characters; the zero after them is already there.
  std::memcpy(request.block + 4, text, std::min<std::size_t>(std::strlen(text), kDebugTextSize - 1));
  Send(HWL_IOCTL_GENERAL, request, Length::kWhole);
  return request.Get<std::uint32_t>(0);
}

void HwlDelayMicroseconds(std::uint32_t microseconds) {
  Request<4> request(36);
  request.Put<std::uint32_t>(0, microseconds);
  Send(HWL_IOCTL_GENERAL, request, Length::kBlock);
}

void HwlDelayMilliseconds(std::uint32_t milliseconds) {
  // A wait too long for 32 bits of microseconds waits the longest it can, never a wrapped short one.
  constexpr std::uint32_t kLongest = std::numeric_limits<std::uint32_t>::max();
  HwlDelayMicroseconds(milliseconds > kLongest / 1000 ? kLongest : milliseconds * 1000);
}

void HwlEnableDriverDebugPrint(std::uint8_t enable) {
  Request<1> request(54);
  request.Put<std::uint8_t>(0, enable);
  Send(HWL_IOCTL_GENERAL, request, Length::kWhole);
}

// ---- PCI configuration requests ----------------------------------------------------

HWL_STATUS HwlIoctlGetPciDeviceCount(std::uint16_t* count) {
  if (count == nullptr) return HWL_INVALID_PARAMETER;
  Request<2> request(1);
  Send(HWL_IOCTL_PCI_CONFIG, request, Length::kWhole);
  *count = request.Get<std::uint16_t>(0);
  return HWL_SUCCESS;
}

HWL_STATUS HwlIoctlEnumeratePciDevices(HWL_DEVICE_LOCATION* locations, std::uint16_t capacity) {
  if (locations == nullptr && capacity != 0) return HWL_INVALID_PARAMETER;
  // The size follows from the capacity: room for one location more than asked.
  const std::uint32_t block = kLocationSize * (capacity + 1u) + kEnumerationFixed;
  auto* buffer = static_cast<std::uint8_t*>(HwlAllocateMemory(kHeaderSize + block, __FILE__, __LINE__));
  if (buffer == nullptr) return HwlStatus(kHwlNotEnoughSpace);
  const std::uint32_t header[4] = {2, 0, block, 0};
  std::memcpy(buffer, header, sizeof(header));
  std::memcpy(buffer + kHeaderSize + 4, &capacity, sizeof(capacity));
  SendBuffer(HWL_IOCTL_PCI_CONFIG, buffer, kHeaderSize + block);
  HWL_STATUS status = 0;
  std::memcpy(&status, buffer + kHeaderSize, sizeof(status));
  if (status == HWL_SUCCESS && capacity != 0) {
    std::memcpy(locations, buffer + kHeaderSize + kEnumerationFixed, std::size_t{kLocationSize} * capacity);
  }
  HwlFreeMemory(buffer, __FILE__, __LINE__);
  return status;
}

HWL_STATUS HwlIoctlReadPciConfigSpace(const HWL_DEVICE_LOCATION* location, std::uint32_t argument,
                                      std::uint8_t header[256]) {
  if (location == nullptr || header == nullptr) return HWL_INVALID_PARAMETER;
  Request<536> request(3);
  PutLocation(request, *location);
  request.Put<std::uint32_t>(272, argument);
  Send(HWL_IOCTL_PCI_CONFIG, request, Length::kWhole);
  const HWL_STATUS status = request.Get<std::uint32_t>(0);
  if (status == HWL_SUCCESS) std::memcpy(header, request.block + 276, 256);
  return status;
}

HWL_STATUS HwlIoctlReadPciConfig32(const HWL_DEVICE_LOCATION* location, std::uint32_t index, std::uint32_t* value) {
  if (location == nullptr || value == nullptr) return HWL_INVALID_PARAMETER;
  Request<280> request(4);
  PutLocation(request, *location);
  request.Put<std::uint32_t>(272, index);
  Send(HWL_IOCTL_PCI_CONFIG, request, Length::kWhole);
  const HWL_STATUS status = request.Get<std::uint32_t>(0);
  *value = status == HWL_SUCCESS ? request.Get<std::uint32_t>(276) : 0xFFFFFFFFu;
  return status;
}

HWL_STATUS HwlIoctlWritePciConfig32(const HWL_DEVICE_LOCATION* location, std::uint32_t index, std::uint32_t value) {
  if (location == nullptr) return HWL_INVALID_PARAMETER;
  Request<280> request(5);
  PutLocation(request, *location);
  request.Put<std::uint32_t>(272, index);
  request.Put<std::uint32_t>(276, value);
  Send(HWL_IOCTL_PCI_CONFIG, request, Length::kWhole);
  return request.Get<std::uint32_t>(0);
}

// ---- interrupt requests of an adapter ------------------------------------------------

HWL_STATUS HwlIoctlInitializeInterrupts(std::uint32_t context) {
  return InterruptRequest(1, context, 1).Get<std::uint32_t>(0);
}

std::uint8_t HwlIoctlHasInterruptOccurred(std::uint32_t context) {
  return InterruptRequest(2, context, 0).Get<std::uint8_t>(4);
}

HWL_STATUS HwlIoctlUninitializeInterrupts(std::uint32_t context) {
  return InterruptRequest(3, context, 1).Get<std::uint32_t>(0);
}

// ---- driver and adapter bookkeeping ----------------------------------------------------

void HwlIoctlBindDeviceContext(std::uint32_t context, std::uint32_t packed_location) {
  Request<272> request(1);
  request.Put<std::uint32_t>(0, context);
  request.Put<std::uint32_t>(8, packed_location);
  Send(HWL_IOCTL_ADAPTER, request, Length::kWhole);
}

void HwlIoctlGetDevicePath(std::uint32_t context, char path[260]) {
  if (path == nullptr) return;
  Request<4 + kDevicePathSize> request(2);
  request.Put<std::uint32_t>(0, context);
  Send(HWL_IOCTL_ADAPTER, request, Length::kWhole);
  // The driver's text is held to the field, whether or not it ended it.
  std::memcpy(path, request.block + 4, kDevicePathSize - 1);
  path[kDevicePathSize - 1] = '\0';
}

std::uint32_t HwlIoctlCreateDeviceContext() {
  Request<4> request(3);
  Send(HWL_IOCTL_ADAPTER, request, Length::kWhole);
  return request.Get<std::uint32_t>(0);
}

void HwlIoctlFreeDeviceContext(std::uint32_t context) {
  Request<4> request(4);
  request.Put<std::uint32_t>(0, context);
  Send(HWL_IOCTL_ADAPTER, request, Length::kWhole);
}

std::uint32_t HwlIoctlGetDriverHandleCount() {
  Request<4> request(6);
  Send(HWL_IOCTL_ADAPTER, request, Length::kBlock);
  return request.Get<std::uint32_t>(0);
}

std::uint8_t HwlIoctlMarkAdapterInUse(const HWL_DEVICE_LOCATION* location, std::uint8_t in_use) {
  return InUseRequest(7, location, &in_use);
}

std::uint8_t HwlIoctlIsAdapterInUse(const HWL_DEVICE_LOCATION* location) { return InUseRequest(8, location, nullptr); }
