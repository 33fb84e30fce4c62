/*
 * Checks the emulated directory search: FindFirstFileA, FindNextFileA and FindClose over a scratch
 * folder, plus the FindFirst/FindNext wrapper that fills a TSearchRec. Before each test the
 * fixture creates four files and a subfolder through host calls. A walkorder file in the machine
 * folder chooses the order in which entries come back. Walk runs one full search and checks that
 * it ends with ERROR_NO_MORE_FILES, and TearDown clears the zone that one test sets.
 */
#include "platform/vcl/SysUtils.h"
#include "tests/fs/FsFixture.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <gtest/gtest.h>

namespace {

class FindFileTest : public ::testing::Test {
protected:
  // "b.SPL" has an upper-case extension so that patterns are seen to match regardless of case,
  // while "d.txt" and "Folder" must be left out by "*.spl".
  void SetUp() override {
    dir = machine.scratch();
    for (const char *name : {"b.SPL", "a.spl", "c.spl", "d.txt"})
      MakeHostFile(dir + "/" + name);
    ::mkdir((dir + "/Folder").c_str(), 0777);
  }
  void TearDown() override {
    // Restores the process's default zone so the zone set by the DOS date test does not carry into
    // later tests.
    unsetenv("TZ");
    tzset();
  }
  std::vector<std::string> Walk(const std::string &pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE f = FindFirstFileA((dir + "\\" + pattern).c_str(), &data);
    // A pattern with no match yields an empty list instead of a failed expectation.
    if (f == INVALID_HANDLE_VALUE)
      return names;
    do
      names.push_back(data.cFileName);
    while (FindNextFileA(f, &data));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(f));
    return names;
  }
  // Writing this file sets the listing order for the searches that follow, and removing it, as the
  // order test does, returns to the host's own order.
  void Order(const char *order) { std::ofstream(machine.file("walkorder")) << order << "\n"; }
  TempMachine machine;
  std::string dir;
};

TEST_F(FindFileTest, WalkOrderIsAPolicyTheTestsChoose) {
  using V = std::vector<std::string>;
  Order("sorted");
  EXPECT_EQ(Walk("*.spl"), (V{"a.spl", "b.SPL", "c.spl"}));
  Order("reversed");
  EXPECT_EQ(Walk("*.spl"), (V{"c.spl", "b.SPL", "a.spl"}));
  // The expected list reverses plain byte order, so "Folder" comes last because upper-case 'F'
  // sorts before 'a', while the dot entries stay in front.
  EXPECT_EQ(Walk("*.*"), (V{".", "..", "d.txt", "c.spl", "b.SPL", "a.spl", "Folder"}));
  std::remove(machine.file("walkorder").c_str());
  // With no order chosen the host order is not fixed, so the names are sorted before they are
  // compared.
  V fsOrder = Walk("*");
  std::sort(fsOrder.begin(), fsOrder.end());
  EXPECT_EQ(fsOrder, (V{".", "..", "Folder", "a.spl", "b.SPL", "c.spl", "d.txt"}));
}

TEST_F(FindFileTest, EntriesCarryAttributesSizesAndTimes) {
  MakeHostFile(dir + "/sized.bin", std::string(1234, 'x'));
  WIN32_FIND_DATAA data;
  // The upper-case pattern finds the file, and cFileName gives back the spelling the host stores.
  HANDLE f = FindFirstFileA((dir + "\\SIZED.BIN").c_str(), &data);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, "sized.bin");
  EXPECT_EQ(data.nFileSizeLow, 1234u);
  EXPECT_EQ(data.dwFileAttributes, DWORD(FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_FALSE(FindNextFileA(f, &data));
  EXPECT_FALSE(CloseHandle(f)); // a search is closed by FindClose only
  EXPECT_TRUE(FindClose(f));
  // Closing the same search a second time fails.
  EXPECT_FALSE(FindClose(f));
  f = FindFirstFileA((dir + "\\Folder").c_str(), &data);
  EXPECT_EQ(data.dwFileAttributes, DWORD(FILE_ATTRIBUTE_DIRECTORY));
  FindClose(f);
  // A folder that exists but has no match gives ERROR_FILE_NOT_FOUND; a folder that does not exist
  // gives ERROR_PATH_NOT_FOUND instead.
  EXPECT_EQ(FindFirstFileA((dir + "\\*.none").c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(FindFirstFileA("C:\\nowhere\\*.*", &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  // A drive root lists no dot entries.
  MakeHostFile(machine.file("drive_c/root.txt"));
  f = FindFirstFileA("C:\\*.*", &data);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  bool dots = false;
  do
    dots = dots || data.cFileName[0] == '.';
  while (FindNextFileA(f, &data));
  FindClose(f);
  EXPECT_FALSE(dots);
}

// Writes seconds after 2024-06-01 10:00:00 local time as a file's mtime.
void SetLocalTime(const std::string &path, int second) {
  std::tm t{};
  t.tm_year = 124;
  t.tm_mon = 5;
  t.tm_mday = 1;
  t.tm_hour = 10;
  t.tm_sec = second;
  // -1 lets mktime decide whether summer time applies on that day, so the stored instant matches
  // local time in the zone in force.
  t.tm_isdst = -1;
  struct utimbuf times {};
  times.modtime = std::mktime(&t);
  times.actime = times.modtime;
  ::utime(path.c_str(), &times);
}

TEST_F(FindFileTest, DosDatesCutSecondsToEvenUnderEitherOrder) {
  // The zone has summer-time rules, so the local hour checked below only comes out right if the
  // summer offset is applied.
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  SetLocalTime(dir + "/a.spl", 0);
  SetLocalTime(dir + "/b.SPL", 1);
  SetLocalTime(dir + "/c.spl", 4);
  // The same times must come out whichever file the search meets first.
  for (const char *order : {"sorted", "reversed"}) {
    Order(order);
    std::map<std::string, int> times;
    TSearchRec rec;
    for (int r = FindFirst(dir + "\\*.spl", 39, rec); r == 0; r = FindNext(rec))
      times[rec.Name] = rec.Time;
    FindClose(rec);
    ASSERT_EQ(times.size(), 3u) << order;
    EXPECT_EQ(times["a.spl"], times["b.SPL"]) << order; // 10:00:00 and 10:00:01
    EXPECT_GT(times["c.spl"], times["a.spl"]) << order; // 10:00:04
    // The low word packs hour<<11 | minute<<5 | second/2. So 10:00:00 and 10:00:01 both give
    // 10<<11 = 20480, and 10:00:04 gives 20482.
    EXPECT_EQ(times["a.spl"] & 0xFFFF, 10 << 11);       // local 10:00, summer time
  }
}

} // namespace
