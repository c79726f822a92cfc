#include "render/png_file.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "render/render.h"

bool writePng(const char* path, const uint8_t* rgb, int width, int height) {
  if (path == nullptr || rgb == nullptr || width <= 0 || height <= 0) return false;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  // Written beside the target and renamed into place, so that a failed write never leaves a
  // truncated picture under the name asked for.
  const std::string temporary = std::string(path) + ".tmp";
  const bool written =
      png_image_write_to_file(&image, temporary.c_str(), 0, rgb, width * 3, nullptr) != 0;
  png_image_free(&image);
  if (!written || std::rename(temporary.c_str(), path) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

bool encodePng(const uint8_t* rgb, int width, int height, std::string& png) {
  if (rgb == nullptr || width <= 0 || height <= 0) return false;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  // The first call measures, the second writes.
  png_alloc_size_t size = 0;
  bool encoded = png_image_write_to_memory(&image, nullptr, &size, 0, rgb, width * 3, nullptr);
  if (encoded) {
    png.resize(size);
    encoded = png_image_write_to_memory(&image, png.data(), &size, 0, rgb, width * 3, nullptr);
    png.resize(size);
  }
  png_image_free(&image);
  return encoded;
}

bool writeDisplayPng(const DisplayState& display, const char* path) {
  std::vector<uint8_t> rgb(RGB_IMAGE_BYTES);
  composeDisplay(display, BlinkPhase::On, rgb.data());
  return writePng(path, rgb.data(), SCREEN_WIDTH, SCREEN_HEIGHT);
}
