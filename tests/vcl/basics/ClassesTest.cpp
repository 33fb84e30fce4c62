#include "platform/vcl/Classes.h"
#include "tests/support/TempMachine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

TEST(MemoryStream, GrowsSeeksAndReadsBack) {
  TMemoryStream s;
  s.WriteBuffer("abcdef", 6);
  EXPECT_EQ(s.Size(), 6);
  EXPECT_EQ(s.Position(), 6);
  s.SetPosition(10); // writing past the end fills the gap
  s.WriteBuffer("z", 1);
  EXPECT_EQ(s.Size(), 11);
  // Byte 7 lies in the gap between the old end at 6 and the write at 10, so it must read as zero.
  EXPECT_EQ(static_cast<const char *>(s.Memory())[7], '\0');
  // Seeking 3 back from the end of 11 bytes puts the position at 8. A Read of up to 8 bytes then
  // returns only the 3 that are left, because Read returns a short count where ReadBuffer throws.
  s.Seek(-3, soFromEnd);
  char buf[8] = {};
  EXPECT_EQ(s.Read(buf, 8), 3);
  s.SetPosition(2);
  s.ReadBuffer(buf, 4);
  EXPECT_EQ(std::string(buf, 4), "cdef");
  s.SetPosition(9);
  // From position 9 only 2 bytes remain, so ReadBuffer must raise EReadError rather than return
  // fewer.
  EXPECT_THROW(s.ReadBuffer(buf, 4), EReadError);
  s.SetSize(3);
  // The position was past 3, so shrinking the size clamps it to the new end.
  EXPECT_EQ(s.Position(), 3);
  s.Clear();
  EXPECT_EQ(s.Size(), 0);
  EXPECT_THROW(s.SetSize(-1), EStreamError);
}

TEST(MemoryStream, CopyFromZeroTakesTheWholeSource) {
  TStringStream source("0123456789");
  source.SetPosition(7);
  TMemoryStream target;
  // A count of 0 copies the whole source from its start, whatever its position (7 here), and
  // returns 10.
  EXPECT_EQ(target.CopyFrom(source, 0), 10);
  EXPECT_EQ(std::string(static_cast<const char *>(target.Memory()), 10), "0123456789");
  source.SetPosition(2);
  // A non-zero count copies from the source's current position: 3 bytes from index 2 are appended
  // at the target's end, giving 13.
  EXPECT_EQ(target.CopyFrom(source, 3), 3);
  EXPECT_EQ(target.Size(), 13);
  source.SetPosition(8);
  // From position 8 only 2 of the 5 requested bytes exist, so CopyFrom raises instead of copying
  // part of them.
  EXPECT_THROW(target.CopyFrom(source, 5), EReadError);
}

class FileStreamTest : public ::testing::Test {
protected:
  TempMachine machine;
  // Maps a bare name to a host path inside the scratch folder.
  std::string Name(const std::string &n) { return machine.scratch() + "/" + n; }
};

TEST_F(FileStreamTest, CreateWriteReopenAndSaveLoad) {
  {
    TFileStream f(Name("a.bin"), fmCreate);
    f.WriteBuffer("hello world", 11);
    // Truncating the open stream to 5 keeps "hello", which the reload below sees once the block
    // has closed the file.
    f.SetSize(5);
    EXPECT_EQ(f.Size(), 5);
  }
  TMemoryStream m;
  m.LoadFromFile(Name("a.bin"));
  EXPECT_EQ(std::string(static_cast<const char *>(m.Memory()), size_t(m.Size())), "hello");
  m.SaveToFile("C:\\copy.bin");
  struct stat st {};
  ASSERT_EQ(::stat(machine.file("drive_c/copy.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 5);
  try {
    TFileStream missing("C:\\nothing.bin", fmOpenRead);
    FAIL();
  } catch (const EFOpenError &e) {
    // The message quotes the Windows-style name exactly as it was passed.
    EXPECT_EQ(e.Message(), "Cannot open file C:\\nothing.bin");
  }
  // A missing parent folder makes fmCreate fail with the create error, not the open error.
  EXPECT_THROW(TFileStream("C:\\no\\such\\folder.bin", fmCreate), EFCreateError);
}

TEST_F(FileStreamTest, ShareModesHoldWithinTheProcess) {
  std::string name = Name("s.bin");
  { TFileStream make(name, fmCreate); }
  {
    // While this exclusive handle is open, any other open or create of the same name in the
    // process must fail.
    TFileStream exclusive(name, fmOpenReadWrite | fmShareExclusive);
    EXPECT_THROW(TFileStream(name, fmOpenRead | fmShareDenyNone), EFOpenError);
    EXPECT_THROW(TFileStream(name, fmCreate), EFCreateError);
  }
  {
    TFileStream a(name, fmOpenRead | fmShareDenyNone);
    // Deny-none and deny-write readers coexist because neither writes, but an exclusive request
    // conflicts with both.
    TFileStream b(name, fmOpenRead | fmShareDenyWrite);
    EXPECT_THROW(TFileStream(name, fmOpenRead | fmShareExclusive), EFOpenError);
  }
  // This succeeds only if the earlier handles gave up their share claims when their blocks ended.
  TFileStream again(name, fmOpenReadWrite | fmShareExclusive);
}

TEST_F(FileStreamTest, ReadOnlyFileRefusesWritingEvenForRoot) {
  std::string name = Name("ro.bin");
  { TFileStream make(name, fmCreate); }
  ::chmod(name.c_str(), 0444);
  // The read-only mode must stop write opens even when the tests run as root, whom the host would
  // let write.
  EXPECT_THROW(TFileStream(name, fmOpenReadWrite | fmShareExclusive), EFOpenError);
  EXPECT_THROW(TFileStream(name, fmCreate), EFCreateError);
  TFileStream reader(name, fmOpenRead | fmShareExclusive);
  EXPECT_EQ(reader.Size(), 0);
}

TEST(StringList, TextLinesAndCaseInsensitiveLookup) {
  TStringList list;
  // CR LF, lone LF and lone CR each end a line, and the last line needs no terminator.
  list.SetText("one\r\ntwo\nthree\rfour");
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list[3], "four");
  // Text rebuilds the lines with CR LF after every line, including the last.
  EXPECT_EQ(list.Text(), "one\r\ntwo\r\nthree\r\nfour\r\n");
  EXPECT_EQ(list.IndexOf("THREE"), 2);
  EXPECT_EQ(list.IndexOf("five"), -1);
  list.Insert(0, "zero");
  // After "zero" is inserted, index 4 holds "four", so deleting it leaves four entries.
  list.Delete(4);
  EXPECT_EQ(list.CommaText(), "zero,one,two,three");
  // An index equal to Count is out of range and raises.
  EXPECT_THROW(list.Strings(4), EStringListError);
  EXPECT_THROW(list.Delete(-1), EStringListError);
  TObject marker;
  list.AddObject("obj", &marker);
  EXPECT_EQ(list.Objects(4), &marker);
  EXPECT_EQ(list.IndexOfObject(&marker), 4);
  list.SetText("");
  EXPECT_EQ(list.Count(), 0);
}

TEST(StringList, SortedListsAndDuplicates) {
  TStringList list;
  // Sorting ignores case, so "Alpha" goes before "beta".
  list.SetSorted(true);
  list.Add("beta");
  list.Add("Alpha");
  list.Add("gamma");
  EXPECT_EQ(list.Add("ALPHA"), 0); // ignored duplicate gives the existing index
  EXPECT_EQ(list.CommaText(), "Alpha,beta,gamma");
  // A sorted list must refuse Insert at a chosen index.
  EXPECT_THROW(list.Insert(0, "x"), EStringListError);
  list.SetDuplicates(dupError);
  // Under dupError, a case-insensitive match with "beta" raises.
  EXPECT_THROW(list.Add("Beta"), EStringListError);
  list.SetDuplicates(dupAccept);
  list.Add("Beta");
  EXPECT_EQ(list.Count(), 4);
  int index = -1;
  // Find reports a miss but sets index to 3, the slot where "delta" would go: after Alpha, beta
  // and Beta, and before gamma.
  EXPECT_FALSE(list.Find("delta", index));
  EXPECT_EQ(index, 3);
}

TEST(StringList, CommaTextQuotesAndValues) {
  TStringList list;
  // Blanks after a comma are skipped, quoted items keep their blanks, a doubled quote becomes one,
  // and the empty item between two commas stays.
  list.SetCommaText("a, \"b c\",\"d\"\"e\",,f");
  ASSERT_EQ(list.Count(), 5);
  EXPECT_EQ(list[1], "b c");
  EXPECT_EQ(list[2], "d\"e");
  EXPECT_EQ(list[3], "");
  // When written back, items with blanks, quotes or no text are quoted and the others stay bare.
  EXPECT_EQ(list.CommaText(), "a,\"b c\",\"d\"\"e\",\"\",f");
  list.Clear();
  list.Add("Name=Quenlith");
  // SetValue finds the entry ignoring case and rewrites it with the name as passed, so Names(0)
  // returns the lower-case spelling.
  list.SetValue("name", "Other");
  EXPECT_EQ(list.Values("NAME"), "Other");
  EXPECT_EQ(list.Names(0), "name");
}

TEST_F(FileStreamTest, StringListFilesUseCrLf) {
  TStringList list;
  list.Add("first");
  list.Add("second");
  list.SaveToFile(Name("l.txt"));
  TMemoryStream m;
  m.LoadFromFile(Name("l.txt"));
  EXPECT_EQ(std::string(static_cast<const char *>(m.Memory()), size_t(m.Size())),
            "first\r\nsecond\r\n");
  TStringList back;
  // Loading with a different letter case checks that the loader finds the file regardless of case.
  back.LoadFromFile(Name("L.TXT"));
  EXPECT_EQ(back.Count(), 2);
  EXPECT_EQ(back[1], "second");
}

TEST(List, PointersAndBounds) {
  int a = 1, b = 2;
  TList list;
  list.Add(&a);
  list.Insert(0, &b);
  EXPECT_EQ(list[0], &b);
  EXPECT_EQ(list.IndexOf(&a), 1);
  // Remove returns the index the pointer had, 0 here.
  EXPECT_EQ(list.Remove(&b), 0);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_THROW(list.Items(1), EListError);
}

} // namespace
