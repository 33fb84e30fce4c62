#pragma once
// qlemf: lists the records of a metafile, or plays it onto a bitmap and
// writes the bitmap as PNG, the way page conversion plays pages.
#include <iosfwd>
#include <string>
#include <vector>

namespace ql {

// Exit code of the tool; messages go to out and err.
int RunEmfTool(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);

} // namespace ql
