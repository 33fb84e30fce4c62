// The extension blocks on their own: their bytes, their loading with its
// errors and warnings, the registries, and what they do to their frame.
#include "engine/gif/GIFException.h"
#include "engine/gif/GIFExtension.h"
#include "engine/gif/GIFImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {
using Bytes = std::vector<std::uint8_t>;

// Joins the parts in the order given, so a test can build a stream from headers, identifiers and
// sub-blocks.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Takes only the string's characters, with no terminating zero, as a GIF identifier or text
// sub-block holds them.
Bytes Str(const std::string &s) {
  return Bytes(s.begin(), s.end());
}

// Writes the item to a memory stream, rewinds it and reads back everything written; the read is
// skipped when nothing was written.
Bytes Saved(TGIFItem &item) {
  TMemoryStream stream;
  item.SaveToStream(stream);
  Bytes out(size_t(stream.Size()));
  stream.SetPosition(0);
  if (!out.empty())
    stream.ReadBuffer(out.data(), int(out.size()));
  return out;
}

// The stream is rewound after writing so that loading starts at the first given byte.
std::unique_ptr<TMemoryStream> StreamOf(const Bytes &bytes) {
  auto stream = std::make_unique<TMemoryStream>();
  if (!bytes.empty())
    stream->WriteBuffer(bytes.data(), int(bytes.size()));
  stream->SetPosition(0);
  return stream;
}

// GIF errors are checked first and give their bare message; any other exception is prefixed with
// "other: ", so a test expecting a GIF message fails when a different kind is thrown. An empty
// string means nothing was thrown.
std::string ErrorOf(const std::function<void()> &f) {
  try {
    f();
  } catch (const GIFException &e) {
    return e.Message();
  } catch (const Exception &e) {
    return "other: " + e.Message();
  }
  return "";
}

// An image with one frame, the frame's warnings collected.
struct Fixture {
  // Filled by the image's warning handler; tests compare it with the exact messages they expect.
  std::vector<std::string> warnings;
  TGIFImage image;
  TGIFSubImage *frame;
  Fixture() {
    // The single frame is added to the image's list, so colour maps, warnings and graphic control
    // all resolve through this image.
    frame = new TGIFSubImage(&image);
    image.Images().Add(frame);
    // The handler captures this, so warnings land only in this object's vector.
    image.OnWarning = [this](TObject *, int, const std::string &m) { warnings.push_back(m); };
  }
  // Loads the extension list of the frame from bytes; the position after.
  long long LoadList(const Bytes &bytes) {
    // The returned position shows how far the list read, which tells whether a byte after the last
    // extension was consumed or stepped back.
    auto stream = StreamOf(bytes);
    frame->Extensions().LoadFromStream(*stream, frame);
    return stream->Position();
  }
};

// Eleven bytes, the fixed length of an application identifier, with no terminator.
const Bytes Netscape = Str("NETSCAPE2.0");
} // namespace

// ---- bytes written ----------------------------------------------------------------------

TEST(GIFExtensions, GraphicControlBytes) {
  Fixture f;
  TGIFGraphicControlExtension gce(f.frame);
  gce.SetTransparent(true);
  gce.SetDelay(10);
  gce.SetDisposal(2);
  gce.SetTransparentColorIndex(7);
  // Packed byte 0x09 is disposal 2 shifted left two bits (0x08) plus the transparent bit 0x01; the
  // delay 10 is little-endian 0x0A 0x00, then index 7 and the block terminator.
  EXPECT_EQ(Saved(gce), (Bytes{0x21, 0xF9, 0x04, 0x09, 0x0A, 0x00, 0x07, 0x00}));
  EXPECT_EQ(gce.Disposal(), 2);
  EXPECT_FALSE(gce.UserInput());
  // Disposal changes only its own bits.
  gce.PackedFields |= 0x02;
  gce.SetDisposal(3);
  EXPECT_EQ(gce.PackedFields, 0x0F);
  EXPECT_TRUE(gce.UserInput());
  EXPECT_TRUE(gce.Transparent());
}

TEST(GIFExtensions, NewExtensionsStartEmpty) {
  Fixture f;
  TGIFGraphicControlExtension gce(f.frame);
  EXPECT_EQ(Saved(gce), (Bytes{0x21, 0xF9, 4, 0, 0, 0, 0, 0}));
  TGIFTextExtension text(f.frame);
  // Twelve zero header bytes after the block size 12, then the zero terminator with no text
  // sub-blocks.
  EXPECT_EQ(Saved(text), (Bytes{0x21, 0x01, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  TGIFCommentExtension comment(f.frame);
  EXPECT_EQ(Saved(comment), (Bytes{0x21, 0xFE, 0}));
  TGIFAppExtNSLoop loop(f.frame);
  EXPECT_EQ(loop.ApplicationID(), "NETSCAPE2.0");
  // A new loop extension writes one sub-block of size 3: identifier 1 and a loop count of zero in
  // two bytes.
  EXPECT_EQ(Saved(loop), Cat({{0x21, 0xFF, 0x0B}, Netscape, {0x03, 0x01, 0x00, 0x00, 0x00}}));
  TGIFApplicationExtension plain(f.frame);
  EXPECT_EQ(plain.ApplicationID(), std::string(11, '\0'));
  // A block of three bytes starts zero-filled.
  EXPECT_EQ(TGIFBlock(3).Size(), 3);
  EXPECT_EQ(TGIFBlock(3).Data()[2], 0);
  EXPECT_EQ(gce.GetVersion(), gv89a);
  EXPECT_EQ(comment.ExtensionType(), 0xFE);
  EXPECT_EQ(text.ExtensionType(), 0x01);
  EXPECT_EQ(loop.ExtensionType(), 0xFF);
}

TEST(GIFExtensions, LoopWithBufferSize) {
  Fixture f;
  TGIFAppExtNSLoop loop(f.frame);
  loop.Loops = 0x0302;
  loop.BufferSize = 0x0A0B0C0D;
  // Loops 0x0302 go out little-endian as 02 03 in sub-block 1; the buffer size goes in a five-byte
  // sub-block 2 as 0D 0C 0B 0A.
  Bytes expected = Cat({{0x21, 0xFF, 0x0B},
                        Netscape,
                        {0x03, 0x01, 0x02, 0x03, 0x05, 0x02, 0x0D, 0x0C, 0x0B, 0x0A, 0x00}});
  EXPECT_EQ(Saved(loop), expected);
  TGIFAppExtNSLoop back(f.frame);
  back.LoadFromStream(*StreamOf(expected));
  EXPECT_EQ(back.Loops, 0x0302);
  EXPECT_EQ(back.BufferSize, 0x0A0B0C0Du);
}

TEST(GIFExtensions, LongCommentIsCutIntoSubBlocks) {
  Fixture f;
  TGIFCommentExtension comment(f.frame);
  // The markers at 254 and 255 sit on either side of the 255-byte sub-block limit, so a shifted
  // cut shows up as a wrong byte.
  std::string line(300, 'q');
  line[254] = 'a';
  line[255] = 'b';
  comment.Text().Add(line);
  comment.Text().Add(""); // empty lines are not written
  comment.Text().Add("end");
  // 300 characters become sub-blocks of 255 and 45 bytes; the empty line adds none.
  Bytes expected = Cat({{0x21, 0xFE, 255},
                        Str(line.substr(0, 255)),
                        {45},
                        Str(line.substr(255)),
                        {3},
                        Str("end"),
                        {0}});
  EXPECT_EQ(Saved(comment), expected);
  TGIFCommentExtension back(f.frame);
  back.LoadFromStream(*StreamOf(expected));
  // Each sub-block is read back as its own line, so the long line returns as two.
  ASSERT_EQ(back.Text().Count(), 3);
  EXPECT_EQ(back.Text()[0], line.substr(0, 255));
  EXPECT_EQ(back.Text()[1], line.substr(255));
  EXPECT_EQ(back.Text()[2], "end");
  EXPECT_EQ(Saved(back), expected);
}

TEST(GIFExtensions, PlainTextBytesBothWays) {
  Fixture f;
  // Left 0x1234 and top 0x0102 are little-endian; then grid width 0x40, grid height 0x10, cells 8
  // by 16, foreground 5, background 9, followed by two text sub-blocks.
  Bytes bytes = Cat({{0x21, 0x01, 12, 0x34, 0x12, 0x02, 0x01, 0x40, 0x00, 0x10, 0x00, 8, 16, 5, 9},
                     {5},
                     Str("Hello"),
                     {6},
                     Str("World!"),
                     {0}});
  TGIFTextExtension text(f.frame);
  // The stale line must not survive loading: the count of two shows that loading replaces the text
  // rather than appending to it.
  text.Text().Add("stale");
  text.LoadFromStream(*StreamOf(bytes));
  EXPECT_EQ(text.Left, 0x1234);
  EXPECT_EQ(text.Top, 0x0102);
  EXPECT_EQ(text.GridWidth, 0x40);
  EXPECT_EQ(text.GridHeight, 0x10);
  EXPECT_EQ(text.CellWidth, 8);
  EXPECT_EQ(text.CellHeight, 16);
  EXPECT_EQ(text.ForegroundColorIndex, 5);
  EXPECT_EQ(text.BackgroundColorIndex, 9);
  ASSERT_EQ(text.Text().Count(), 2);
  EXPECT_EQ(text.Text()[0], "Hello");
  EXPECT_EQ(text.Text()[1], "World!");
  // Saving the loaded extension reproduces the input bytes exactly.
  EXPECT_EQ(Saved(text), bytes);
}

// ---- choosing the class while reading -----------------------------------------------

TEST(GIFExtensions, ApplicationIdentifiersPickTheirClass) {
  Fixture f;
  Bytes animexts = Cat({{0x21, 0xFF, 11}, Str("ANIMEXTS1.0"), {3, 1, 5, 0, 0}});
  Bytes other = Cat({{0x21, 0xFF, 11}, Str("XMP DataXMP"), {4, 'a', 'b', 'c', 'd', 1, 'z', 0}});
  Bytes ten = Cat({{0x21, 0xFF, 10}, Str("ADOBE:IR1."), {2, 7, 7, 0}});
  Bytes netscape = Cat({{0x21, 0xFF, 11}, Netscape, {3, 1, 0xE8, 0x03, 0}});
  // Four application extensions end at the 0x3B trailer; each identifier decides the class that is
  // created.
  f.LoadList(Cat({animexts, other, ten, netscape, {0x3B}}));
  ASSERT_EQ(f.frame->Extensions().Count(), 4);

  auto *loop = dynamic_cast<TGIFAppExtNSLoop *>(f.frame->Extensions().Extensions(0));
  ASSERT_TRUE(loop);
  EXPECT_EQ(loop->Loops, 5);
  // This identifier is read by the loop class, and the identifier is kept, so saving writes it
  // back unchanged.
  EXPECT_EQ(loop->ApplicationID(), "ANIMEXTS1.0");
  EXPECT_EQ(Saved(*loop), animexts);

  auto *unknown = dynamic_cast<TGIFUnknownAppExtension *>(f.frame->Extensions().Extensions(1));
  ASSERT_TRUE(unknown);
  // Unknown data is kept as raw sub-blocks, here of 4 and 1 bytes, so it can be written back
  // unchanged.
  ASSERT_EQ(unknown->Blocks().size(), 2u);
  EXPECT_EQ(unknown->Blocks()[0]->Size(), 4);
  EXPECT_EQ(Saved(*unknown), other);

  // A ten-byte identifier is kept with a zero eleventh byte and written in
  // the eleven-byte form.
  auto *short10 = dynamic_cast<TGIFUnknownAppExtension *>(f.frame->Extensions().Extensions(2));
  ASSERT_TRUE(short10);
  EXPECT_EQ(short10->ApplicationID(), std::string("ADOBE:IR1.") + '\0');
  EXPECT_EQ(Saved(*short10), Cat({{0x21, 0xFF, 11}, Str("ADOBE:IR1."), {0, 2, 7, 7, 0}}));

  auto *ns = dynamic_cast<TGIFAppExtNSLoop *>(f.frame->Extensions().Extensions(3));
  ASSERT_TRUE(ns);
  // The loop count is read little-endian: 0xE8 0x03 is 1000.
  EXPECT_EQ(ns->Loops, 1000);
}

TEST(GIFExtensions, LoopSubBlocksOfOtherKindsAreSkipped) {
  Fixture f;
  // A loop block with a surplus byte, a block of identifier 4, the loop
  // count again in a block whose identifier has high bits set.
  Bytes bytes = Cat({{0x21, 0xFF, 11}, Netscape, {4, 1, 9, 0, 0xEE, 2, 4, 4, 3, 0x09, 2, 0, 0}});
  TGIFAppExtNSLoop loop(f.frame);
  loop.LoadFromStream(*StreamOf(bytes));
  // The first loop block gives 9 and its surplus byte is ignored; the block of identifier 4 sets
  // nothing; identifier 0x09 is still read as a loop block, so its 2 replaces the 9.
  EXPECT_EQ(loop.Loops, 2);
  EXPECT_EQ(loop.BufferSize, 0u);
}

TEST(GIFExtensions, FindExtensionKeepsThePosition) {
  // The stream starts at the label, with no 0x21 before it.
  Bytes bytes = Cat({{0xFF, 11}, Str("ANIMEXTS1.0"), {3, 1, 0, 0, 0}});
  auto stream = StreamOf(bytes);
  EXPECT_EQ(TGIFExtension::FindExtension(*stream), &TGIFAppExtNSLoop::Class());
  // The search only peeks: the position is back at zero, so the chosen class can then load from
  // the same place.
  EXPECT_EQ(stream->Position(), 0);
  struct Case {
    Bytes bytes;
    const TGIFExtensionClass *expected;
  } cases[] = {
      {{0xF9, 4, 0, 0, 0, 0, 0}, &TGIFGraphicControlExtension::Class()},
      {{0xFE, 0}, &TGIFCommentExtension::Class()},
      {{0x01, 12}, &TGIFTextExtension::Class()},
      {Cat({{0xFF, 11}, Str("SOMETHING01"), {0}}), &TGIFUnknownAppExtension::Class()},
      {Cat({{0xFF, 10}, Str("SOMETHING0")}), &TGIFUnknownAppExtension::Class()},
      // Blocks this unit cannot read: the plain application class, whose
      // loading then fails.
      {Cat({{0xFF, 11}, Str("SHORT")}), &TGIFApplicationExtension::Class()},
      {{0xFF, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9}, &TGIFApplicationExtension::Class()},
      // Data that ends first: no class at all.
      {{0xFF}, nullptr},
      {Cat({{0xFF, 10}, Str("SHORT")}), nullptr},
      {{0x02}, nullptr},
      {{}, nullptr},
  };
  for (const Case &c : cases) {
    auto s = StreamOf(c.bytes);
    EXPECT_EQ(TGIFExtension::FindExtension(*s), c.expected)
        << (c.expected ? c.expected->ClassName() : "none");
    // The position is restored in every case, including empty data and data that ends early.
    EXPECT_EQ(s->Position(), 0);
  }
}

namespace {
class TTestCommentExtension : public TGIFCommentExtension {
public:
  using TGIFCommentExtension::TGIFCommentExtension;
  // A function-local static gives one class object, so registry lookups can be checked by
  // comparing addresses.
  static const TGIFExtensionClass &Class() {
    static const TGIFExtensionClassOf<TTestCommentExtension> c("TTestCommentExtension");
    return c;
  }
};

class TTestAppExtension : public TGIFUnknownAppExtension {
public:
  using TGIFUnknownAppExtension::TGIFUnknownAppExtension;
  static const TGIFExtensionClass &Class() {
    static const TGIFExtensionClassOf<TTestAppExtension> c("TTestAppExtension");
    return c;
  }
};
} // namespace

TEST(GIFExtensions, LaterRegistrationsWin) {
  // Label 0x03 has no class of the unit's own.
  EXPECT_EQ(TExtensionList::Find(0x03), nullptr);
  // Two registrations for the same label: the later one is the one returned.
  TExtensionList::Add(TGIFCommentExtension::Class(), 0x03);
  TExtensionList::Add(TTestCommentExtension::Class(), 0x03);
  EXPECT_EQ(TExtensionList::Find(0x03), &TTestCommentExtension::Class());
  // A registration for another label leaves the unit's own comment class in place.
  EXPECT_EQ(TExtensionList::Find(0xFE), &TGIFCommentExtension::Class());

  // Loading an application extension with this identifier now creates the test class.
  TAppExtensionList::Add(TTestAppExtension::Class(), "QLTESTAP1.0");
  Fixture f;
  Bytes app = Cat({{0x21, 0xFF, 11}, Str("QLTESTAP1.0"), {1, 42, 0}});
  f.LoadList(Cat({app, {0x2C}}));
  ASSERT_EQ(f.frame->Extensions().Count(), 1);
  EXPECT_TRUE(dynamic_cast<TTestAppExtension *>(f.frame->Extensions().Extensions(0)));
  // The test class, derived from the unknown-data class, writes its sub-block back unchanged.
  EXPECT_EQ(Saved(*f.frame->Extensions().Extensions(0)), app);
}

// ---- the frame's list -------------------------------------------------------------------

TEST(GIFExtensions, ListStopsAtTheDescriptor) {
  Fixture f;
  Bytes gce{0x21, 0xF9, 4, 0x05, 20, 0, 3, 0};
  Bytes comment = Cat({{0x21, 0xFE, 2}, Str("hi"), {0}});
  // The image descriptor byte 0x2C is not consumed: the position ends just after the two
  // extensions.
  EXPECT_EQ(f.LoadList(Cat({gce, comment, {0x2C, 1, 2, 3}})),
            (long long)(gce.size() + comment.size()));
  ASSERT_EQ(f.frame->Extensions().Count(), 2);
  EXPECT_TRUE(f.warnings.empty());
  EXPECT_EQ(f.frame->GraphicControl(), f.frame->Extensions().Extensions(0));
  // Packed byte 0x05 carries the transparent bit 0x01 and disposal 1 (0x04 shifted right two
  // bits).
  EXPECT_TRUE(f.frame->Transparent());
  EXPECT_EQ(f.frame->GraphicControl()->Delay, 20);
  EXPECT_EQ(f.frame->GraphicControl()->TransparentColorIndex, 3);
  EXPECT_EQ(f.frame->GraphicControl()->Disposal(), 1);
}

TEST(GIFExtensions, StrayByteEndsTheListWithAWarning) {
  Fixture f;
  Bytes comment = Cat({{0x21, 0xFE, 1}, Str("x"), {0}});
  // The stray 0x99 ends the list with a warning and is not consumed, so the position stays at the
  // end of the comment.
  EXPECT_EQ(f.LoadList(Cat({comment, {0x99, 0x21}})), (long long)comment.size());
  EXPECT_EQ(f.frame->Extensions().Count(), 1);
  EXPECT_EQ(f.warnings, (std::vector<std::string>{"Invalid extension introducer"}));
  // The data ends after the list: nothing is stepped back.
  Fixture g;
  // With the data ending right after the comment, the list ends without a warning.
  EXPECT_EQ(g.LoadList(comment), (long long)comment.size());
  EXPECT_EQ(g.frame->Extensions().Count(), 1);
}

TEST(GIFExtensions, LoadingErrors) {
  // Every case must throw exactly its message and leave no extension in the frame's list.
  struct Case {
    const char *what;
    Bytes bytes;
    std::string error;
  } cases[] = {
      {"unknown label", {0x21, 0x02, 0}, "Unknown extension type"},
      {"label missing", {0x21}, "Unknown extension type"},
      {"text cut short", {0x21, 0x01, 12, 0, 0, 0}, "Premature end of data"},
      {"comment sub-block cut short", Cat({{0x21, 0xFE, 9}, Str("abc")}), "Premature end of data"},
      {"identifier cut short", Cat({{0x21, 0xFF, 11}, Str("NETSC")}), "Premature end of data"},
      {"application block too small",
       {0x21, 0xFF, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0},
       "Unsupported Application Extension block size"},
      {"application block too large", Cat({{0x21, 0xFF, 12}, Str("NETSCAPE2.0!"), {0}}),
       "Unsupported Application Extension block size"},
      {"loop count too short", Cat({{0x21, 0xFF, 11}, Netscape, {2, 1, 5, 0}}), "Invalid GIF data"},
      {"buffer size too short", Cat({{0x21, 0xFF, 11}, Netscape, {3, 2, 5, 0, 0}}),
       "Invalid GIF data"},
      {"loop sub-block cut short", Cat({{0x21, 0xFF, 11}, Netscape, {3, 1}}),
       "Premature end of data"},
      {"unknown application data cut short", Cat({{0x21, 0xFF, 11}, Str("XMP DataXMP"), {9, 1}}),
       "Premature end of data"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    EXPECT_EQ(ErrorOf([&] { f.LoadList(c.bytes); }), c.error);
    EXPECT_EQ(f.frame->Extensions().Count(), 0);
  }
}

TEST(GIFExtensions, OwnBlockChecks) {
  Fixture f;
  TGIFGraphicControlExtension gce(f.frame);
  EXPECT_EQ(ErrorOf([&] {
              // An instance loading on its own checks the 0x21 introducer first.
              gce.LoadFromStream(*StreamOf({0x22, 0xF9, 4, 0, 0, 0, 0, 0}));
            }),
            "Invalid extension introducer");
  EXPECT_EQ(ErrorOf([&] {
              // It then checks that the label in the data belongs to its own class.
              gce.LoadFromStream(*StreamOf({0x21, 0xFE, 0}));
            }),
            "Internal error: Extension Instance does not match Extension Label");
  EXPECT_EQ(ErrorOf([&] { gce.LoadFromStream(*StreamOf({0x21})); }), "Premature end of data");
  TGIFCommentExtension comment(f.frame);
  EXPECT_EQ(ErrorOf([&] {
              comment.LoadFromStream(*StreamOf({0x21, 0x01, 0}));
            }),
            "Internal error: Extension Instance does not match Extension Label");
  // The plain application class knows no data of its own.
  TGIFApplicationExtension plain(f.frame);
  // Saving and loading the plain application class both throw; only the message's presence is
  // checked.
  EXPECT_FALSE(ErrorOf([&] { Saved(plain); }).empty());
  EXPECT_FALSE(ErrorOf([&] {
                 plain.LoadFromStream(*StreamOf(Cat({{0x21, 0xFF, 11}, Netscape, {0}})));
               }).empty());
}

TEST(GIFExtensions, ShortGraphicControlOnlyWarns) {
  Fixture f;
  f.frame->ColorMap().Add(0);
  // The block ends after its packed byte: loading must not throw, and the list keeps the
  // extension.
  EXPECT_EQ(ErrorOf([&] { f.LoadList({0x21, 0xF9, 4, 0x01, 0}); }), "");
  EXPECT_EQ(f.warnings, (std::vector<std::string>{"Premature end of data"}));
  ASSERT_EQ(f.frame->Extensions().Count(), 1);
  // Nothing of the short block is taken.
  EXPECT_FALSE(f.frame->Transparent());
  // The packed byte 0x01 that was present is not applied: the field stays zero and the frame is
  // not transparent.
  EXPECT_EQ(f.frame->GraphicControl()->PackedFields, 0);
}

TEST(GIFExtensions, FailedExtensionLeavesTheFrame) {
  Fixture f;
  Bytes gce{0x21, 0xF9, 4, 0x01, 0, 0, 2, 0};
  // The graphic control extension is loaded and kept; the cut comment
  // after it is freed, and with it nothing stays pointing at it.
  EXPECT_EQ(ErrorOf([&] {
              // The comment claims five bytes but has one, so loading throws after the graphic
              // control is already in the list.
              f.LoadList(Cat({gce, {0x21, 0xFE, 5, 'a'}}));
            }),
            "Premature end of data");
  ASSERT_EQ(f.frame->Extensions().Count(), 1);
  // The kept graphic control is still the frame's, and its transparency still holds.
  EXPECT_EQ(f.frame->GraphicControl(), f.frame->Extensions().Extensions(0));
  EXPECT_TRUE(f.frame->Transparent());
}

// ---- what an extension does to its frame ----------------------------------------------

TEST(GIFExtensions, GraphicControlDrivesTheFrame) {
  Fixture f;
  auto *first = new TGIFGraphicControlExtension(f.frame);
  f.frame->Extensions().Add(first);
  auto *second = new TGIFGraphicControlExtension(f.frame);
  f.frame->Extensions().Add(second);
  // The frame takes the first graphic control added; a second one does not replace it.
  EXPECT_EQ(f.frame->GraphicControl(), first);
  first->SetTransparent(true);
  EXPECT_TRUE(f.frame->Transparent());
  first->SetTransparent(false);
  EXPECT_FALSE(f.frame->Transparent());
  first->SetTransparent(true);
  // Freeing the frame's graphic control clears the frame's reference and
  // its transparency, and takes it out of the list.
  f.frame->Extensions().Delete(0);
  EXPECT_EQ(f.frame->GraphicControl(), nullptr);
  EXPECT_FALSE(f.frame->Transparent());
  ASSERT_EQ(f.frame->Extensions().Count(), 1);
  EXPECT_EQ(f.frame->Extensions().Extensions(0), second);
  // An extension freed directly leaves the list by itself.
  delete second;
  EXPECT_EQ(f.frame->Extensions().Count(), 0);
}

TEST(GIFExtensions, TransparentIndexIsCheckedAgainstTheFramesMap) {
  struct Case {
    int local, global, index, stored;
    bool warned;
  } cases[] = {
      {16, 0, 200, 0, true},     {16, 0, 15, 15, false}, {16, 0, 16, 0, true},
      {0, 0, 200, 200, false},   {0, 4, 3, 3, false},    {0, 4, 4, 0, true},
      {256, 2, 255, 255, false}, // the local map wins over the global one
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.local << " " << c.global << " " << c.index);
    Fixture f;
    for (int i = 0; i < c.local; ++i)
      f.frame->ColorMap().Add(COLORREF(i));
    for (int i = 0; i < c.global; ++i)
      f.image.GlobalColorMap().Add(COLORREF(i * 3));
    TGIFGraphicControlExtension gce(f.frame);
    gce.SetTransparentColorIndex(BYTE(c.index));
    // The index is checked when it is set, not when it is saved.
    EXPECT_EQ(gce.TransparentColorIndex, c.stored);
    EXPECT_EQ(f.warnings.size(), c.warned ? 1u : 0u);
    if (c.warned) {
      EXPECT_EQ(f.warnings[0], "Invalid color index");
    }
  }
}

TEST(GIFExtensions, FrameCopiesItsExtensions) {
  Fixture f;
  f.frame->SetBoundsRect(0, 0, 2, 2);
  f.frame->ColorMap().Add(0x0000FF);
  f.frame->ColorMap().Add(0x00FF00);
  auto *gce = new TGIFGraphicControlExtension(f.frame);
  f.frame->Extensions().Add(gce);
  gce->SetTransparent(true);
  gce->SetTransparentColorIndex(1);
  auto *comment = new TGIFCommentExtension(f.frame);
  comment->Text().Add("copied");
  f.frame->Extensions().Add(comment);
  f.frame->Data()[3] = 1;

  TGIFSubImage copy(&f.image);
  // Assign copies the extensions; the graphic control becomes a new object owned by the copy, not
  // a shared pointer.
  copy.Assign(f.frame);
  ASSERT_EQ(copy.Extensions().Count(), 2);
  EXPECT_EQ(copy.GraphicControl(), copy.Extensions().Extensions(0));
  EXPECT_NE(copy.GraphicControl(), gce);
  // The copied graphic control points back to the copy, so its transparency drives the copy and
  // not the source frame.
  EXPECT_EQ(copy.GraphicControl()->SubImage(), &copy);
  EXPECT_TRUE(copy.Transparent());
  EXPECT_EQ(copy.GraphicControl()->TransparentColorIndex, 1);
  auto *copied = dynamic_cast<TGIFCommentExtension *>(copy.Extensions().Extensions(1));
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->Text()[0], "copied");
  // Clearing the frame frees them and drops the transparency.
  copy.Clear();
  EXPECT_EQ(copy.Extensions().Count(), 0);
  EXPECT_EQ(copy.GraphicControl(), nullptr);
  EXPECT_FALSE(copy.Transparent());
}
