// ql_fuzz_seeds ROOT: writes the seed folders of every fuzz target under ROOT.
#include "fuzz/seeds/SeedWriter.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>

namespace seeds {

void WriteSeed(const std::filesystem::path &folder, const std::string &name, const Bytes &bytes) {
  // The folder is created on each call, so callers need not create it first.
  std::filesystem::create_directories(folder);
  // trunc replaces any seed left from an earlier run.
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes ReadBytes(const std::filesystem::path &file) {
  std::ifstream in(file, std::ios::binary);
  // The whole file is read through the stream buffer, so the bytes are not changed.
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

} // namespace seeds

int main(int argc, char **argv) {
  // A wrong argument count exits with 2. A failure while writing seeds exits with 1.
  if (argc != 2) {
    std::cerr << "usage: ql_fuzz_seeds ROOT\n";
    return 2;
  }
  const std::filesystem::path root = argv[1];
  // A machine folder of its own, removed again at the end.
  std::string machine = (std::filesystem::temp_directory_path() / "ql-seeds-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so it needs the string's writable buffer.
  if (!mkdtemp(machine.data())) {
    std::cerr << "ql_fuzz_seeds: cannot create a machine folder\n";
    return 1;
  }
  // The machine folder must be set before the writers run, since WriteSpoolSeeds reads QL_MACHINE.
  setenv("QL_MACHINE", machine.c_str(), 1);
  int status = 0;
  // The writers run in order. The first to throw stops the rest, but the machine folder is still
  // removed afterwards.
  try {
    seeds::WriteMetafileSeeds(root);
    seeds::WriteSpoolSeeds(root);
    seeds::WritePictureSeeds(root);
    seeds::WriteTextSeeds(root);
    seeds::WritePdfSeeds(root);
  } catch (const std::exception &e) {
    std::cerr << "ql_fuzz_seeds: " << e.what() << "\n";
    status = 1;
  }
  std::error_code ec;
  // The error code keeps a failed removal from throwing or changing the exit status.
  std::filesystem::remove_all(machine, ec);
  return status;
}
