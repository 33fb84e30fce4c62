// The metafile tool, run as the separate program it is: the size it renders
// a page at.
#include "platform/gdi/Gdi.h"
#include "tests/fixtures/EmfPlusPage.h"
#include "tests/support/TempMachine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>

namespace {

struct Output {
  int status = -1;
  std::string text;
};

Output Qlemf(const std::string &args) {
  Output out;
  const std::string command = std::string(QLEMF_PATH) + " " + args + " 2>&1";
  FILE *pipe = popen(command.c_str(), "r");
  char buffer[512];
  while (pipe && fgets(buffer, sizeof buffer, pipe))
    out.text += buffer;
  const int status = pipe ? pclose(pipe) : -1;
  out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

// A metafile whose frame is width x height pixels at 96 per inch.
void MakeMetafile(const std::string &path, long width, long height) {
  const RECT frame{0, 0, LONG(width * 2540 / 96), LONG(height * 2540 / 96)};
  HDC dc = CreateEnhMetaFileA(nullptr, path.c_str(), &frame, nullptr);
  ASSERT_NE(dc, nullptr);
  PatBlt(dc, 0, 0, 50, 20, BLACKNESS);
  DeleteEnhMetaFile(CloseEnhMetaFile(dc));
}

// Width and height from a PNG file's header.
std::pair<long, long> PngSize(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 24)
    return {0, 0};
  auto be32 = [&](size_t at) {
    long v = 0;
    for (size_t i = 0; i < 4; ++i)
      v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  return {be32(16), be32(20)};
}

TEST(Qlemf, RenderWithoutAWidthFitsAHugeFrameAndSaysSo) {
  TempMachine machine;
  const std::string dir = machine.scratch();
  struct Case {
    long width, height;
    std::string widthArg;
    std::pair<long, long> rendered;
    bool note;
  };
  const Case cases[] = {
      {200, 100, "", {200, 100}, false},     // the frame at 96 dpi
      {9000, 300, "", {8192, 273}, true},    // the longer side capped
      {120, 30000, "", {33, 8192}, true},    // tall, and beyond any usable size
      {9000, 300, "1000", {1000, 33}, false} // a width decides
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + c.widthArg);
    const std::string emf = dir + "/page.emf", png = dir + "/page.png";
    std::remove(png.c_str());
    MakeMetafile(emf, c.width, c.height);
    const Output out = Qlemf("render " + emf + " " + png + " " + c.widthArg);
    ASSERT_EQ(out.status, 0) << out.text;
    EXPECT_EQ(PngSize(png), c.rendered);
    const std::string size =
        std::to_string(c.rendered.first) + "x" + std::to_string(c.rendered.second);
    if (c.note)
      EXPECT_NE(out.text.find("rendering at " + size + " px"), std::string::npos) << out.text;
    else
      EXPECT_EQ(out.text, "");
  }
}

// A page drawn only in EMF+ records would render blank: it is refused with
// the reason, and no picture is left; a dual page renders from its EMF
// records.
TEST(Qlemf, RenderRefusesAPageDrawnOnlyInEmfPlus) {
  TempMachine machine;
  for (const bool dual : {false, true}) {
    SCOPED_TRACE(dual ? "dual" : "EMF+ only");
    const std::string emf = machine.scratch() + "/plus.emf", png = machine.scratch() + "/plus.png";
    std::remove(png.c_str());
    DeleteEnhMetaFile(fixtures::MakeEmfPlusPage(dual, emf.c_str()));
    const Output out = Qlemf("render " + emf + " " + png);
    if (dual) {
      EXPECT_EQ(out.status, 0) << out.text;
      EXPECT_EQ(PngSize(png), (std::pair<long, long>{794, 1123}));
      continue;
    }
    EXPECT_EQ(out.status, 1);
    EXPECT_EQ(out.text,
              "qlemf: " + emf +
                  ": the metafile draws only in EMF+ records, which are not played here\n");
    EXPECT_EQ(PngSize(png), (std::pair<long, long>{0, 0}));
  }
}

} // namespace
