/*
 * Gives a test its own machine folder through QL_MACHINE and restores the variable's earlier state
 * on destruction.
 */
#include "tests/support/TempMachine.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

TempMachine::TempMachine() {
  std::string templ = (std::filesystem::temp_directory_path() / "qlmachine-XXXXXX").string();
  if (!mkdtemp(templ.data()))
    throw std::runtime_error("cannot create a temporary machine folder");
  path_ = templ + "/machine";
  scratch_ = templ + "/scratch";
  std::filesystem::create_directories(path_);
  std::filesystem::create_directories(scratch_);
  if (const char *old = std::getenv("QL_MACHINE")) {
    previous_ = old;
    hadPrevious_ = true;
  }
  setenv("QL_MACHINE", path_.c_str(), 1);
}

TempMachine::~TempMachine() {
  if (hadPrevious_)
    setenv("QL_MACHINE", previous_.c_str(), 1);
  else
    unsetenv("QL_MACHINE");
  std::error_code ec;
  // The parent of path_ is the mkdtemp folder, so scratch_ is removed with it; errors are ignored.
  std::filesystem::remove_all(std::filesystem::path(path_).parent_path(), ec);
}
