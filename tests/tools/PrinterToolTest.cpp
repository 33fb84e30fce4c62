// qlprint and print-sample tell where a print went: the printer and the
// host folder its spool files go to; a page that cannot be printed is named
// once, with the true reason.
#include "platform/gdi/GdiDc.h"
#include "tests/tools/ToolsFixture.h"

#include <fstream>

namespace fs = std::filesystem;

namespace {

struct PrinterTool : ToolsFixture {
  void SetUp() override {
    ToolsFixture::SetUp();
    ToolRun add = Run(std::string(QL_TOOL_QLPRINT) + " --add-printer Quenlith --spool-folder " +
                      ShellQuoted(product + "/Spool"));
    ASSERT_EQ(add.status, 0) << add.err;
  }

  // A metafile drawing one line across its frame (.01 mm); the recorder
  // keeps the frame it is given.
  std::string Metafile(const std::string &name, RECT frame) const {
    const std::string host = machine.scratch() + "/" + name;
    HDC dc = CreateEnhMetaFileA(nullptr, host.c_str(), &frame, nullptr);
    EXPECT_NE(dc, nullptr);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 100, 0);
    DeleteEnhMetaFile(CloseEnhMetaFile(dc));
    return host;
  }

  std::string SpoolLine() const { return "\"Quenlith\", spool folder " + product + "/Spool\n"; }
};

TEST_F(PrinterTool, APrintSaysTheSpoolFolderItWentTo) {
  ToolRun print = Run(std::string(QL_TOOL_QLPRINT) + " " +
                      ShellQuoted(Metafile("a4.emf", {0, 0, 21000, 29700})));
  ASSERT_EQ(print.status, 0) << print.err;
  EXPECT_TRUE(print.out.ends_with(": 1 page(s) sent to " + SpoolLine())) << print.out;
  ToolRun list = Run(std::string(QL_TOOL_QLPRINT) + " -l");
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.out.rfind("printer " + SpoolLine() + "JOB ", 0), 0u) << list.out;
  ToolRun sample = PrintSample(1);
  ASSERT_EQ(sample.status, 0) << sample.err;
  EXPECT_TRUE(sample.out.ends_with(": 1 pages of \"Quenlith Sample.doc\" sent to " + SpoolLine()))
      << sample.out;
}

// The picture of a thin line has a frame narrower than a millimetre: it
// goes on a sheet of one millimetre. A frame without an area is told once.
TEST_F(PrinterTool, AThinFramePrintsAndAFrameWithoutAreaIsToldOnce) {
  for (RECT frame : {RECT{0, 0, 21000, 50}, RECT{0, 0, 40, 29700}}) {
    ToolRun thin =
        Run(std::string(QL_TOOL_QLPRINT) + " " + ShellQuoted(Metafile("thin.emf", frame)));
    EXPECT_EQ(thin.status, 0) << thin.err;
    EXPECT_EQ(thin.err, "");
  }
  ToolRun convert = Convert(ShellQuoted(out));
  EXPECT_EQ(convert.status, 0) << convert.err;
  EXPECT_TRUE(fs::exists(out + "/thin/index.htm")) << convert.out;

  // The recorder gives an empty frame the drawing's bounds, so the header
  // of a recorded file is given a frame without height.
  const std::string flat = Metafile("flat.emf", {0, 0, 21000, 29700});
  {
    std::fstream file(flat, std::ios::in | std::ios::out | std::ios::binary);
    const int32_t bottom = 0;
    file.seekp(24 + 12); // the frame's bottom: after type, size, bounds, left, top, right
    file.write(reinterpret_cast<const char *>(&bottom), sizeof bottom);
  }
  ToolRun flatRun = Run(std::string(QL_TOOL_QLPRINT) + " " + ShellQuoted(flat));
  EXPECT_EQ(flatRun.status, 1);
  EXPECT_EQ(flatRun.err, "qlprint: " + flat + ": the metafile's frame has no printable size\n");
  EXPECT_EQ(flatRun.out, "");
}

} // namespace
