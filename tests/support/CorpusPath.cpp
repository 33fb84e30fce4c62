/*
 * Locates the shared corpus two levels out: "../shared/corpus" from QL_SOURCE_DIR, or from the
 * working directory when that variable is unset. Missing paths produce empty results so that tests
 * can skip.
 */
#include "tests/support/CorpusPath.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {
std::filesystem::path ProjectRoot() {
  if (const char *src = std::getenv("QL_SOURCE_DIR"))
    return src;
  return std::filesystem::current_path();
}
} // namespace

std::string CorpusPath(const std::string &relative) {
  auto p = ProjectRoot() / ".." / "shared" / "corpus" / relative;
  std::error_code ec;
  if (!std::filesystem::exists(p, ec))
    return {};
  // weakly_canonical resolves the ".." segment into a plain path.
  return std::filesystem::weakly_canonical(p, ec).string();
}

std::vector<std::string> CorpusFiles(const std::string &folder) {
  std::vector<std::string> files;
  std::string dir = CorpusPath(folder);
  if (dir.empty())
    return files;
  std::error_code ec;
  // With an error code the iterator ends at once on failure, giving an empty list.
  for (const auto &e : std::filesystem::directory_iterator(dir, ec))
    if (e.is_regular_file())
      files.push_back(e.path().string());
  // Directory order is unspecified, so the names are sorted to give tests a stable order.
  std::sort(files.begin(), files.end());
  return files;
}
