#include <gtest/gtest.h>

#include <filesystem>

#include "render/png_file.h"
#include "render/render.h"
#include "tests/window/desktop.h"

std::string keepPictures(const Image& window, const std::vector<uint8_t>& composed) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string stem = test ? std::string(test->test_suite_name()) + "." + test->name() : "window";
  if (window.width == 0) return "(no screenshot could be taken)";
  Image expected = windowPictureOf(composed, window.width, window.height);
  std::string cwd = std::filesystem::current_path().string();
  if (!writePng((stem + "-window.png").c_str(), window.rgb.data(), window.width, window.height) ||
      !writePng((stem + "-expected.png").c_str(), expected.rgb.data(), expected.width,
                expected.height))
    return "(the pictures could not be kept)";
  return "pictures kept as " + cwd + "/" + stem + "-window.png and -expected.png";
}
