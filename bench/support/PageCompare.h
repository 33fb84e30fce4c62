#pragma once
// Comparing a web page's shot with the picture it should look like: RGB
// pictures read from PNG files, the share of inked pixels that the other
// picture inks within a pixel, and Chromium's shot of a web page.
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace pagecompare {

namespace fs = std::filesystem;

// An RGB picture.
struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  bool Ink(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height)
      return false;
    const unsigned char *p = &rgb[(size_t(y) * width + x) * 3];
    return p[0] < 200 || p[1] < 200 || p[2] < 200;
  }
};

inline bool ReadPng(const fs::path &file, Picture &out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str()))
    return false;
  image.format = PNG_FORMAT_RGB;
  out.width = int(image.width);
  out.height = int(image.height);
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
}

inline bool InkNear(const Picture &p, int x, int y) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (p.Ink(x + dx, y + dy))
        return true;
  return false;
}

// Of the pixels inked in the web page (shifted by dx, dy: the page's
// margin) or in the source, the share with ink of the other within a pixel;
// every step-th row and column.
inline double Similarity(const Picture &web, const Picture &source, int dx, int dy, int step = 1) {
  long inked = 0, matched = 0;
  for (int y = 0; y < source.height; y += step)
    for (int x = 0; x < source.width; x += step) {
      const bool iw = web.Ink(x + dx, y + dy), is = source.Ink(x, y);
      if (!iw && !is)
        continue;
      ++inked;
      matched += (iw ? InkNear(source, x, y) : true) && (is ? InkNear(web, x + dx, y + dy) : true);
    }
  return inked ? double(matched) / double(inked) : 1.0;
}

// The best similarity over the offsets a page margin can give.
inline double BestSimilarity(const Picture &web, const Picture &source) {
  int bx = 0, by = 0;
  double best = -1;
  for (int dy = 0; dy <= 24; ++dy)
    for (int dx = 0; dx <= 24; ++dx) {
      const double s = Similarity(web, source, dx, dy, 3);
      if (s > best)
        best = s, bx = dx, by = dy;
    }
  return Similarity(web, source, bx, by);
}

// Chromium's shot of a web page at that window size.
inline bool Shoot(const fs::path &page, int width, int height, const fs::path &shot) {
  const fs::path profile = shot.parent_path() / "profile";
  const std::string command =
      "chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run "
      "--disable-background-networking --disable-component-update --disable-sync "
      "--hide-scrollbars --force-device-scale-factor=1 --user-data-dir=" +
      profile.string() + " --window-size=" + std::to_string(width) + "," + std::to_string(height) +
      " --screenshot=" + shot.string() + " file://" + page.string() + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0 && fs::exists(shot);
}

} // namespace pagecompare
