#include "frontends/window/window_geometry.h"

#include <algorithm>

#include "machine/display_state.h"

int pictureScaleFor(int width, int height) {
  return std::max(1, std::min(width / SCREEN_WIDTH, height / SCREEN_HEIGHT));
}

PictureRect pictureRectFor(int width, int height) {
  PictureRect rect;
  rect.scale = pictureScaleFor(width, height);
  rect.x = (width - SCREEN_WIDTH * rect.scale) / 2;
  rect.y = (height - SCREEN_HEIGHT * rect.scale) / 2;
  return rect;
}
