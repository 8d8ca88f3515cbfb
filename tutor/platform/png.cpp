// Screenshots as PNG files (headless runs and tests). The browser edition
// has no libpng and shows its picture on the canvas instead.
#include <png.h>

#include <cstdio>
#include <cstring>

#include "host.h"

namespace platform {

bool write_png(const std::string& path) {
  std::vector<uint8_t> rgb = rgb_frame();
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = screen_width();
  image.height = screen_height();
  image.format = PNG_FORMAT_RGB;
  // Not png_image_write_to_file: it removes the path it failed to write,
  // which may be a device.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = png_image_write_to_stdio(&image, f, 0, rgb.data(), 0, nullptr) != 0;
  return std::fclose(f) == 0 && ok;  // a full disk shows only when the last bytes go out
}

}  // namespace platform
