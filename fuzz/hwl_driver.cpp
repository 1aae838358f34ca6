// The library's kernel-driver model, on any sequence of requests.
//
// Input: requests one after another, each one byte of code (bits 0-1: the
// general, configuration, interrupt or adapter code; bit 2: a code of the
// device type that the driver does not know), two bytes of the length the
// caller counts, two bytes of the buffer's size, then the buffer (header and
// block). One input's requests go to one handle of a fresh driver. Each
// buffer lies in a block at least as long as a whole request of the largest
// fixed size and as the length counted, since the driver reads the header
// from it whatever the length says. Process addresses in the copies to and
// from process memory are pointed at a scratch buffer of the target's own
// (the driver trusts them, as a real driver trusts its caller), and delays
// are held to a second of virtual time so the clock never runs out.
//
// A refused request must leave the buffer as it was; a served one may change
// only its own block; closing the handle leaves nothing mapped or allocated.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_machine.h"
#include "fuzz_support.h"
#include "os/devices.h"
#include "os/files.h"
#include "sim/machine.h"
#include "sim/core/record_fields.h"
#include "sim/devices/hwl_driver/hwl_driver.h"

namespace {

constexpr os::DWORD kCodes[] = {sim::kHwlGeneralCode, sim::kHwlPciConfigCode, sim::kHwlInterruptCode,
                                sim::kHwlAdapterCode};
constexpr os::DWORD kUnknownCode = 0x7A1C2017;
constexpr std::size_t kLargestFixedRequest = 16 + 536;
constexpr std::uint64_t kRam = 0xFEB00000;
constexpr std::size_t kScratchSize = 0x10000;
constexpr std::size_t kMaxRequests = 32;

std::uint8_t g_scratch[kScratchSize];

// Copies between kernel ranges and process memory name the scratch buffer,
// for no more bytes than it holds; delays last at most a second.
void Tame(os::DWORD code, std::vector<std::uint8_t>& buffer) {
  if (code != sim::kHwlGeneralCode) return;
  const std::uint32_t function = sim::LoadU32(buffer.data(), 0);
  if (function == 36) {
    sim::StoreU32(buffer.data(), 16, std::min<std::uint32_t>(sim::LoadU32(buffer.data(), 16), 1'000'000));
  }
  if (function != 49 && function != 51) return;
  const auto scratch = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(g_scratch));
  sim::StoreU32(buffer.data(), function == 49 ? 20 : 16, scratch);
  sim::StoreU32(buffer.data(), 24,
                std::min<std::uint32_t>(sim::LoadU32(buffer.data(), 24), static_cast<std::uint32_t>(kScratchSize)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A machine of its own for each input: every input starts from the same
  // state, and nothing one leaves behind (logs, console text, time) piles up
  // over a long run.
  sim::Machine machine(fuzz::Folder());
  const sim::ScopedMachine use(machine);
  machine.memory.AddRam(kRam, 0x4000);
  machine.pci().Add(0, 0, 0, 0x7A1C, 0x0001);
  machine.pci().Add(3, 0, 0, 0x7A1C, 0x10D3).config[sim::kPciInterruptPin] = 1;
  sim::HwlDriver& driver = machine.hwl_driver();
  driver.present = true;
  driver.map_size_limit = 1u << 20;
  driver.dma_limit = 1u << 18;
  driver.device_paths[sim::HwlDriver::FunctionKey(3)] = "\\??\\PCI#VEN_7A1C&DEV_10D3#3&0&0#{guid}";

  const os::Handle handle = os::CreateFileA("\\\\.\\HWL", 0, os::FILE_SHARE_READ, nullptr, os::OPEN_EXISTING,
                                            os::FILE_ATTRIBUTE_READONLY, nullptr);
  fuzz::Check(handle != os::INVALID_HANDLE_VALUE, "the driver did not open");

  std::size_t at = 0;
  for (std::size_t sent = 0; sent < kMaxRequests && size - at >= 5; ++sent) {
    const std::uint8_t selector = data[at];
    const os::DWORD code = (selector & 0x04) != 0 ? kUnknownCode : kCodes[selector & 0x03];
    const os::DWORD length = sim::LoadU16(data + at, 1);
    const std::size_t given = std::min<std::size_t>(sim::LoadU16(data + at, 3), size - at - 5);
    std::vector<std::uint8_t> buffer(std::max<std::size_t>({given, length, kLargestFixedRequest}), 0);
    std::memcpy(buffer.data(), data + at + 5, given);
    at += 5 + given;
    Tame(code, buffer);

    const std::vector<std::uint8_t> before = buffer;
    const std::size_t logged = driver.log.size();
    os::DWORD returned = 0;
    const bool served =
        os::DeviceIoControl(handle, code, buffer.data(), length, nullptr, 0, &returned, nullptr) != os::FALSE;
    fuzz::Check(driver.log.size() == logged + 1, "a request was not logged once");
    const sim::HwlDriverRequest& entry = driver.log.back();
    fuzz::Check(served == (entry.refused == os::ERROR_SUCCESS), "the call and the log disagree");
    if (!served) {
      fuzz::Check(buffer == before, "a refused request changed its buffer");
      continue;
    }
    const std::size_t request = entry.bytes.size();
    fuzz::Check(request >= 16 && request <= buffer.size(), "a served request without its block");
    fuzz::Check(std::equal(buffer.begin(), buffer.begin() + 16, before.begin()), "the header was changed");
    fuzz::Check(std::equal(buffer.begin() + static_cast<std::ptrdiff_t>(request), buffer.end(),
                           before.begin() + static_cast<std::ptrdiff_t>(request)),
                "an answer landed past the request");
  }

  fuzz::Check(os::CloseHandle(handle) != os::FALSE, "the handle did not close");
  fuzz::Check(driver.live() == 0, "the close left driver ranges or contexts");
  fuzz::Check(driver.in_use.empty(), "the close left a function marked in use");
  fuzz::Check(machine.memory.mappings.empty(), "the close left a mapping");
  fuzz::Check(machine.dma.live() == 0, "the close left a DMA block");
  fuzz::Check(machine.handles.open.empty(), "a handle is still open");
  return 0;
}
