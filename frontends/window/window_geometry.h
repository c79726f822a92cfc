// Where the 640 x 400 picture goes in a window: a whole-number scale, centred, black around.
#pragma once

struct PictureRect {
  int x = 0;  // top left corner in window pixels; negative when the window is narrower
  int y = 0;
  int scale = 1;
};

// The largest whole-number scale at which the picture fits width x height, at least 1.
int pictureScaleFor(int width, int height);

// The scaled picture centred in a window of width x height.
PictureRect pictureRectFor(int width, int height);
