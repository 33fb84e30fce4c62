/*
 * Reads and writes length-prefixed short texts, and fills an options record with its defaults. It
 * also keeps one process-wide table, guarded by a mutex, that maps 32-bit tokens to caller
 * procedures so the packed record can carry them. Registering a procedure stores it under a new
 * token. A lookup by kind gives null when the token is 0, unknown or released, or when it was
 * registered for another kind.
 */
#include "common/ConversionOptions.h"

#include "common/UGlobal.h"

#include <cstring>
#include <mutex>
#include <unordered_map>
#include <variant>

std::string ShortTextToString(const TShortText &field) {
  // Byte 0 holds the count and the characters start at byte 1, so field[0] == 3 yields the three
  // bytes after it.
  return std::string(reinterpret_cast<const char *>(field + 1), field[0]);
}

void SetShortText(TShortText &field, const std::string &text) {
  std::memset(field, 0, sizeof(TShortText));
  size_t n = text.size() < 255 ? text.size() : 255;
  field[0] = static_cast<unsigned char>(n);
  std::memcpy(field + 1, text.data(), n);
}

namespace {

using TProc = std::variant<TConversionCompleteProc, TConversionStatusProc, TConversionProgressProc,
                           TCheckCancelledProc>;

// The callers' procedures, by token; shared by every conversion of the
// process, so it is locked.
struct TProcTable {
  std::mutex lock;
  std::unordered_map<std::uint32_t, TProc> procs;
  std::uint32_t next = 1;
};

TProcTable &Table() {
  static TProcTable table;
  return table;
}

std::uint32_t Add(TProc proc) {
  TProcTable &t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  // When the counter passes 0xFFFFFFFF it wraps to 0 and is set back to 1, so 0, which means
  // unused, is never handed out.
  std::uint32_t token = t.next++;
  if (t.next == 0)
    t.next = 1;
  t.procs[token] = proc;
  return token;
}

template <typename F> F Find(std::uint32_t token) {
  if (token == 0)
    return nullptr;
  TProcTable &t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.procs.find(token);
  if (it == t.procs.end())
    return nullptr;
  // get_if gives null when the token holds another kind, so a status token looked up as a progress
  // procedure yields null.
  const F *f = std::get_if<F>(&it->second);
  return f ? *f : nullptr;
}

} // namespace

std::uint32_t RegisterConversionCompleteProc(TConversionCompleteProc proc) {
  return proc ? Add(proc) : 0;
}
std::uint32_t RegisterConversionStatusProc(TConversionStatusProc proc) {
  return proc ? Add(proc) : 0;
}
std::uint32_t RegisterConversionProgressProc(TConversionProgressProc proc) {
  return proc ? Add(proc) : 0;
}
std::uint32_t RegisterCheckCancelledProc(TCheckCancelledProc proc) {
  return proc ? Add(proc) : 0;
}

void ReleaseConversionProc(std::uint32_t token) {
  TProcTable &t = Table();
  std::lock_guard<std::mutex> guard(t.lock);
  t.procs.erase(token);
}

TConversionCompleteProc FindConversionCompleteProc(std::uint32_t token) {
  return Find<TConversionCompleteProc>(token);
}
TConversionStatusProc FindConversionStatusProc(std::uint32_t token) {
  return Find<TConversionStatusProc>(token);
}
TConversionProgressProc FindConversionProgressProc(std::uint32_t token) {
  return Find<TConversionProgressProc>(token);
}
TCheckCancelledProc FindCheckCancelledProc(std::uint32_t token) {
  return Find<TCheckCancelledProc>(token);
}

void SetDefaultOptions(TConversionOptions &o) {
  // Zeroing first leaves every field not set below at 0, the four procedure tokens included.
  std::memset(&o, 0, sizeof o);
  o.AddFrames = 1;
  o.CropPages = 1;
  o.AddNavBarTop = 1;
  o.AddHomeLink = 0;
  o.AddLogo = 1;
  o.AddPageNumbers = 1;
  o.AddBorder = 0;
  o.AddNavBarBottom = 1;
  o.NewWebPageEvery = 1;
  SetShortText(o.HomeURL, GetWebSite());
  SetShortText(o.OutputFolder, GetRootFolder() + "Output\\");
  SetShortText(o.HtmlExtension, ".htm");
  SetShortText(o.HtmlFilename, "index");
  o.PageCount = 0;
  o.JoinText = 1;
  o.KernPercentage = 10;
  o.JPEGQuality = 3;
  o.ImageType = 2;
  o.BuildTableOfContents = 1;
}
