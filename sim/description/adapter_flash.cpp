#include "sim/description/adapter_flash.h"

#include <filesystem>

namespace sim::description {

bool ReadSpiFlashPart(Context& c, const toml::node& n, const std::string& k, SpiFlashPart& part) {
  if (part.kind.empty()) return c.Fail(n.source(), Join(k, "kind"), "is required");
  if (!part.part) return c.Fail(n.source(), Join(k, "part"), "is required");
  if (!part.image) return true;
  std::filesystem::path path;
  return c.FilePath(part.image_where, Join(k, "image"), *part.image, path) &&
         c.ReadFile(part.image_where, Join(k, "image"), path, part.size, part.image_bytes);
}

}  // namespace sim::description
