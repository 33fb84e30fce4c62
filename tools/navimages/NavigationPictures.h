#pragma once
// The navigation pictures of the web pages, drawn in code: the bar and its
// end, the start, back, forward, end and top buttons, the home and contents
// buttons and the small logo, at the sizes the page templates give them.
#include <string>
#include <vector>

class TBitmap;

struct TNavigationPicture {
  std::string FileName; // as the images folder holds it, e.g. "Start.gif"
  int Width;
  int Height;
  void (*Draw)(TBitmap &bitmap);
};

const std::vector<TNavigationPicture> &NavigationPictures();
// Draws every picture and writes it as GIF into folder (a path ending in a
// separator); raises when a file cannot be written.
void WriteNavigationPictures(const std::string &folder);
