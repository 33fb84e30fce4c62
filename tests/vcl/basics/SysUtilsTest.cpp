/*
 * Tests the SysUtils layer: Windows path text splitting, integer parsing and formatting, case
 * folding, the exception hierarchy, file and folder helpers on the temporary machine, FindFirst
 * searches with DOS times, TDateTime encoding and the seeded random generator. The FindFirst
 * fixture creates three files and one folder in a scratch folder. It pins TZ to UTC and clears it
 * again in TearDown, so time conversions do not depend on the host's zone.
 */
#include "platform/vcl/SysUtils.h"
#include "tests/support/TempMachine.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

namespace {

struct NameCase {
  // Holds one path with the expected results of ExtractFilePath, ExtractFileName, ExtractFileExt
  // and ExtractFileDir.
  const char *path, *dir, *file, *ext, *fileDir;
};

TEST(SysUtilsFileNames, SplitWindowsPathText) {
  // The cases cover a dot in a folder name, a drive-relative name, a bare root, a name with
  // several dots and a host-style path.
  const NameCase cases[] = {
      {"C:\\Product\\Spool\\job.spl", "C:\\Product\\Spool\\", "job.spl", ".spl",
       "C:\\Product\\Spool"},
      {"C:\\dir.x\\name", "C:\\dir.x\\", "name", "", "C:\\dir.x"},
      {"C:job.doc", "C:", "job.doc", ".doc", "C:"},
      {"C:\\", "C:\\", "", "", "C:\\"},
      {"Report.final.doc", "", "Report.final.doc", ".doc", ""},
      {"/host/path/a.txt", "", "/host/path/a.txt", ".txt", ""}, // '/' is no delimiter here
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ExtractFilePath(c.path), c.dir);
    EXPECT_EQ(ExtractFileName(c.path), c.file);
    EXPECT_EQ(ExtractFileExt(c.path), c.ext);
    // ExtractFileDir drops the trailing backslash, except after a bare root such as C:\, where it
    // is kept.
    EXPECT_EQ(ExtractFileDir(c.path), c.fileDir);
  }
  EXPECT_EQ(ChangeFileExt("C:\\a.b\\job.spl", ".dat"), "C:\\a.b\\job.dat");
  // With no extension, the new one is appended, and the dot in the folder name a.b is not taken as
  // the file's.
  EXPECT_EQ(ChangeFileExt("C:\\a.b\\job", ".dat"), "C:\\a.b\\job.dat");
  EXPECT_EQ(IncludeTrailingBackslash("C:\\Product"), "C:\\Product\\");
  EXPECT_EQ(IncludeTrailingBackslash("C:\\Product\\"), "C:\\Product\\");
  EXPECT_EQ(ExcludeTrailingBackslash("C:\\Product\\"), "C:\\Product");
  EXPECT_EQ(ExtractFileDrive("C:\\x"), "C:");
}

TEST(SysUtilsStrings, IntegersParseAsTheLibraryDoes) {
  EXPECT_EQ(StrToInt("42"), 42);
  EXPECT_EQ(StrToInt("-7"), -7);
  // A $ prefix and a 0x prefix both mean hexadecimal, and leading blanks are accepted.
  EXPECT_EQ(StrToInt("$1F"), 31);
  EXPECT_EQ(StrToInt("0x10"), 16);
  EXPECT_EQ(StrToInt("  5"), 5);
  // Trailing blanks, empty text and values beyond the int range fall back to the default instead
  // of parsing.
  EXPECT_EQ(StrToIntDef("5 ", -1), -1);
  EXPECT_EQ(StrToIntDef("", -1), -1);
  EXPECT_EQ(StrToIntDef("99999999999", -1), -1);
  EXPECT_EQ(IntToStr(-12), "-12");
  // IntToHex pads with zeros to the given width and writes upper-case digits.
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  try {
    StrToInt("abc");
    FAIL() << "no exception";
  } catch (const EConvertError &e) {
    EXPECT_EQ(e.Message(), "'abc' is not a valid integer value");
  }
}

TEST(SysUtilsStrings, CaseAndBlanks) {
  // UpperCase folds ASCII only; AnsiUpperCase folds the code page's letters.
  EXPECT_EQ(UpperCase("straße\xE9"), "STRAßE\xE9");
  EXPECT_EQ(AnsiUpperCase("\xE9t\xE9"), "\xC9T\xC9");
  EXPECT_EQ(AnsiLowerCase("\xC9T\xC9"), "\xE9t\xE9");
  EXPECT_TRUE(SameText("Software", "SOFTWARE"));
  // CompareText is negative when the first text sorts before the second, ignoring case.
  EXPECT_LT(CompareText("abc", "ABD"), 0);
  EXPECT_EQ(Trim("\t  x y \r\n"), "x y");
  EXPECT_EQ(StringReplace("aXbxc", "x", "-", rfReplaceAll | rfIgnoreCase), "a-b-c");
  // Without rfIgnoreCase, only the lower-case x matches.
  EXPECT_EQ(StringReplace("aXbxc", "x", "-", rfReplaceAll), "aXb-c");
  // Positions are 1-based: in C:\dir.x\name the last backslash is the ninth character, and Pos
  // finds "lo" at 4 in "hello".
  EXPECT_EQ(LastDelimiter(".\\:", "C:\\dir.x\\name"), 9);
  EXPECT_EQ(Pos("lo", "hello"), 4);
}

TEST(SysUtilsExceptions, HierarchyAndCodes) {
  try {
    throw EFOpenError("Cannot open file x");
  } catch (const EStreamError &e) {
    EXPECT_EQ(e.Message(), "Cannot open file x");
  }
  try {
    throw EOleSysError("failed", HRESULT(0x80040266));
  } catch (const Exception &e) {
    // The error code travels on the object and can be reached after catching the base Exception.
    auto *ole = dynamic_cast<const EOleSysError *>(&e);
    ASSERT_NE(ole, nullptr);
    EXPECT_EQ(ole->ErrorCode, HRESULT(0x80040266));
  }
  EXPECT_THROW(Abort(), EAbort);
  // EOutOfResources must be catchable as EOutOfMemory.
  EXPECT_THROW(throw EOutOfResources("x"), EOutOfMemory);
}

TEST(SysUtilsFiles, ExistenceAndFolders) {
  TempMachine machine;
  std::string root = machine.scratch();
  std::string file = root + "/a.txt";
  FILE *f = std::fopen(file.c_str(), "w");
  std::fclose(f);
  EXPECT_TRUE(FileExists(file));
  EXPECT_TRUE(FileExists(root + "/A.TXT")); // names ignore case
  EXPECT_FALSE(FileExists(root));           // folders do not count
  EXPECT_TRUE(DirectoryExists(root));
  EXPECT_FALSE(DirectoryExists(file));
  // ForceDirectories creates every missing level of a drive path, which ends up under drive_c on
  // the host.
  EXPECT_TRUE(ForceDirectories("C:\\one\\two\\three"));
  EXPECT_TRUE(DirectoryExists("C:\\one\\two\\three"));
  struct stat st {};
  EXPECT_EQ(::stat(machine.file("drive_c/one/two/three").c_str(), &st), 0);
  EXPECT_TRUE(RenameFile(file, root + "/b.txt"));
  EXPECT_FALSE(FileExists(file));
  EXPECT_TRUE(DeleteFile(root + "/b.txt"));
  // Deleting a file that is already gone returns false.
  EXPECT_FALSE(DeleteFile(root + "/b.txt"));
  EXPECT_TRUE(RemoveDir("C:\\one\\two\\three"));
  EXPECT_FALSE(DirectoryExists("C:\\one\\two\\three"));
}

class FindFirstTest : public ::testing::Test {
protected:
  void SetUp() override {
    // TZ is pinned so the time conversions below see a known zone, and TearDown clears it again.
    setenv("TZ", "UTC", 1);
    tzset();
    dir = machine.scratch();
    Touch("Job1.SPL");
    Touch("job2.spl");
    Touch("notes.txt");
    ::mkdir((dir + "/sub.spl").c_str(), 0777);
  }
  void TearDown() override {
    unsetenv("TZ");
    tzset();
  }
  void Touch(const std::string &name) {
    FILE *f = std::fopen((dir + "/" + name).c_str(), "w");
    std::fputs("data", f);
    std::fclose(f);
  }
  // Collects the entry names for a Windows-style pattern, closes the search after the walk, and
  // sorts the names so the checks do not depend on listing order.
  std::vector<std::string> Walk(const std::string &pattern, int attr) {
    std::vector<std::string> names;
    TSearchRec rec;
    // FindFirst and FindNext return 0 while they find an entry, and any other value ends the walk.
    for (int r = FindFirst(dir + "\\" + pattern, attr, rec); r == 0; r = FindNext(rec))
      names.push_back(rec.Name);
    FindClose(rec);
    std::sort(names.begin(), names.end());
    return names;
  }
  TempMachine machine;
  std::string dir;
};

TEST_F(FindFirstTest, MasksChooseFoldersAndPatternsIgnoreCase) {
  using V = std::vector<std::string>;
  // Mask 39 lists only the files, while 63 also lists the sub.spl folder, and *.* adds the . and
  // .. entries.
  EXPECT_EQ(Walk("*.spl", 39), (V{"Job1.SPL", "job2.spl"}));
  EXPECT_EQ(Walk("*.spl", 63), (V{"Job1.SPL", "job2.spl", "sub.spl"}));
  EXPECT_EQ(Walk("*.*", 63), (V{".", "..", "Job1.SPL", "job2.spl", "notes.txt", "sub.spl"}));
  EXPECT_EQ(Walk("*.dat", 63), V{});
  TSearchRec rec;
  // A missing folder in the pattern and a pattern that matches nothing give different error codes.
  EXPECT_EQ(FindFirst(dir + "\\missing\\*.*", faAnyFile, rec), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(FindFirst(dir + "\\*.dat", faAnyFile, rec), ERROR_FILE_NOT_FOUND);
}

TEST_F(FindFirstTest, TimeIsTheLocalDosDateAtTwoSeconds) {
  // 2024-03-05 10:00:05 UTC; in UTC+2 it reads 12:00:04.
  struct utimbuf times {};
  times.modtime = 1709632805;
  times.actime = times.modtime;
  ASSERT_EQ(::utime((dir + "/job2.spl").c_str(), &times), 0);
  // The zone changes to UTC+2 after the time is set, to check that the DOS time is taken in local
  // time.
  setenv("TZ", "EET-2", 1);
  tzset();
  TSearchRec rec;
  ASSERT_EQ(FindFirst(dir + "\\JOB2.SPL", faAnyFile, rec), 0);
  FindClose(rec);
  // The year offset from 1980 goes in bits 9 and up, the month in bits 5 to 8 and the day below:
  // 44<<9 | 3<<5 | 5 = 22629.
  int expectedDate = ((2024 - 1980) << 9) | (3 << 5) | 5;
  // Hours start at bit 11, minutes at bit 5, and seconds are stored halved, so the local 5 seconds
  // store as 2 and read back as 4: 24576 | 2 = 24578.
  int expectedTime = (12 << 11) | (0 << 5) | (4 / 2);
  // The date fills the high 16 bits and the time the low 16.
  EXPECT_EQ(rec.Time, (expectedDate << 16) | expectedTime);
  EXPECT_EQ(rec.Size, 4);
  // A plain file written by the fixture reports only faArchive.
  EXPECT_EQ(rec.Attr, faArchive);
  EXPECT_EQ(FileAge(dir + "\\job2.spl"), rec.Time);
  int y, m, d, h, n, s, ms;
  TDateTime when = FileDateToDateTime(rec.Time);
  DecodeDate(when, y, m, d);
  DecodeTime(when, h, n, s, ms);
  // Decoding the DOS value gives the even second 4, not the file's 5.
  EXPECT_EQ((std::vector<int>{y, m, d, h, n, s}), (std::vector<int>{2024, 3, 5, 12, 0, 4}));
}

TEST(SysUtilsDates, EncodeDecodeRoundTrip) {
  // The integer part of a TDateTime counts days from the day that encodes as 0.0.
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(EncodeDate(2000, 1, 1), 36526.0);
  int y, m, d;
  // The .75 fraction is a time of day, so DecodeDate still gives the same day.
  DecodeDate(36526.75, y, m, d);
  EXPECT_EQ(y * 10000 + m * 100 + d, 20000101);
  // A day past the end of February in a non-leap year raises EConvertError.
  EXPECT_THROW(EncodeDate(2001, 2, 29), EConvertError);
  int h, n, s, ms;
  DecodeTime(EncodeTime(23, 59, 58, 500), h, n, s, ms);
  // Packs the decoded parts into one number so a single check covers all four, including the 500
  // ms.
  EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + ms, 235958500);
}

TEST(SysUtilsRandom, SeededSequenceRepeatsAndStaysInRange) {
  // Setting RandSeed restarts the sequence, so the same seed must give the same 100 values.
  RandSeed = 12345;
  std::vector<int> first;
  for (int i = 0; i < 100; ++i)
    first.push_back(Random(30000));
  RandSeed = 12345;
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(Random(30000), first[size_t(i)]);
  for (int v : first) {
    EXPECT_GE(v, 0);
    EXPECT_LT(v, 30000);
  }
  Randomize();
  // Without an argument, Random gives a double in the range [0, 1).
  double r = Random();
  EXPECT_GE(r, 0.0);
  EXPECT_LT(r, 1.0);
}

} // namespace
