// Physical memory and its page mappings.
#include "sim/hardware/memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace sim {

namespace {

// The bytes behind a region of plain memory, or null.
std::uint8_t* Bytes(MemoryRegion& region) {
  if (region.host != nullptr) return region.host;
  return region.ram.empty() ? nullptr : region.ram.data();
}

}  // namespace

bool PhysicalMemory::Add(MemoryRegion region) { return regions_.Add(std::move(region)); }

bool PhysicalMemory::AddRam(std::uint64_t base, std::uint64_t size) {
  if (size > std::uint64_t{1} << 30) return false;  // more than a test machine needs, or than the host gives
  MemoryRegion region;
  region.base = base;
  region.size = size;
  region.ram.assign(static_cast<std::size_t>(size), 0);
  return Add(std::move(region));
}

bool PhysicalMemory::Remove(std::uint64_t base) {
  last_region_ = nullptr;
  return regions_.Remove(base);
}

MemoryRegion* PhysicalMemory::Holding(std::uint64_t physical, int width) {
  const auto bytes = static_cast<std::uint64_t>(width);
  if (MemoryRegion* last = last_region_;
      last != nullptr && physical - last->base < last->size && bytes <= last->size - (physical - last->base)) {
    return last;
  }
  MemoryRegion* region = regions_.Holding(physical, bytes);
  if (region != nullptr) last_region_ = region;
  return region;
}

const MemoryRegion* PhysicalMemory::Find(std::uint64_t physical) const { return regions_.Holding(physical, 1); }

std::uint64_t PhysicalMemory::ReadElsewhere(std::uint64_t physical, int width) {
  std::uint64_t value = WidthMask(width);
  if (MemoryRegion* region = Holding(physical, width)) {
    const std::uint64_t offset = physical - region->base;
    if (region->read) {
      value = region->read(offset, width) & WidthMask(width);
    } else if (const std::uint8_t* bytes = Bytes(*region); bytes != nullptr && !region->write) {
      value = 0;
      std::memcpy(&value, bytes + offset, static_cast<std::size_t>(width));
    }
  }
  log.push_back({physical, value, static_cast<std::uint32_t>(width), false});
  return value;
}

void PhysicalMemory::WriteElsewhere(std::uint64_t physical, std::uint64_t value, int width) {
  log.push_back({physical, value, static_cast<std::uint32_t>(width), true});
  MemoryRegion* region = Holding(physical, width);
  if (region == nullptr) return;
  const std::uint64_t offset = physical - region->base;
  if (region->write) {
    region->write(offset, value, width);
  } else if (std::uint8_t* bytes = Bytes(*region); bytes != nullptr && !region->read) {
    std::memcpy(bytes + offset, &value, static_cast<std::size_t>(width));
    ++plain_writes;
  }
}

std::uint8_t* PhysicalMemory::PlainBytes(std::uint64_t physical, std::size_t bytes) {
  MemoryRegion* region = regions_.Holding(physical, std::max<std::uint64_t>(bytes, 1));
  if (region == nullptr || region->read || region->write) return nullptr;
  std::uint8_t* plain = Bytes(*region);
  return plain == nullptr ? nullptr : plain + (physical - region->base);
}

// Walks a block piece by piece: `copy(region, physical, done, bytes)` for
// each run within one region (null: a run that no region holds).
template <typename Copy>
void PhysicalMemory::Blocks(std::uint64_t physical, std::size_t bytes, Copy copy) {
  std::size_t done = 0;
  while (done < bytes) {
    const std::uint64_t at = physical + done;
    std::uint64_t run = bytes - done;
    MemoryRegion* region = regions_.Holding(at, 1);
    if (region != nullptr) {
      run = std::min(run, region->size - (at - region->base));
    } else if (const auto next = regions_.Next(at)) {
      run = std::min(run, *next - at);
    }
    copy(region, at, done, static_cast<std::size_t>(run));
    done += static_cast<std::size_t>(run);
  }
}

void PhysicalMemory::ReadBlock(std::uint64_t physical, void* destination, std::size_t bytes) {
  auto* out = static_cast<std::uint8_t*>(destination);
  Blocks(physical, bytes, [&](MemoryRegion* region, std::uint64_t at, std::size_t done, std::size_t run) {
    std::uint8_t* plain = region != nullptr && !region->read && !region->write ? Bytes(*region) : nullptr;
    if (region == nullptr || (plain == nullptr && !region->read)) {
      std::memset(out + done, 0xFF, run);
      log.push_back({at, 0, static_cast<std::uint32_t>(run), false});
    } else if (plain != nullptr) {
      std::memcpy(out + done, plain + (at - region->base), run);
      log.push_back({at, 0, static_cast<std::uint32_t>(run), false});
    } else {
      // A device sees the accesses a copy loop makes: dwords where aligned.
      for (std::size_t i = 0; i < run;) {
        const int width = (at + i) % 4 == 0 && run - i >= 4 ? 4 : 1;
        const std::uint64_t value = Read(at + i, width);
        std::memcpy(out + done + i, &value, static_cast<std::size_t>(width));
        i += static_cast<std::size_t>(width);
      }
    }
  });
}

void PhysicalMemory::WriteBlock(std::uint64_t physical, const void* source, std::size_t bytes) {
  const auto* in = static_cast<const std::uint8_t*>(source);
  Blocks(physical, bytes, [&](MemoryRegion* region, std::uint64_t at, std::size_t done, std::size_t run) {
    std::uint8_t* plain = region != nullptr && !region->read && !region->write ? Bytes(*region) : nullptr;
    if (region == nullptr || (plain == nullptr && !region->write)) {
      log.push_back({at, 0, static_cast<std::uint32_t>(run), true});
    } else if (plain != nullptr) {
      std::memcpy(plain + (at - region->base), in + done, run);
      ++plain_writes;
      log.push_back({at, 0, static_cast<std::uint32_t>(run), true});
    } else {
      for (std::size_t i = 0; i < run;) {
        const int width = (at + i) % 4 == 0 && run - i >= 4 ? 4 : 1;
        std::uint64_t value = 0;
        std::memcpy(&value, in + done + i, static_cast<std::size_t>(width));
        Write(at + i, value, width);
        i += static_cast<std::size_t>(width);
      }
    }
  });
}

namespace {

constexpr std::size_t kPage = 0x1000;
constexpr std::size_t kMostSpare = 16;  // reservations kept for reuse

std::size_t WholePages(std::size_t bytes) { return (bytes + kPage - 1) / kPage * kPage; }

}  // namespace

// A mapping is reserved address space with no access rights: code that
// dereferences it instead of going through the seam faults at once.
std::uintptr_t PhysicalMemory::Map(std::uint64_t physical, std::uint32_t size) {
  if (size == 0) return 0;  // no space to reserve, as the system refuses it
  const std::size_t bytes = WholePages(size);
  std::uintptr_t address = 0;
  const auto spare = std::find_if(spare_.rbegin(), spare_.rend(), [&](const Reserved& r) { return r.bytes == bytes; });
  if (spare != spare_.rend()) {
    address = spare->address;
    spare_.erase(std::next(spare).base());
  } else {
    void* reserved = ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (reserved == MAP_FAILED) return 0;
    address = reinterpret_cast<std::uintptr_t>(reserved);
  }
  mappings.push_back({physical, address, size});
  return address;
}

bool PhysicalMemory::Unmap(std::uintptr_t address) {
  const auto found =
      std::find_if(mappings.begin(), mappings.end(), [&](const Mapping& m) { return m.address == address; });
  if (found == mappings.end()) return false;
  if (spare_.size() == kMostSpare) {
    ::munmap(reinterpret_cast<void*>(spare_.front().address), spare_.front().bytes);
    spare_.erase(spare_.begin());
  }
  spare_.push_back({found->address, WholePages(found->size)});
  mappings.erase(found);
  return true;
}

bool PhysicalMemory::TranslateBySearch(std::uintptr_t address, std::uint64_t* physical, std::uintptr_t* end) const {
  // Mappings never overlap: the one that holds the address is the only one.
  for (std::size_t i = 0; i < mappings.size(); ++i) {
    const Mapping& m = mappings[i];
    if (address >= m.address && address - m.address < m.size) {
      last_mapping_ = i;
      *physical = m.physical + (address - m.address);
      if (end != nullptr) *end = m.address + m.size;
      return true;
    }
  }
  return false;
}

PhysicalMemory::~PhysicalMemory() {
  for (const Mapping& m : mappings) ::munmap(reinterpret_cast<void*>(m.address), m.size);
  for (const Reserved& r : spare_) ::munmap(reinterpret_cast<void*>(r.address), r.bytes);
}

bool DmaRead(PhysicalMemory* memory, std::uint64_t physical, void* destination, std::size_t bytes) {
  if (bytes == 0) return true;
  const std::uint8_t* plain = memory != nullptr ? memory->PlainBytes(physical, bytes) : nullptr;
  if (plain == nullptr) {
    std::memset(destination, 0, bytes);
    return false;
  }
  std::memcpy(destination, plain, bytes);
  return true;
}

bool DmaWrite(PhysicalMemory* memory, std::uint64_t physical, const void* source, std::size_t bytes) {
  if (bytes == 0) return true;
  std::uint8_t* plain = memory != nullptr ? memory->PlainBytes(physical, bytes) : nullptr;
  if (plain == nullptr) return false;
  std::memcpy(plain, source, bytes);
  ++memory->plain_writes;
  return true;
}

}  // namespace sim
