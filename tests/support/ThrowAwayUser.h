#pragma once
// A real Unix account of the host made for a test (as root, with useradd)
// and removed with the object, and commands run as it with runuser.
#include "tests/support/RunTool.h"

#include <initializer_list>
#include <string>

// Why tests as another real user cannot run here (not root, or a program
// they need is missing); empty when they can.
std::string ThrowAwayUserProblem(std::initializer_list<const char *> alsoNeeded = {});

class ThrowAwayUser {
public:
  // The account's name is the prefix and this process's number.
  explicit ThrowAwayUser(const std::string &prefix);
  ~ThrowAwayUser();
  ThrowAwayUser(const ThrowAwayUser &) = delete;
  ThrowAwayUser &operator=(const ThrowAwayUser &) = delete;

  bool made() const { return made_; }
  const std::string &name() const { return name_; }
  // Makes the folder (with its parents) and gives it to the user.
  bool Own(const std::string &folder) const;
  // A shell script run as the user in the folder, which is their HOME for
  // the run, with QL_MACHINE naming the machine folder. Under the leak
  // checker its suppressions file is copied into the folder first, as the
  // user may not read the original.
  ToolRun Run(const std::string &folder, const std::string &machine,
              const std::string &script) const;

private:
  std::string LeakOptions(const std::string &folder) const;

  std::string name_;
  bool made_ = false;
};
