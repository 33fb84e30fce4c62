// The qlemf command: "dump FILE.emf" and "render FILE.emf OUT.png [WIDTH]".
#include "tools/qlemf/EmfTool.h"

#include "platform/base/ByteView.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/dc/DeviceContext.h"
#include "platform/gdi/emf/EmfPlus.h"
#include "platform/fs/HostFileProblem.h"
#include "platform/gdi/emf/EnhMetaFile.h"
#include "platform/vcl/graphics/PngWriter.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace ql {

namespace {

// Why a file did not open as a metafile: the system's reason when it cannot
// be read at all.
std::string NoMetafileReason(const std::string &file) {
  // An empty problem means the file itself could be read, so the failure lies in its contents.
  const std::string problem = ql::HostFileProblem(file);
  return problem.empty() ? "not a valid enhanced metafile" : problem;
}

// Owns a metafile handle, so every early return in Dump and Render deletes it.
struct MetafileHandle {
  HENHMETAFILE h = nullptr;
  ~MetafileHandle() {
    if (h)
      DeleteEnhMetaFile(h);
  }
};

int Dump(const std::string &file, std::ostream &out, std::ostream &err) {
  MetafileHandle emf{GetEnhMetaFileA(file.c_str())};
  const EnhMetaFileData *data = emf.h ? EnhMetaFileOf(emf.h) : nullptr;
  if (!data) {
    err << "qlemf: " << file << ": " << NoMetafileReason(file) << "\n";
    return 1;
  }
  const ENHMETAHEADER &h = data->header;
  out << "frame " << h.rclFrame.left << "," << h.rclFrame.top << "," << h.rclFrame.right << ","
      << h.rclFrame.bottom << " (.01 mm)  bounds " << h.rclBounds.left << "," << h.rclBounds.top
      << "," << h.rclBounds.right << "," << h.rclBounds.bottom << "\n";
  out << "device " << h.szlDevice.cx << "x" << h.szlDevice.cy << " px, " << h.szlMillimeters.cx
      << "x" << h.szlMillimeters.cy << " mm; records " << h.nRecords << ", handles " << h.nHandles
      << ", bytes " << h.nBytes << "\n";
  size_t index = 1;
  const ql::ByteView bytes(data->bytes.data(), data->bytes.size());
  for (DWORD off : data->offsets) {
    // Each offset is the start of a record: its type is the first 32-bit word and its byte size is
    // the second.
    const DWORD type = bytes.U32(off), size = bytes.U32(off + 4);
    out << std::setw(6) << index++ << "  " << std::setw(8) << off << "  " << std::setw(3) << type
        << " " << std::left << std::setw(24) << EmfRecordName(type) << std::right << " " << size;
    // Prints at most 8 parameter words after the 8-byte head; e.g. a 20-byte record shows (20 - 8)
    // / 4 = 3 words.
    size_t words = std::min<size_t>((size - 8) / 4, 8);
    for (size_t i = 0; i < words; ++i)
      out << (i == 0 ? "  " : " ") << bytes.I32(off + 8 + 4 * i);
    out << "\n";
  }
  return 0;
}

// A file written under a temporary name beside its target and renamed to
// it only when complete, so that a failed write leaves no partial file.
class AtomicFile {
public:
  // mkstemp replaces the XXXXXX in place, so the temporary file sits in the target's folder and
  // the final rename stays on one file system.
  explicit AtomicFile(const std::string &target) : target_(target), temp_(target + ".XXXXXX") {
    const int fd = ::mkstemp(temp_.data());
    if (fd < 0) {
      error_ = "cannot create " + target_ + ": " + std::strerror(errno);
      return;
    }
    // Marks the temporary file so the destructor removes it unless Commit renamed it. mkstemp
    // creates it readable by the owner only; fchmod then gives the mode a plain create would have,
    // e.g. 0644 under umask 022.
    created_ = true;
    ::fchmod(fd, 0666 & ~CurrentUmask());
    file_ = ::fdopen(fd, "wb");
  }
  ~AtomicFile() {
    if (file_)
      std::fclose(file_);
    if (created_ && !committed_)
      ::unlink(temp_.c_str());
  }
  AtomicFile(const AtomicFile &) = delete;
  AtomicFile &operator=(const AtomicFile &) = delete;

  // With no open file it returns false without recording an error; otherwise a short write records
  // the first error.
  bool Write(const void *data, size_t size) {
    if (!file_ || std::fwrite(data, 1, size, file_) == size)
      return file_ != nullptr;
    Failed("cannot write");
    return false;
  }
  // Closes and renames; false (with error()) on any failure so far.
  bool Commit() {
    if (!file_)
      return false;
    std::FILE *f = file_;
    // file_ is cleared first, so neither a later Write nor the destructor touches the stream once
    // it is being closed.
    file_ = nullptr;
    // Flushing and fsync make the data durable before the rename can replace the target.
    if (std::fflush(f) != 0 || ::fsync(::fileno(f)) != 0) {
      Failed("cannot write");
      std::fclose(f);
      return false;
    }
    if (std::fclose(f) != 0)
      return Failed("cannot write"), false;
    // An earlier Write failure blocks the rename even when closing succeeded.
    if (!error_.empty())
      return false;
    if (::rename(temp_.c_str(), target_.c_str()) != 0)
      return Failed("cannot rename the new file to"), false;
    committed_ = true;
    return true;
  }
  const std::string &error() const { return error_; }

private:
  static mode_t CurrentUmask() {
    // The umask can only be read by setting it, so it is set to 0 and put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
  }
  // Keeps only the first failure, using errno as it stands at the time of the call.
  void Failed(const char *what) {
    if (error_.empty())
      error_ = std::string(what) + " " + target_ + ": " + std::strerror(errno);
  }

  std::string target_, temp_, error_;
  std::FILE *file_ = nullptr;
  bool created_ = false;
  bool committed_ = false;
};

bool WritePng(const GdiBitmap &bmp, const std::string &file, std::string &error) {
  // Any early return leaves the temporary file to the AtomicFile destructor, so the target is
  // untouched unless every step succeeds.
  AtomicFile out(file);
  if (!out.error().empty()) {
    error = out.error();
    return false;
  }
  bool ok = true;
  {
    PngWriter png([&](const BYTE *p, size_t n) { return out.Write(p, n); });
    std::vector<std::vector<BYTE>> rows(size_t(bmp.height),
                                        std::vector<BYTE>(size_t(bmp.width) * 3));
    std::vector<const BYTE *> pointers;
    // Source pixels are 3 or 4 bytes; bytes 2, 1 and 0 of each are copied out in that order, so
    // the PNG rows hold red, green, blue and any fourth byte is dropped.
    const int bpp = bmp.bitsPerPixel == 32 ? 4 : 3;
    for (int y = 0; y < bmp.height; ++y) {
      const BYTE *src = bmp.row(y);
      BYTE *dst = rows[size_t(y)].data();
      for (int x = 0; x < bmp.width; ++x) {
        dst[3 * x] = src[bpp * x + 2];
        dst[3 * x + 1] = src[bpp * x + 1];
        dst[3 * x + 2] = src[bpp * x];
      }
      pointers.push_back(dst);
    }
    // Colour type 2 with 8-bit depth is PNG's plain RGB truecolour, which matches the three bytes
    // per pixel built above.
    ok = png.Ok() && png.SetHeader(bmp.width, bmp.height, 8, 2) && png.WriteInfo() &&
         png.WriteImage(pointers) && png.WriteEnd();
    // The file's error is reported first, then the writer's own message, then a general one.
    if (!ok)
      error = !out.error().empty()  ? out.error()
              : png.Error().empty() ? "PNG encoding failed"
                                    : png.Error();
  }
  // png has gone out of scope by here, so the writer is finished before the file is closed and
  // renamed.
  if (ok && !out.Commit()) {
    error = out.error();
    return false;
  }
  return ok;
}

// The longer side of a page rendered without a width, at most.
constexpr long kLongestDefaultSide = 8192;

int Render(const std::string &file, const std::string &png, int width, std::ostream &err) {
  MetafileHandle emf{GetEnhMetaFileA(file.c_str())};
  ENHMETAHEADER h{};
  if (!emf.h || !GetEnhMetaFileHeader(emf.h, sizeof h, &h)) {
    err << "qlemf: " << file << ": " << NoMetafileReason(file) << "\n";
    return 1;
  }
  if (DrawsOnlyInEmfPlus(emf.h)) {
    err << "qlemf: " << file << ": " << kEmfPlusOnlyReason << "\n";
    return 1;
  }
  // The size the class library gives the page: the frame at 96 px per inch.
  long fw = long(h.rclFrame.right) - h.rclFrame.left, fh = long(h.rclFrame.bottom) - h.rclFrame.top;
  // The frame is in 0.01 mm, 2540 to the inch; e.g. an A4 frame of 21000 by 29700 gives
  // lround(793.7) = 794 by lround(1122.5) = 1123 px.
  long w = std::lround(fw * 96.0 / 2540.0), ht = std::lround(fh * 96.0 / 2540.0);
  if (width > 0 && w > 0) {
    // A given width keeps the frame's proportions: 794 by 1123 at width 1588 becomes 1588 by 2246.
    ht = std::lround(double(ht) * width / w);
    w = width;
  } else if (w > 0 && ht > 0 && std::max(w, ht) > kLongestDefaultSide) {
    // Without a width a huge frame is scaled down to a size that fits.
    const double scale = double(kLongestDefaultSide) / double(std::max(w, ht));
    // e.g. 16384 by 8192 gives scale 0.5 and 8192 by 4096; the note goes to err, but rendering
    // goes on.
    const long fitW = std::max(1L, std::lround(double(w) * scale));
    const long fitH = std::max(1L, std::lround(double(ht) * scale));
    err << "qlemf: " << file << ": the frame is " << w << "x" << ht
        << " px at 96 dpi; rendering at " << fitW << "x" << fitH
        << " px (give a width for another size)\n";
    w = fitW;
    ht = fitH;
  }
  if (w <= 0 || ht <= 0 || w > 20000 || ht > 20000) {
    err << "qlemf: " << file << ": unusable frame size " << w << "x" << ht << "\n";
    return 1;
  }
  auto bitmap = std::make_unique<GdiBitmap>();
  if (!AllocateBitmap(*bitmap, int(w), int(ht), 24)) {
    err << "qlemf: out of memory\n";
    return 1;
  }
  // Painted white first, so whatever the metafile does not draw comes out white.
  std::fill(bitmap->bits.begin(), bitmap->bits.end(), BYTE(0xFF));
  GdiBitmap *pixels = bitmap.get();
  // GdiRegister takes the bitmap; pixels still points at it and is read by WritePng before
  // DeleteObject releases the handle.
  HBITMAP hbm = GdiRegister(std::move(bitmap));
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, hbm);
  RECT rect{0, 0, LONG(w), LONG(ht)};
  BOOL played = PlayEnhMetaFile(dc, emf.h, &rect);
  std::string error;
  bool written = played && WritePng(*pixels, png, error);
  // The old object is selected back before the DC and bitmap are deleted, and this cleanup runs on
  // every outcome before any error is reported.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(hbm);
  if (!played) {
    err << "qlemf: " << file << ": playing failed\n";
    return 1;
  }
  if (!written) {
    err << "qlemf: " << error << "\n";
    return 1;
  }
  return 0;
}

const char kUsage[] = "usage: qlemf dump FILE.emf\n       qlemf render FILE.emf OUT.png [WIDTH]\n";

int Help(std::ostream &out) {
  out << kUsage
      << "\n  dump     list the metafile's header and records\n"
         "  render   play the metafile onto a white bitmap (its frame at 96 pixels\n"
         "           per inch, or WIDTH pixels wide) and write it as PNG\n"
         "  -h, --help  show this help\n"
         "  --version   show the version\n\n"
         "Exit status: 0 success, 1 failure, 2 usage error.\n";
  return 0;
}

} // namespace

// Returns the exit status: 0 on success, 1 for a failing file, 2 for a usage error.
int RunEmfTool(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
  if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help"))
    return Help(out);
  if (args.size() == 1 && args[0] == "--version") {
    out << "qlemf " << QL_VERSION << "\n";
    return 0;
  }
  if (args.size() == 2 && args[0] == "dump")
    return Dump(args[1], out, err);
  if ((args.size() == 3 || args.size() == 4) && args[0] == "render") {
    int width = 0;
    if (args.size() == 4) {
      // atoi reads leading digits only, so "12px" becomes 12, while "abc" gives 0 and is rejected.
      width = std::atoi(args[3].c_str());
      if (width <= 0 || width > 20000) {
        err << "qlemf: bad width " << args[3] << "\n";
        return 2;
      }
    }
    return Render(args[1], args[2], width, err);
  }
  // Names the command when it is known but has the wrong number of arguments.
  err << "qlemf: "
      << (args.empty()                               ? std::string("no command given")
          : args[0] == "dump" || args[0] == "render" ? "wrong number of arguments for " + args[0]
                                                     : "unknown command " + args[0])
      << "\n"
      << kUsage;
  return 2;
}

} // namespace ql
