/*
 * Tests the emulated share modes and open dispositions on a ten-byte scratch file, "0123456789".
 * Held closes each handle at the end of its scope, so the order of scopes decides which locks are
 * in force. A forked child shows that a lock also binds another process and ends with it. Further
 * tests cover the read-only attribute, delete, rename and copy against held files, the CreateFileA
 * dispositions with their error codes, file pointers, truncation, and delete-on-close.
 */
#include "tests/fs/FsFixture.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class SharingTest : public ::testing::Test {
protected:
  void SetUp() override {
    name = machine.scratch() + "/job.spl";
    MakeHostFile(name, "0123456789");
  }
  TempMachine machine;
  std::string name;
};

TEST_F(SharingTest, ModesHoldBetweenHandlesOfOneProcess) {
  struct Case {
    DWORD access1, share1, access2, share2;
    bool secondOpens;
  };
  const DWORD R = GENERIC_READ, RW = GENERIC_READ | GENERIC_WRITE;
  const DWORD ALL = FILE_SHARE_READ | FILE_SHARE_WRITE;
  // A second open succeeds only if each handle's share mode admits the other's access. For
  // example, R with ALL and then RW with ALL opens, while R with ALL and then R with 0 fails
  // because the new handle refuses the existing reader.
  const Case cases[] = {
      {R, 0, R, ALL, false},
      {RW, 0, R, 0, false},
      {R, ALL, R, 0, false},
      {R, ALL, RW, ALL, true},
      {R, FILE_SHARE_READ, R, FILE_SHARE_READ, true},
      {R, ALL, 0, 0, true}, // an open for attributes only never conflicts
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.access1 << "/" << c.share1 << " then " << c.access2 << "/" << c.share2);
    // Both handles are destroyed at the end of each case, so no case sees the locks of an earlier
    // one.
    Held first(OpenShared(name, c.access1, c.share1));
    ASSERT_TRUE(first.ok());
    Held second(OpenShared(name, c.access2, c.share2));
    EXPECT_EQ(second.ok(), c.secondOpens);
    if (!c.secondOpens) {
      EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    }
  }
  Held again(OpenShared(name, RW, 0)); // every handle above is closed
  EXPECT_TRUE(again.ok());
}

TEST_F(SharingTest, AHandleOfAnotherProcessCounts) {
  int toChild[2], toParent[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(toParent), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child opens the file without sharing, reports y or n over one pipe, then blocks on the
  // other pipe, keeping the lock until the parent writes.
  if (child == 0) {
    HANDLE h = OpenShared(name, GENERIC_READ, 0);
    char c = h == INVALID_HANDLE_VALUE ? 'n' : 'y';
    (void)!write(toParent[1], &c, 1);
    (void)!read(toChild[0], &c, 1); // hold until told
    _exit(0);
  }
  char ready = 0;
  ASSERT_EQ(read(toParent[0], &ready, 1), 1);
  ASSERT_EQ(ready, 'y');
  // Even a read that shares reading is refused while the child holds the file exclusively.
  Held blocked(OpenShared(name, GENERIC_READ, FILE_SHARE_READ));
  EXPECT_FALSE(blocked.ok());
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(DeleteFileA(name.c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  (void)!write(toChild[1], "x", 1);
  int status = 0;
  waitpid(child, &status, 0);
  Held free(OpenShared(name, GENERIC_READ | GENERIC_WRITE, 0)); // the lock died with its holder
  EXPECT_TRUE(free.ok());
}

TEST_F(SharingTest, ReadOnlyFilesRefuseWritingEvenForRoot) {
  ASSERT_TRUE(SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_READONLY));
  // Setting attributes sets exactly those: the archive bit goes.
  EXPECT_EQ(GetFileAttributesA(name.c_str()), DWORD(FILE_ATTRIBUTE_READONLY));
  Held rw(OpenShared(name, GENERIC_READ | GENERIC_WRITE, 0));
  EXPECT_FALSE(rw.ok());
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  // Truncating through CREATE_ALWAYS is refused as well.
  Held truncate(OpenShared(name, GENERIC_WRITE, 0, CREATE_ALWAYS));
  EXPECT_FALSE(truncate.ok());
  EXPECT_FALSE(DeleteFileA(name.c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  {
    // Reading is still allowed on a read-only file.
    Held r(OpenShared(name, GENERIC_READ, 0));
    EXPECT_TRUE(r.ok());
  }
  ASSERT_TRUE(SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesA(name.c_str()), DWORD(FILE_ATTRIBUTE_NORMAL));
  Held writable(OpenShared(name, GENERIC_READ | GENERIC_WRITE, 0));
  EXPECT_TRUE(writable.ok());
}

TEST_F(SharingTest, DeleteRenameAndCopyRefuseAHeldFile) {
  std::string other = machine.scratch() + "/other.spl";
  {
    Held held(OpenShared(name, GENERIC_READ, FILE_SHARE_READ));
    ASSERT_TRUE(held.ok());
    EXPECT_FALSE(DeleteFileA(name.c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(MoveFileA(name.c_str(), other.c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    EXPECT_TRUE(CopyFileA(name.c_str(), other.c_str(), TRUE)); // reading a shared file is fine
    Held target(OpenShared(other, GENERIC_READ, FILE_SHARE_READ));
    // The second Held keeps other.spl open, so overwriting it fails even though the source is
    // readable.
    EXPECT_FALSE(CopyFileA(name.c_str(), other.c_str(), FALSE)); // copying onto a file in use
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  }
  // The earlier copy left other.spl in place, so a copy that must not overwrite reports
  // ERROR_FILE_EXISTS.
  EXPECT_FALSE(CopyFileA(name.c_str(), other.c_str(), TRUE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
  EXPECT_TRUE(DeleteFileA(name.c_str()));
  EXPECT_FALSE(DeleteFileA(name.c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST_F(SharingTest, CreateDispositionsAndErrors) {
  std::string fresh = machine.scratch() + "/fresh.dat";
  EXPECT_FALSE(Held(OpenShared(name, GENERIC_WRITE, 0, CREATE_NEW)).ok());
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
  EXPECT_FALSE(Held(OpenShared(fresh, GENERIC_READ, 0, OPEN_EXISTING)).ok());
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(Held(OpenShared(machine.scratch() + "/no/x", GENERIC_WRITE, 0, CREATE_ALWAYS)).ok());
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
  // The scratch path is a folder, and opening it as a file is denied.
  EXPECT_FALSE(Held(OpenShared(machine.scratch(), GENERIC_READ, 0)).ok());
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  {
    Held h(OpenShared(name, GENERIC_READ | GENERIC_WRITE, 0, OPEN_ALWAYS));
    // OPEN_ALWAYS succeeds on an existing file and signals that through the last error.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(GetFileSize(h.h, nullptr), 10u);
    // Four bytes back from the end of ten bytes lands at offset 6, so the read below gets only
    // "6789" though it asks for 8 bytes.
    EXPECT_EQ(SetFilePointer(h.h, -4, nullptr, FILE_END), 6u);
    char buf[8] = {};
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(h.h, buf, 8, &got, nullptr));
    EXPECT_EQ(std::string(buf, got), "6789");
    SetFilePointer(h.h, 3, nullptr, FILE_BEGIN);
    // The pointer sits at 3, so the file is cut to "012", as the host read after the scope shows.
    ASSERT_TRUE(SetEndOfFile(h.h));
    EXPECT_EQ(SetFilePointer(h.h, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NEGATIVE_SEEK));
  }
  EXPECT_EQ(HostText(name), "012");
  {
    Held h(OpenShared(name, GENERIC_READ, 0));
    DWORD put = 0;
    EXPECT_FALSE(WriteFile(h.h, "x", 1, &put, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  }
  {
    // CREATE_ALWAYS on an existing file empties it and still reports ERROR_ALREADY_EXISTS.
    Held h(OpenShared(name, GENERIC_WRITE, 0, CREATE_ALWAYS));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  }
  EXPECT_EQ(HostText(name), "");
  HANDLE temp = CreateFileA(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(temp, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(HostExists(fresh));
  EXPECT_TRUE(CloseHandle(temp));
  EXPECT_FALSE(HostExists(fresh));
  // The first close consumed the handle, so closing it again fails with ERROR_INVALID_HANDLE.
  EXPECT_FALSE(CloseHandle(temp));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  // Deleting on close deletes the file held, not a file that has its name
  // by then (another program renamed the held one and put a new one there).
  temp = CreateFileA(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                     FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(temp, INVALID_HANDLE_VALUE);
  ASSERT_EQ(::rename(fresh.c_str(), (fresh + ".moved").c_str()), 0);
  MakeHostFile(fresh, "new");
  EXPECT_TRUE(CloseHandle(temp));
  EXPECT_EQ(HostText(fresh), "new");
}

TEST_F(SharingTest, AFailedExclusiveCreateLeavesTheHeldFileAlone) {
  Held holder(OpenShared(name, GENERIC_READ, FILE_SHARE_READ));
  // The holder shares only reading, so this open is refused for sharing; the contents must still
  // be whole afterwards.
  Held truncating(OpenShared(name, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS));
  EXPECT_FALSE(truncating.ok());
  EXPECT_EQ(HostText(name), "0123456789"); // not cut before the lock was had
}

} // namespace
