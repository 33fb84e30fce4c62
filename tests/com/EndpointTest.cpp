// The folders of server sockets below the machine folder: one shared folder
// in which every user keeps a private folder of their own.
#include "platform/com/Endpoint.h"
#include "platform/base/Machine.h"
#include "tests/support/TempMachine.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const GUID kClass = {0x0123ABCD, 0x4567, 0x89EF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};

mode_t Mode(const std::string &path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Whoever comes first, every later user may make a folder there, and no
// user may take away another's: sticky and open, as /tmp is. A folder made
// private by an older version is mended by its owner.
TEST(Endpoint, EveryUserMakesAPrivateFolderInTheSharedOne) {
  for (bool older : {false, true}) {
    SCOPED_TRACE(older ? "after a private folder" : "in a new machine folder");
    TempMachine machine;
    if (older) {
      ASSERT_EQ(::mkdir(machine.file("com").c_str(), 0755), 0);
    }
    const std::string endpoint = ql::EndpointFor(kClass, true);
    const std::string own = machine.file("com/" + std::to_string(::geteuid()));
    EXPECT_EQ(endpoint.rfind(own + "/", 0), 0u) << endpoint;
    EXPECT_EQ(Mode(machine.file("com")), mode_t(01777));
    EXPECT_EQ(Mode(own), mode_t(0700));
  }
}

// A user's folder that others may enter is refused.
TEST(Endpoint, AUsersFolderOthersMayEnterIsRefused) {
  TempMachine machine;
  ASSERT_FALSE(ql::EndpointFor(kClass, true).empty());
  const std::string own = machine.file("com/" + std::to_string(::geteuid()));
  ASSERT_EQ(::chmod(own.c_str(), 0755), 0);
  EXPECT_EQ(ql::EndpointFor(kClass, true), "");
}

} // namespace
