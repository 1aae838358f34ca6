#include "support/register_window.h"

namespace test {

RegisterWindow RegisterWindow::Memory(HWL_DEVICE_ADDRESS base, std::uint32_t bytes) {
  RegisterWindow window;
  window.kind_ = Kind::kMemory;
  window.base_ = base;
  window.bytes_ = bytes;
  return window;
}

RegisterWindow RegisterWindow::Ports(std::uint32_t base, std::uint32_t bytes) {
  RegisterWindow window;
  window.kind_ = Kind::kPorts;
  window.base_ = base;
  window.bytes_ = bytes;
  return window;
}

bool RegisterWindow::Reach(std::uint32_t offset, int width, std::uint32_t* own) const {
  if (kind_ == Kind::kNone || (width != 1 && width != 2 && width != 4)) return false;
  *own = translate ? translate(offset) : offset;
  if (kind_ == Kind::kFile) return true;
  return bytes_ >= static_cast<std::uint32_t>(width) && *own <= bytes_ - static_cast<std::uint32_t>(width);
}

bool RegisterWindow::Read(std::uint32_t offset, int width, std::uint32_t* value) {
  std::uint32_t own = 0;
  if (value == nullptr || !Reach(offset, width, &own)) return false;
  ++reads;
  switch (kind_) {
    case Kind::kFile:
      file_->log.logging = log;
      *value = static_cast<std::uint32_t>(file_->Read(own, width));
      break;
    case Kind::kMemory:
      *value = width == 1 ? HwlReadMmio8(base_ + own) : width == 2 ? HwlReadMmio16(base_ + own) : HwlReadMmio32(base_ + own);
      break;
    case Kind::kPorts: {
      const auto port = static_cast<std::uint32_t>(base_ + own);
      *value = width == 1 ? HwlReadPort8(port) : width == 2 ? HwlReadPort16(port) : HwlReadPort32(port);
      break;
    }
    case Kind::kNone:
      return false;
  }
  return true;
}

bool RegisterWindow::Write(std::uint32_t offset, int width, std::uint32_t value) {
  std::uint32_t own = 0;
  if (!Reach(offset, width, &own)) return false;
  ++writes;
  const auto byte = static_cast<std::uint8_t>(value);
  const auto word = static_cast<std::uint16_t>(value);
  switch (kind_) {
    case Kind::kFile:
      file_->log.logging = log;
      file_->Write(own, value, width);
      break;
    case Kind::kMemory:
      if (width == 1) HwlWriteMmio8(base_ + own, byte);
      else if (width == 2) HwlWriteMmio16(base_ + own, word);
      else HwlWriteMmio32(base_ + own, value);
      break;
    case Kind::kPorts: {
      const auto port = static_cast<std::uint32_t>(base_ + own);
      if (width == 1) HwlWritePort8(port, byte);
      else if (width == 2) HwlWritePort16(port, word);
      else HwlWritePort32(port, value);
      break;
    }
    case Kind::kNone:
      return false;
  }
  return true;
}

}  // namespace test
