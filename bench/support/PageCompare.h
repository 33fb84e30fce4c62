#pragma once
// Comparing a web page's shot with the picture it should look like: RGB
// pictures read from PNG files, how the inked pixels of the two agree
// within a pixel (similarity; precision, recall and their F1), and
// Chromium's shot of a web page.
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

// How the inked pixels of the web page (shifted by dx, dy: the page's
// margin) and of the source agree, over the source's area: each inked
// pixel matches when the other picture has ink within a pixel.
struct InkMatch {
  long webInked = 0, webMatched = 0;       // the web page's inked pixels, those matched
  long sourceInked = 0, sourceMatched = 0; // the source's
  long inked = 0, matched = 0;             // inked in either, matched in both ways
  // Of the pixels inked in either picture, the share that match.
  double Similarity() const { return inked ? double(matched) / double(inked) : 1.0; }
  double Precision() const { return webInked ? double(webMatched) / double(webInked) : 1.0; }
  double Recall() const { return sourceInked ? double(sourceMatched) / double(sourceInked) : 1.0; }
  double F1() const {
    const double p = Precision(), r = Recall();
    return p + r > 0 ? 2 * p * r / (p + r) : 0.0;
  }
};

// Every step-th row and column.
inline InkMatch MatchInk(const Picture &web, const Picture &source, int dx, int dy, int step = 1) {
  InkMatch m;
  for (int y = 0; y < source.height; y += step)
    for (int x = 0; x < source.width; x += step) {
      const bool iw = web.Ink(x + dx, y + dy), is = source.Ink(x, y);
      if (!iw && !is)
        continue;
      const bool webOk = !iw || InkNear(source, x, y),
                 sourceOk = !is || InkNear(web, x + dx, y + dy);
      ++m.inked;
      m.matched += webOk && sourceOk;
      m.webInked += iw;
      m.webMatched += iw && webOk;
      m.sourceInked += is;
      m.sourceMatched += is && sourceOk;
    }
  return m;
}

inline double Similarity(const Picture &web, const Picture &source, int dx, int dy, int step = 1) {
  return MatchInk(web, source, dx, dy, step).Similarity();
}

// The match at the offset a page margin can give that is most similar.
inline InkMatch BestMatch(const Picture &web, const Picture &source) {
  int bx = 0, by = 0;
  double best = -1;
  for (int dy = 0; dy <= 24; ++dy)
    for (int dx = 0; dx <= 24; ++dx) {
      const double s = Similarity(web, source, dx, dy, 3);
      if (s > best)
        best = s, bx = dx, by = dy;
    }
  return MatchInk(web, source, bx, by);
}

inline double BestSimilarity(const Picture &web, const Picture &source) {
  return BestMatch(web, source).Similarity();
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
