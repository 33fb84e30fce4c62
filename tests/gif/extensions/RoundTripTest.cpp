// Whole GIF streams with extensions: what the unit writes loads back to the
// same frames, colour maps, extensions and pixels and is read the same way
// by giflib; files written by giflib load as they should and keep what they
// hold when the unit writes them again.
#include "engine/gif/GIFException.h"
#include "engine/gif/GIFExtension.h"
#include "engine/gif/GIFImage.h"
#include "tests/gif/GifFixture.h"
#include "tests/gif/extensions/GiflibFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {
Bytes SaveImage(TGIFImage &image) {
  TMemoryStream stream;
  // The stream starts empty, so everything in it after the save is the image's encoding.
  image.SaveToStream(stream);
  Bytes out(size_t(stream.Size()));
  stream.SetPosition(0);
  stream.ReadBuffer(out.data(), int(out.size()));
  return out;
}

Bytes SaveItem(TGIFItem &item) {
  TMemoryStream stream;
  item.SaveToStream(stream);
  Bytes out(size_t(stream.Size()));
  stream.SetPosition(0);
  // An item may write nothing; the guard skips the read into an empty buffer.
  if (!out.empty())
    stream.ReadBuffer(out.data(), int(out.size()));
  return out;
}

// Loads bytes into image; the warnings it gave.
std::vector<std::string> LoadImage(TGIFImage &image, const Bytes &bytes) {
  std::vector<std::string> warnings;
  // Each warning message is collected in order; the sender and the number are ignored.
  image.OnWarning = [&](TObject *, int, const std::string &m) { warnings.push_back(m); };
  // The destructor clears the handler on return and also when LoadFromStream throws, so the image
  // never keeps a lambda that refers to the local warnings vector.
  struct Unhook {
    TGIFImage &image;
    ~Unhook() { image.OnWarning = nullptr; }
  } unhook{image};
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), int(bytes.size()));
  // The stream is rewound after the write so the load starts at the first byte.
  stream.SetPosition(0);
  image.LoadFromStream(stream);
  return warnings;
}

// Flattens the table into r, g, b triplets, the layout ForeignGif uses, so the unit's tables and
// giflib's compare directly.
Bytes MapOf(const TGIFColorMap &map) {
  Bytes out;
  for (int i = 0; i < map.Count(); ++i) {
    out.push_back(map[i].Red);
    out.push_back(map[i].Green);
    out.push_back(map[i].Blue);
  }
  return out;
}

Bytes PixelsOf(TGIFSubImage &frame) {
  // Data() is read only for frames that hold pixels; an empty frame gives an empty vector.
  if (frame.IsEmpty())
    return {};
  return Bytes(frame.Data(), frame.Data() + frame.PixelCount());
}

// Everything a loaded image holds, compared in one go.
void ExpectSameImage(TGIFImage &a, TGIFImage &b) {
  EXPECT_EQ(a.GetWidth(), b.GetWidth());
  EXPECT_EQ(a.GetHeight(), b.GetHeight());
  EXPECT_EQ(a.Header().BackgroundColorIndex, b.Header().BackgroundColorIndex);
  EXPECT_EQ(MapOf(a.GlobalColorMap()), MapOf(b.GlobalColorMap()));
  // ASSERT rather than EXPECT: with different counts the loop would index past the shorter list.
  ASSERT_EQ(a.Images().Count(), b.Images().Count());
  for (int i = 0; i < a.Images().Count(); ++i) {
    SCOPED_TRACE(testing::Message() << "frame " << i);
    TGIFSubImage &fa = *a.Images()[i];
    TGIFSubImage &fb = *b.Images()[i];
    EXPECT_EQ(fa.IsEmpty(), fb.IsEmpty());
    EXPECT_EQ(fa.Left(), fb.Left());
    EXPECT_EQ(fa.Top(), fb.Top());
    EXPECT_EQ(fa.Width(), fb.Width());
    EXPECT_EQ(fa.Height(), fb.Height());
    EXPECT_EQ(fa.Interlaced(), fb.Interlaced());
    EXPECT_EQ(fa.Transparent(), fb.Transparent());
    EXPECT_EQ(MapOf(fa.ColorMap()), MapOf(fb.ColorMap()));
    EXPECT_EQ(PixelsOf(fa), PixelsOf(fb));
    ASSERT_EQ(fa.Extensions().Count(), fb.Extensions().Count());
    for (int e = 0; e < fa.Extensions().Count(); ++e) {
      TGIFExtension &ea = *fa.Extensions().Extensions(e);
      TGIFExtension &eb = *fb.Extensions().Extensions(e);
      // Extensions are compared by class and by the bytes each writes, which covers every field
      // without naming them.
      EXPECT_EQ(ea.ClassName(), eb.ClassName());
      EXPECT_EQ(SaveItem(ea), SaveItem(eb));
    }
    // Only whether a graphic control exists is checked here; its fields are already covered by the
    // byte comparison above.
    EXPECT_EQ(fa.GraphicControl() != nullptr, fb.GraphicControl() != nullptr);
  }
}

void ExpectSameForeign(const ForeignGif &a, const ForeignGif &b) {
  EXPECT_EQ(a.width, b.width);
  EXPECT_EQ(a.height, b.height);
  EXPECT_EQ(a.background, b.background);
  EXPECT_EQ(a.globalMap, b.globalMap);
  // ASSERT stops before frames are indexed past the shorter list.
  ASSERT_EQ(a.frames.size(), b.frames.size());
  for (size_t i = 0; i < a.frames.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "frame " << i);
    const ForeignFrame &fa = a.frames[i];
    const ForeignFrame &fb = b.frames[i];
    EXPECT_EQ(fa.left, fb.left);
    EXPECT_EQ(fa.top, fb.top);
    EXPECT_EQ(fa.width, fb.width);
    EXPECT_EQ(fa.height, fb.height);
    EXPECT_EQ(fa.interlaced, fb.interlaced);
    EXPECT_EQ(fa.localMap, fb.localMap);
    EXPECT_EQ(fa.pixels, fb.pixels);
    // Extensions compare by label and by every sub-block, in order.
    EXPECT_EQ(fa.extensions, fb.extensions);
  }
  EXPECT_EQ(a.trailing, b.trailing);
}

Bytes Rgb(std::initializer_list<int> values) {
  // Each value is narrowed to a byte, so values above 255 wrap.
  Bytes out;
  for (int v : values)
    out.push_back(std::uint8_t(v));
  return out;
}

Bytes Ramp(int colours) {
  Bytes out;
  for (int i = 0; i < colours; ++i) {
    // std::max keeps a single-colour ramp from dividing by zero; with 4 colours the three channels
    // run 0, 85, 170, 255, then 255, 248, 241, 234, then 0, 37, 74, 111; with 256 colours the
    // second and third channels wrap through the byte cast.
    out.push_back(std::uint8_t(i * 255 / std::max(1, colours - 1)));
    out.push_back(std::uint8_t(255 - i * 7));
    out.push_back(std::uint8_t(i * 37));
  }
  return out;
}

ForeignFrame Frame(int left, int top, int width, int height, int colours, std::uint32_t seed) {
  ForeignFrame f;
  f.left = left;
  f.top = top;
  f.width = width;
  f.height = height;
  // NoisePixels gets the pixel count width times height, the colour count and the seed; the same
  // seed gives the same call.
  f.pixels = NoisePixels(size_t(width) * size_t(height), colours, seed);
  return f;
}

// The unit's own view of a giflib file, and giflib's view of the unit's
// copy of it.
struct Through {
  ForeignGif original;
  TGIFImage image;
  std::vector<std::string> warnings;
  Bytes written;
  ForeignGif rewritten;
  explicit Through(const ForeignGif &gif) {
    // The giflib file is first read back by giflib itself, so original is giflib's own view of it
    // and any change made by the unit shows up as a difference from rewritten, not from the input
    // struct.
    Bytes bytes = WriteWithGiflib(gif);
    EXPECT_FALSE(bytes.empty());
    std::string error;
    original = ReadWithGiflib(bytes, error);
    // error is set only on failure and is reused for the second read, so both checks expect it to
    // stay empty.
    EXPECT_EQ(error, "");
    // Loading happens before the save, so written is the unit's encoding of what it read.
    warnings = LoadImage(image, bytes);
    written = SaveImage(image);
    rewritten = ReadWithGiflib(written, error);
    EXPECT_EQ(error, "");
  }
};

// ---- a picture the unit makes -----------------------------------------------------------

TGIFSubImage *AddFrame(TGIFImage &image, int left, int top, int width, int height,
                       const std::vector<COLORREF> &local,
                       const std::function<int(int, int)> &pixel) {
  auto *frame = new TGIFSubImage(&image);
  // The bounds are set before the pixels are written, because each pixel lands at y times width
  // plus x in Data().
  frame->SetBoundsRect(left, top, width, height);
  for (COLORREF c : local)
    frame->ColorMap().Add(c);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      frame->Data()[y * width + x] = std::uint8_t(pixel(x, y));
  image.Add(frame);
  return frame;
}

template <class T> T *AddExtension(TGIFSubImage *frame) {
  auto *extension = new T(frame);
  // The extension is created with its frame and then added to that frame's list, so list order is
  // the order given here.
  frame->Extensions().Add(extension);
  return extension;
}

// Three frames and a closing comment, every kind of extension the unit has.
void MakeAnimation(TGIFImage &image, bool closingComment = true) {
  image.SetWidth(8);
  image.SetHeight(6);
  // A COLORREF keeps red in its low byte, so 0x0000FF is read by giflib as 255, 0, 0, as the
  // giflib test below expects.
  for (COLORREF c : {0x000000u, 0xFFFFFFu, 0x0000FFu, 0x00FF00u})
    image.GlobalColorMap().Add(c);
  image.Header().BackgroundColorIndex = 1;

  TGIFSubImage *first = AddFrame(image, 0, 0, 8, 6, {}, [](int x, int y) { return (x + y) % 4; });
  AddExtension<TGIFAppExtNSLoop>(first)->Loops = 3;
  TGIFCommentExtension *comment = AddExtension<TGIFCommentExtension>(first);
  comment->Text().Add("made in code");
  // 260 characters are more than one 255-byte sub-block, so this line comes back split in two.
  comment->Text().Add(std::string(260, 'z'));
  TGIFGraphicControlExtension *gce = AddExtension<TGIFGraphicControlExtension>(first);
  gce->SetDelay(50);
  gce->SetDisposal(1);

  std::vector<COLORREF> eight;
  for (int i = 0; i < 8; ++i)
    eight.push_back(COLORREF(0x102030 * i));
  TGIFSubImage *second =
      AddFrame(image, 2, 1, 4, 3, eight, [](int x, int y) { return x * 2 + y % 2; });
  gce = AddExtension<TGIFGraphicControlExtension>(second);
  gce->SetTransparent(true);
  gce->SetTransparentColorIndex(5);
  gce->SetDisposal(2);
  TGIFTextExtension *text = AddExtension<TGIFTextExtension>(second);
  text->Left = 1;
  text->Top = 2;
  text->GridWidth = 6;
  text->GridHeight = 3;
  text->CellWidth = 2;
  text->CellHeight = 3;
  text->ForegroundColorIndex = 1;
  text->Text().Add("caption");
  TGIFUnknownAppExtension *app = AddExtension<TGIFUnknownAppExtension>(second);
  app->SetApplicationID("QUENLITH1.0");
  // Sub-blocks of 1, 255 and 17 bytes cover the smallest and the largest size; i times 3 plus size
  // wraps in BYTE.
  for (int size : {1, 255, 17}) {
    auto block = std::make_unique<TGIFBlock>(BYTE(size));
    for (int i = 0; i < size; ++i)
      block->Data()[i] = BYTE(i * 3 + size);
    app->Blocks().push_back(std::move(block));
  }

  TGIFSubImage *third = AddFrame(image, 7, 5, 1, 1, {}, [](int, int) { return 2; });
  gce = AddExtension<TGIFGraphicControlExtension>(third);
  // Bit 0x02 of the packed byte is the user input flag; the load test expects UserInput() to be
  // true for this frame.
  gce->PackedFields |= 0x02;
  gce->SetDisposal(3);
  gce->SetDelay(7);

  // The closing frame has no pixels; it exists only to carry the comment written after the last
  // image.
  if (!closingComment)
    return;
  auto *closing = new TGIFSubImage(&image);
  image.Add(closing);
  AddExtension<TGIFCommentExtension>(closing)->Text().Add("the end");
}
} // namespace

TEST(GIFRoundTrip, UnitsOwnAnimationLoadsBackTheSame) {
  TGIFImage image;
  MakeAnimation(image);
  Bytes bytes = SaveImage(image);
  // The first six bytes must be the 89a signature.
  ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a");

  TGIFImage loaded;
  // A stream the unit wrote must load without a single warning.
  EXPECT_TRUE(LoadImage(loaded, bytes).empty());
  ExpectSameImage(image, loaded);
  ASSERT_EQ(loaded.Images().Count(), 4);
  // The fourth frame is the one holding only the closing comment.
  EXPECT_TRUE(loaded.Images()[3]->IsEmpty());

  // What the classes read back, field by field.
  auto *loop = dynamic_cast<TGIFAppExtNSLoop *>(loaded.Images()[0]->Extensions().Extensions(0));
  ASSERT_TRUE(loop);
  EXPECT_EQ(loop->Loops, 3);
  auto *comment =
      dynamic_cast<TGIFCommentExtension *>(loaded.Images()[0]->Extensions().Extensions(1));
  ASSERT_TRUE(comment);
  ASSERT_EQ(comment->Text().Count(), 3); // the long line comes back in two
  EXPECT_EQ(comment->Text()[0], "made in code");
  EXPECT_EQ(comment->Text()[1] + comment->Text()[2], std::string(260, 'z'));
  TGIFGraphicControlExtension *gce = loaded.Images()[1]->GraphicControl();
  ASSERT_TRUE(gce);
  EXPECT_TRUE(gce->Transparent());
  EXPECT_TRUE(loaded.Images()[1]->Transparent());
  EXPECT_EQ(gce->TransparentColorIndex, 5);
  EXPECT_EQ(gce->Disposal(), 2);
  EXPECT_EQ(loaded.Images()[0]->GraphicControl()->Delay, 50);
  EXPECT_FALSE(loaded.Images()[0]->Transparent());
  EXPECT_TRUE(loaded.Images()[2]->GraphicControl()->UserInput());
  EXPECT_EQ(loaded.Images()[2]->GraphicControl()->Disposal(), 3);
  auto *text = dynamic_cast<TGIFTextExtension *>(loaded.Images()[1]->Extensions().Extensions(1));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->GridWidth, 6);
  EXPECT_EQ(text->Text()[0], "caption");
  auto *app =
      dynamic_cast<TGIFUnknownAppExtension *>(loaded.Images()[1]->Extensions().Extensions(2));
  ASSERT_TRUE(app);
  EXPECT_EQ(app->ApplicationID(), "QUENLITH1.0");
  ASSERT_EQ(app->Blocks().size(), 3u);
  EXPECT_EQ(app->Blocks()[1]->Size(), 255);

  // Written again, the stream is the same to the byte.
  EXPECT_EQ(SaveImage(loaded), bytes);
}

TEST(GIFRoundTrip, GiflibReadsTheUnitsExtensions) {
  TGIFImage image;
  MakeAnimation(image);
  std::string error;
  ForeignGif read = ReadWithGiflib(SaveImage(image), error);
  ASSERT_EQ(error, "");
  // Three frames, not four: the empty closing frame has no image, so its comment is one of
  // giflib's trailing extensions.
  ASSERT_EQ(read.frames.size(), 3u);
  EXPECT_EQ(read.globalMap, Rgb({0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 255, 0}));
  EXPECT_EQ(read.background, 1);
  // giflib puts 0xFF into the index byte of a block without transparency;
  // the unit keeps the byte it holds, 0.
  auto opaque = [](ForeignExtension e) {
    e.blocks[0][3] = 0;
    return e;
  };
  // The 260-character line is two sub-blocks of 255 and 5 bytes in one comment extension.
  std::vector<ForeignExtension> first = {
      LoopBlock("NETSCAPE2.0", 3),
      ForeignExtension{0xFE, {Text("made in code"), Bytes(255, 'z'), Bytes(5, 'z')}},
      opaque(GraphicControlBlock(1, false, 50, -1))};
  EXPECT_EQ(read.frames[0].extensions, first);
  ASSERT_EQ(read.frames[1].extensions.size(), 3u);
  EXPECT_EQ(read.frames[1].extensions[0], GraphicControlBlock(2, false, 0, 5));
  EXPECT_EQ(read.frames[1].extensions[1],
            (ForeignExtension{0x01, {Bytes{1, 0, 2, 0, 6, 0, 3, 0, 2, 3, 1, 0}, Text("caption")}}));
  // The identifier block plus the three data blocks of 1, 255 and 17 bytes.
  EXPECT_EQ(read.frames[1].extensions[2].blocks.size(), 4u);
  EXPECT_EQ(read.frames[1].extensions[2].blocks[0], Text("QUENLITH1.0"));
  EXPECT_EQ(read.frames[2].extensions,
            std::vector<ForeignExtension>{opaque(GraphicControlBlock(3, true, 7, -1))});
  // Built with CommentBlock, so it is split into sub-blocks exactly as giflib reads them.
  EXPECT_EQ(read.trailing, std::vector<ForeignExtension>{CommentBlock("the end")});
  // The pixels and colour maps giflib sees are the unit's.
  for (int i = 0; i < 3; ++i) {
    TGIFSubImage &frame = *image.Images()[i];
    EXPECT_EQ(read.frames[size_t(i)].pixels, PixelsOf(frame));
    EXPECT_EQ(read.frames[size_t(i)].localMap, MapOf(frame.ColorMap()));
    EXPECT_EQ(read.frames[size_t(i)].left, frame.Left());
  }
}

TEST(GIFRoundTrip, CopiedImageKeepsItsExtensions) {
  // A frame is copied only when it has pixels, so the picture has no
  // closing comment here.
  TGIFImage image;
  MakeAnimation(image, false);
  TGIFImage copy;
  // Assign copies the image into a new one; the check then covers extensions and tables as well as
  // pixels.
  copy.Assign(&image);
  ExpectSameImage(image, copy);
  // The copy must encode to the same bytes as the original.
  EXPECT_EQ(SaveImage(copy), SaveImage(image));
}

// ---- files written by giflib --------------------------------------------------------------

TEST(GIFRoundTrip, ForeignInterlacedFrames) {
  // Every height through the four passes, with a local table and with the
  // global one.
  for (int height = 1; height <= 17; ++height)
    for (bool local : {true, false}) {
      // Height 1 has rows in the first pass only; by 17 every pass has rows, and several heights
      // leave some passes empty.
      SCOPED_TRACE(testing::Message() << height << (local ? " local" : " global"));
      ForeignGif gif;
      gif.width = 5;
      gif.height = height;
      ForeignFrame f = Frame(0, 0, 5, height, 16, std::uint32_t(height));
      f.interlaced = true;
      (local ? f.localMap : gif.globalMap) = Ramp(16);
      gif.frames.push_back(f);
      Bytes bytes = WriteWithGiflib(gif);
      TGIFImage image;
      // Loading the interlaced stream must undo the pass order, so the pixels come back top row
      // first.
      EXPECT_TRUE(LoadImage(image, bytes).empty());
      ASSERT_EQ(image.Images().Count(), 1);
      TGIFSubImage &frame = *image.Images()[0];
      EXPECT_TRUE(frame.Interlaced());
      EXPECT_EQ(PixelsOf(frame), f.pixels);
      // ActiveColorMap is whichever table the frame draws with, local or global.
      EXPECT_EQ(MapOf(*frame.ActiveColorMap()), Ramp(16));

      // Written again, a frame with a table of its own rebuilds its packed
      // byte without the interlace flag and is stored row by row; one
      // drawn with the global table keeps the flag. The pixels stay.
      Through t(gif);
      ForeignGif expected = t.original;
      if (local)
        expected.frames[0].interlaced = false;
      ExpectSameForeign(expected, t.rewritten);
    }
}

TEST(GIFRoundTrip, ForeignGlobalAndLocalColourTables) {
  ForeignGif gif;
  gif.width = 12;
  gif.height = 9;
  gif.background = 2;
  gif.globalMap = Ramp(4);
  // Four colours with no table of its own, so this frame draws with the global table.
  gif.frames.push_back(Frame(0, 0, 12, 9, 4, 1)); // the global table
  // 256 colours is the largest table size.
  ForeignFrame local = Frame(3, 2, 6, 5, 256, 2);
  local.localMap = Ramp(256);
  gif.frames.push_back(local);
  ForeignFrame two = Frame(11, 8, 1, 1, 2, 3);
  two.localMap = Rgb({9, 8, 7, 6, 5, 4});
  gif.frames.push_back(two);
  Through t(gif);
  EXPECT_TRUE(t.warnings.empty());
  EXPECT_EQ(t.image.GetWidth(), 12);
  EXPECT_EQ(t.image.GetHeight(), 9);
  EXPECT_EQ(MapOf(t.image.GlobalColorMap()), gif.globalMap);
  EXPECT_EQ(t.image.Header().BackgroundColorIndex, 2);
  ASSERT_EQ(t.image.Images().Count(), 3);
  TGIFSubImage &first = *t.image.Images()[0];
  // A frame without a table of its own has an empty ColorMap and draws with the global one.
  EXPECT_EQ(first.ColorMap().Count(), 0);
  EXPECT_EQ(first.ActiveColorMap(), &t.image.GlobalColorMap());
  EXPECT_EQ(PixelsOf(first), gif.frames[0].pixels);
  for (int i = 1; i < 3; ++i) {
    TGIFSubImage &frame = *t.image.Images()[i];
    // Frames with their own table must draw with it, not with the global one.
    EXPECT_EQ(frame.ActiveColorMap(), &frame.ColorMap());
    EXPECT_EQ(MapOf(frame.ColorMap()), gif.frames[size_t(i)].localMap);
    EXPECT_EQ(PixelsOf(frame), gif.frames[size_t(i)].pixels);
    EXPECT_EQ(frame.Left(), gif.frames[size_t(i)].left);
    EXPECT_EQ(frame.Top(), gif.frames[size_t(i)].top);
  }
  ExpectSameForeign(t.original, t.rewritten);
}

TEST(GIFRoundTrip, ForeignTransparencyDisposalAndDelays) {
  struct Control {
    int disposal;
    bool userInput;
    int delay;
    int transparent; // -1: none
  } controls[] = {{0, false, 0, -1},
                  {1, false, 10, 3},
                  {2, true, 250, 0},
                  {3, false, 65535, 7},
                  {2, false, 1, -1}};
  ForeignGif gif;
  gif.width = 6;
  gif.height = 4;
  gif.globalMap = Ramp(8);
  // Frame i starts at column i and is 6 minus i wide, so each frame ends at the right edge of the
  // 6-column screen.
  for (size_t i = 0; i < std::size(controls); ++i) {
    const Control &c = controls[i];
    ForeignFrame f = Frame(int(i), 0, 6 - int(i), 4, 8, std::uint32_t(40 + i));
    f.extensions.push_back(GraphicControlBlock(c.disposal, c.userInput, c.delay, c.transparent));
    gif.frames.push_back(f);
  }
  Through t(gif);
  EXPECT_TRUE(t.warnings.empty());
  ASSERT_EQ(t.image.Images().Count(), int(std::size(controls)));
  for (size_t i = 0; i < std::size(controls); ++i) {
    SCOPED_TRACE(i);
    const Control &c = controls[i];
    TGIFSubImage &frame = *t.image.Images()[int(i)];
    TGIFGraphicControlExtension *gce = frame.GraphicControl();
    ASSERT_TRUE(gce);
    // The graphic control is the only extension each frame carries.
    EXPECT_EQ(frame.Extensions().Count(), 1);
    EXPECT_EQ(gce->Disposal(), c.disposal);
    EXPECT_EQ(gce->UserInput(), c.userInput);
    EXPECT_EQ(gce->Delay, c.delay);
    EXPECT_EQ(gce->Transparent(), c.transparent >= 0);
    EXPECT_EQ(frame.Transparent(), c.transparent >= 0);
    if (c.transparent >= 0) {
      EXPECT_EQ(gce->TransparentColorIndex, c.transparent);
    }
    // Transparent pixels keep their index: the frame is drawn with a mask.
    EXPECT_EQ(PixelsOf(frame), gif.frames[i].pixels);
  }
  ExpectSameForeign(t.original, t.rewritten);
}

TEST(GIFRoundTrip, ForeignCommentsBeforeAndAfterTheFrames) {
  std::string longComment;
  for (int i = 0; i < 600; ++i)
    longComment += char('a' + i % 26);
  ForeignGif gif;
  gif.width = 3;
  gif.height = 3;
  gif.globalMap = Ramp(2);
  ForeignFrame f = Frame(0, 0, 3, 3, 2, 5);
  // The 600-character comment is split by CommentBlock into three sub-blocks of 255, 255 and 90.
  f.extensions = {CommentBlock("first"), CommentBlock(longComment)};
  gif.frames.push_back(f);
  gif.frames.push_back(Frame(1, 1, 2, 2, 2, 6));
  gif.trailing = {CommentBlock("written last")};
  Through t(gif);
  EXPECT_TRUE(t.warnings.empty());
  // The comment after the last frame is held by an empty frame of its own.
  ASSERT_EQ(t.image.Images().Count(), 3);
  TGIFSubImage &first = *t.image.Images()[0];
  ASSERT_EQ(first.Extensions().Count(), 2);
  auto *c0 = dynamic_cast<TGIFCommentExtension *>(first.Extensions().Extensions(0));
  auto *c1 = dynamic_cast<TGIFCommentExtension *>(first.Extensions().Extensions(1));
  ASSERT_TRUE(c0 && c1);
  EXPECT_EQ(c0->Text()[0], "first");
  // Each sub-block becomes one line of text, so three lines make up the long comment.
  ASSERT_EQ(c1->Text().Count(), 3);
  EXPECT_EQ(c1->Text()[0] + c1->Text()[1] + c1->Text()[2], longComment);
  // The second frame has no extensions of its own.
  EXPECT_EQ(t.image.Images()[1]->Extensions().Count(), 0);
  TGIFSubImage &closing = *t.image.Images()[2];
  EXPECT_TRUE(closing.IsEmpty());
  ASSERT_EQ(closing.Extensions().Count(), 1);
  EXPECT_EQ(dynamic_cast<TGIFCommentExtension &>(*closing.Extensions().Extensions(0)).Text()[0],
            "written last");
  // The rewritten stream must again carry the closing comment as a trailing extension.
  ExpectSameForeign(t.original, t.rewritten);
}

TEST(GIFRoundTrip, ForeignLoopCounts) {
  struct Case {
    const char *application;
    int loops;
  } cases[] = {{"NETSCAPE2.0", 0},
               {"NETSCAPE2.0", 1},
               {"NETSCAPE2.0", 3},
               {"NETSCAPE2.0", 65535},
               {"ANIMEXTS1.0", 12}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.application << " " << c.loops);
    ForeignGif gif;
    gif.width = 2;
    gif.height = 2;
    gif.globalMap = Ramp(2);
    ForeignFrame f = Frame(0, 0, 2, 2, 2, 9);
    f.extensions = {LoopBlock(c.application, c.loops), GraphicControlBlock(0, false, 20, -1)};
    gif.frames.push_back(f);
    ForeignFrame g = Frame(0, 0, 2, 2, 2, 10);
    g.extensions = {GraphicControlBlock(1, false, 20, -1)};
    gif.frames.push_back(g);
    Through t(gif);
    EXPECT_TRUE(t.warnings.empty());
    ASSERT_EQ(t.image.Images().Count(), 2);
    TGIFSubImage &first = *t.image.Images()[0];
    ASSERT_EQ(first.Extensions().Count(), 2);
    auto *loop = dynamic_cast<TGIFAppExtNSLoop *>(first.Extensions().Extensions(0));
    ASSERT_TRUE(loop);
    EXPECT_EQ(loop->Loops, c.loops);
    // The identifier read is kept, so the same class handles both identifiers without losing
    // either.
    EXPECT_EQ(loop->ApplicationID(), c.application);
    // The graphic control found for the frame must be its second extension, after the loop block.
    EXPECT_EQ(first.GraphicControl(), first.Extensions().Extensions(1));
    ExpectSameForeign(t.original, t.rewritten);
  }
}

TEST(GIFRoundTrip, ForeignTextAndApplicationBlocksAreKept) {
  ForeignGif gif;
  gif.width = 4;
  gif.height = 4;
  gif.globalMap = Ramp(4);
  ForeignFrame f = Frame(0, 0, 4, 4, 4, 11);
  ForeignExtension text{0x01,
                        {Bytes{0, 0, 0, 0, 4, 0, 4, 0, 1, 1, 2, 3}, Text("Hi"), Text("there")}};
  Bytes big(255);
  for (size_t i = 0; i < big.size(); ++i)
    big[i] = std::uint8_t(i);
  // One data block at the 255-byte limit, a short one and a single byte.
  ForeignExtension xmp = ApplicationBlock("XMP DataXMP", {big, Bytes{1, 2, 3}, Bytes{0xFF}});
  f.extensions = {text, xmp, GraphicControlBlock(0, false, 0, 2)};
  gif.frames.push_back(f);
  Through t(gif);
  EXPECT_TRUE(t.warnings.empty());
  TGIFSubImage &frame = *t.image.Images()[0];
  ASSERT_EQ(frame.Extensions().Count(), 3);
  auto *plain = dynamic_cast<TGIFTextExtension *>(frame.Extensions().Extensions(0));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->GridWidth, 4);
  EXPECT_EQ(plain->BackgroundColorIndex, 3);
  ASSERT_EQ(plain->Text().Count(), 2);
  EXPECT_EQ(plain->Text()[1], "there");
  auto *app = dynamic_cast<TGIFUnknownAppExtension *>(frame.Extensions().Extensions(1));
  ASSERT_TRUE(app);
  EXPECT_EQ(app->ApplicationID(), "XMP DataXMP");
  ASSERT_EQ(app->Blocks().size(), 3u);
  // The full-size data block comes back byte for byte.
  EXPECT_EQ(Bytes(app->Blocks()[0]->Data(), app->Blocks()[0]->Data() + 255), big);
  // The graphic control gives index 2 as transparent, so the frame is transparent.
  EXPECT_TRUE(frame.Transparent());
  ExpectSameForeign(t.original, t.rewritten);
}

TEST(GIFRoundTrip, ForeignFileWithUnknownLabelIsRefused) {
  ForeignGif gif;
  gif.width = 2;
  gif.height = 1;
  gif.globalMap = Ramp(2);
  ForeignFrame f = Frame(0, 0, 2, 1, 2, 1);
  // Label 0x02 is not one of the extensions the unit reads; giflib writes it without complaint.
  f.extensions = {ForeignExtension{0x02, {Bytes{1, 2}}}};
  gif.frames.push_back(f);
  Bytes bytes = WriteWithGiflib(gif);
  ASSERT_FALSE(bytes.empty());
  TGIFImage image;
  std::string error;
  try {
    LoadImage(image, bytes);
  } catch (const GIFException &e) {
    error = e.Message();
  }
  // The load must fail with the unit's own exception and this message; if nothing is thrown, error
  // stays empty and the check fails.
  EXPECT_EQ(error, "Unknown extension type");
}

TEST(GIFRoundTrip, DamagedStreamsGiveErrorsOrWarningsOnly) {
  // Every cut of a stream full of extensions, and every byte of it set to
  // 0x00, 0x0B and 0xFF: each load ends with the picture or with the unit's
  // error, and never reads out of bounds.
  TGIFImage image;
  MakeAnimation(image);
  Bytes bytes = SaveImage(image);
  // Anything but the unit's errors leaves the test with a failure.
  auto load = [](const Bytes &damaged) {
    TGIFImage target;
    try {
      LoadImage(target, damaged);
      // What was loaded is written again in one piece.
      if (target.Images().Count() > 0)
        SaveImage(target);
    } catch (const Exception &) {
    }
  };
  // Every prefix from the empty stream up to one byte short of the whole stream.
  for (size_t cut = 0; cut < bytes.size(); ++cut)
    load(Bytes(bytes.begin(), bytes.begin() + long(cut)));
  for (size_t at = 0; at < bytes.size(); ++at)
    for (std::uint8_t value : {0x00, 0x0B, 0xFF}) {
      Bytes damaged = bytes;
      // Each damaged copy starts from the whole stream, so exactly one byte differs.
      damaged[at] = value;
      load(damaged);
    }
}
