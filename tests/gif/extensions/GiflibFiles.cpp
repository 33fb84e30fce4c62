/*
 * Adapts giflib's encoder and decoder to byte vectors held in memory, so tests can make GIF
 * streams the way a separate program would and read back what another writer produced.
 * WriteWithGiflib walks a ForeignGif in stream order: the screen descriptor, then each frame's
 * extensions, image descriptor and rows, then the trailing extensions, all through a callback that
 * appends to a vector. ReadWithGiflib slurps a whole stream through a cursor over the vector and
 * copies giflib's saved images back into the same plain structs. The block helpers build
 * ForeignExtension values whose sub-blocks match what the reader returns, so results compare with
 * ==.
 */
#include "tests/gif/extensions/GiflibFiles.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {
int AppendToBytes(GifFileType *gif, const GifByteType *data, int size) {
  // UserData is the vector passed to EGifOpen; returning size tells giflib that every byte was
  // taken.
  auto *out = static_cast<Bytes *>(gif->UserData);
  out->insert(out->end(), data, data + size);
  return size;
}

struct Source {
  const Bytes *bytes;
  size_t pos = 0;
};

int ReadFromBytes(GifFileType *gif, GifByteType *buf, int size) {
  auto *s = static_cast<Source *>(gif->UserData);
  // The request is clamped to what is left, so a read at the end returns fewer bytes, or 0, rather
  // than copying past the vector.
  size_t n = std::min<size_t>(size_t(size), s->bytes->size() - s->pos);
  std::memcpy(buf, s->bytes->data() + s->pos, n);
  s->pos += n;
  return int(n);
}

struct MapDeleter {
  void operator()(ColorMapObject *m) const { GifFreeMapObject(m); }
};
using MapPtr = std::unique_ptr<ColorMapObject, MapDeleter>;

MapPtr MakeMap(const Bytes &rgb) {
  if (rgb.empty())
    return nullptr;
  // Only whole triplets count, so a size that is not a multiple of 3 drops its last one or two
  // bytes; empty input gives a null map, meaning no table.
  int count = int(rgb.size() / 3);
  std::vector<GifColorType> colours(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i)
    colours[size_t(i)] =
        GifColorType{rgb[size_t(3 * i)], rgb[size_t(3 * i + 1)], rgb[size_t(3 * i + 2)]};
  return MapPtr(GifMakeMapObject(count, colours.data()));
}

Bytes MapBytes(const ColorMapObject *map) {
  Bytes out;
  if (!map)
    return out;
  for (int i = 0; i < map->ColorCount; ++i) {
    out.push_back(map->Colors[i].Red);
    out.push_back(map->Colors[i].Green);
    out.push_back(map->Colors[i].Blue);
  }
  return out;
}

bool PutExtension(GifFileType *gif, const ForeignExtension &e) {
  // Writes the leader, each sub-block in order, then the trailer; the first failing call stops the
  // rest and fails the whole extension.
  if (EGifPutExtensionLeader(gif, e.label) != GIF_OK)
    return false;
  for (const Bytes &b : e.blocks)
    if (EGifPutExtensionBlock(gif, int(b.size()), b.data()) != GIF_OK)
      return false;
  return EGifPutExtensionTrailer(gif) == GIF_OK;
}

// giflib keeps the data sub-blocks of an extension as a first block with
// the label and continuation blocks after it.
std::vector<ForeignExtension> Extensions(const ExtensionBlock *blocks, int count) {
  // A continuation block that comes first, with nothing to join, starts an extension of its own
  // labelled with the continuation code.
  std::vector<ForeignExtension> out;
  for (int i = 0; i < count; ++i) {
    const ExtensionBlock &b = blocks[i];
    Bytes data(b.Bytes, b.Bytes + b.ByteCount);
    if (b.Function == CONTINUE_EXT_FUNC_CODE && !out.empty())
      out.back().blocks.push_back(std::move(data));
    else
      out.push_back(ForeignExtension{b.Function, {std::move(data)}});
  }
  return out;
}

// The four GIF interlace passes: the first row of each pass and its row step.
const int PassStart[4] = {0, 4, 2, 1};
const int PassStep[4] = {8, 8, 4, 2};
} // namespace

Bytes WriteWithGiflib(const ForeignGif &in) {
  Bytes out;
  int error = 0;
  GifFileType *gif = EGifOpen(&out, AppendToBytes, &error);
  if (!gif)
    return {};
  // Asks for the 89a signature in the header, which extension blocks need.
  EGifSetGifVersion(gif, true);
  bool ok = true;
  {
    MapPtr global = MakeMap(in.globalMap);
    // Colour resolution is always given as 8; the table is freed as soon as this block ends.
    ok = EGifPutScreenDesc(gif, in.width, in.height, 8, in.background, global.get()) == GIF_OK;
  }
  for (const ForeignFrame &f : in.frames) {
    for (const ForeignExtension &e : f.extensions)
      ok = ok && PutExtension(gif, e);
    MapPtr local = MakeMap(f.localMap);
    ok = ok && EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, local.get()) ==
                   GIF_OK;
    // The encoder takes the rows in the order they are stored.
    std::vector<int> rows;
    if (f.interlaced) {
      // Rows go out in pass order; for a height of 5 this gives 0, 4, 2, 1, 3.
      for (int pass = 0; pass < 4; ++pass)
        for (int row = PassStart[pass]; row < f.height; row += PassStep[pass])
          rows.push_back(row);
    } else {
      for (int row = 0; row < f.height; ++row)
        rows.push_back(row);
    }
    for (int row : rows) {
      // pixels must hold at least width times height entries, top row first.
      Bytes line(f.pixels.begin() + row * f.width, f.pixels.begin() + (row + 1) * f.width);
      ok = ok && EGifPutLine(gif, line.data(), f.width) == GIF_OK;
    }
  }
  for (const ForeignExtension &e : in.trailing)
    ok = ok && PutExtension(gif, e);
  if (EGifCloseFile(gif, &error) != GIF_OK)
    ok = false;
  // Any failure, including one at close, gives an empty vector.
  return ok ? out : Bytes{};
}

ForeignGif ReadWithGiflib(const Bytes &bytes, std::string &error) {
  ForeignGif out;
  Source source{&bytes};
  int code = 0;
  // source must outlive the decoder, since every read goes through it.
  GifFileType *gif = DGifOpen(&source, ReadFromBytes, &code);
  if (!gif) {
    error = GifErrorString(code);
    return out;
  }
  // DGifSlurp reads every image and extension at once; on failure the decoder is closed and out is
  // returned with its defaults.
  if (DGifSlurp(gif) != GIF_OK) {
    error = GifErrorString(gif->Error);
    DGifCloseFile(gif, &code);
    return out;
  }
  out.width = gif->SWidth;
  out.height = gif->SHeight;
  out.background = gif->SBackGroundColor;
  out.globalMap = MapBytes(gif->SColorMap);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage &img = gif->SavedImages[i];
    ForeignFrame f;
    f.left = img.ImageDesc.Left;
    f.top = img.ImageDesc.Top;
    f.width = img.ImageDesc.Width;
    f.height = img.ImageDesc.Height;
    f.interlaced = img.ImageDesc.Interlace;
    f.localMap = MapBytes(img.ImageDesc.ColorMap);
    // Exactly width times height bytes are copied from the frame's raster.
    f.pixels.assign(img.RasterBits, img.RasterBits + size_t(f.width) * size_t(f.height));
    f.extensions = Extensions(img.ExtensionBlocks, img.ExtensionBlockCount);
    out.frames.push_back(std::move(f));
  }
  // giflib keeps the extensions after the last image on the file, not on a frame.
  out.trailing = Extensions(gif->ExtensionBlocks, gif->ExtensionBlockCount);
  DGifCloseFile(gif, &code);
  return out;
}

ForeignExtension GraphicControlBlock(int disposal, bool userInput, int delay, int transparent) {
  GraphicsControlBlock gcb{};
  gcb.DisposalMode = disposal;
  gcb.UserInputFlag = userInput;
  gcb.DelayTime = delay;
  gcb.TransparentColor = transparent; // NO_TRANSPARENT_COLOR (-1) for none
  GifByteType block[4];
  // n is the length EGifGCBToExtension wrote into the four-byte buffer; the result is a single
  // sub-block.
  size_t n = EGifGCBToExtension(&gcb, block);
  return ForeignExtension{GRAPHICS_EXT_FUNC_CODE, {Bytes(block, block + n)}};
}

ForeignExtension CommentBlock(const std::string &text) {
  ForeignExtension e{COMMENT_EXT_FUNC_CODE, {}};
  // A sub-block holds at most 255 bytes, so a 600-character text becomes blocks of 255, 255 and
  // 90; empty text gives no blocks.
  for (size_t pos = 0; pos < text.size(); pos += 255)
    e.blocks.push_back(Text(text.substr(pos, 255)));
  return e;
}

ForeignExtension LoopBlock(const std::string &application, int loops) {
  // One data sub-block: a 1, then the count low byte first, so 3 becomes {1, 3, 0} and 65535
  // becomes {1, 255, 255}.
  return ApplicationBlock(application,
                          {Bytes{1, std::uint8_t(loops & 0xFF), std::uint8_t(loops >> 8)}});
}

ForeignExtension ApplicationBlock(const std::string &application, std::vector<Bytes> data) {
  // The identifier text is the first sub-block and the data blocks follow in their given order.
  ForeignExtension e{APPLICATION_EXT_FUNC_CODE, {Text(application)}};
  for (Bytes &b : data)
    e.blocks.push_back(std::move(b));
  return e;
}

Bytes Text(const std::string &text) {
  // The string's bytes, with no terminator.
  return Bytes(text.begin(), text.end());
}
