#pragma once
// Files of the shared real-world corpus, found beside the project root.
// Tests that use them skip when the corpus is absent.
#include <string>
#include <vector>

// Host path of "../shared/corpus/<relative>" seen from the project root,
// or an empty text when it does not exist.
std::string CorpusPath(const std::string &relative);
// Every regular file of a corpus folder, sorted; empty when absent.
std::vector<std::string> CorpusFiles(const std::string &folder);

#define QL_SKIP_WITHOUT_CORPUS(path)                                                               \
  do {                                                                                             \
    if ((path).empty())                                                                            \
      GTEST_SKIP() << "corpus not present";                                                        \
  } while (0)
