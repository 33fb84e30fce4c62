#pragma once
// A fresh emulated machine folder for one test: created in a temporary
// folder, made current through QL_MACHINE, removed again at the end.
#include <string>

class TempMachine {
public:
  TempMachine();
  ~TempMachine();
  TempMachine(const TempMachine &) = delete;
  TempMachine &operator=(const TempMachine &) = delete;

  // Host path of the machine folder (no trailing slash).
  const std::string &path() const { return path_; }
  // Host path of a file or folder inside the machine folder.
  std::string file(const std::string &name) const { return path_ + "/" + name; }
  // A scratch folder for the test's own files (host path, no trailing slash).
  const std::string &scratch() const { return scratch_; }

private:
  std::string path_;
  std::string scratch_;
  std::string previous_;
  bool hadPrevious_ = false;
};
