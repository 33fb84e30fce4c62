// qlprint of many metafiles holds one file at a time: its memory is that
// of the largest page, whatever the number of pages.
#include "platform/fs/HostPath.h"
#include "platform/gdi/GdiDc.h"
#include "tests/support/MemoryLimit.h"
#include "tests/tools/ToolsFixture.h"

#include <vector>

namespace fs = std::filesystem;

namespace {

using LongPrint = ToolsFixture;

// A page carrying a large comment record: the file is large, the page it
// prints is not.
bool RecordLargePage(const std::string &host, size_t commentBytes) {
  RECT frame{0, 0, 21000, 29700};
  HDC dc = CreateEnhMetaFileA(nullptr, ql::ToWindowsPath(host).c_str(), &frame, nullptr);
  if (!dc)
    return false;
  std::vector<BYTE> comment(commentBytes, 'q');
  GdiComment(dc, UINT(comment.size()), comment.data());
  RECT square{100, 100, 300, 300};
  FillRect(dc, &square, HBRUSH(GetStockObject(GRAY_BRUSH)));
  return DeleteEnhMetaFile(CloseEnhMetaFile(dc));
}

TEST_F(LongPrint, ManyMetafilesPrintWithinTheMemoryOfOne) {
  if (!QL_MEMORY_LIMITS)
    GTEST_SKIP() << "address-space limits do not hold under the sanitizers";
  // 24 files of 8 MB: 192 MB held together, under a limit of 128 MB.
  const std::string first = machine.scratch() + "/page.emf";
  ASSERT_TRUE(RecordLargePage(first, 8u << 20));
  std::string files;
  for (int i = 1; i <= 24; ++i) {
    const std::string name = machine.scratch() + "/page" + std::to_string(i) + ".emf";
    fs::create_hard_link(first, name);
    files += " " + ShellQuoted(name);
  }
  ToolRun add = Run(std::string(QL_TOOL_QLPRINT) + " --add-printer Quenlith --spool-folder " +
                    ShellQuoted(product + "/Spool"));
  ASSERT_EQ(add.status, 0) << add.err;
  ToolRun print = Run("ulimit -v 131072 && " QL_TOOL_QLPRINT + files);
  EXPECT_EQ(print.status, 0) << print.err;
  EXPECT_NE(print.out.find("24 page(s) sent"), std::string::npos) << print.out;
}

} // namespace
