// Screenshots as PNG files (headless runs and tests). The browser edition
// has no libpng and shows its picture on the canvas instead.
#include <png.h>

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
  return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

}  // namespace platform
