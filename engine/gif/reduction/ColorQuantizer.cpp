/*
 * Builds an octree of the colours added and merges leaves whenever there are more than the
 * maximum, then lists the leaves' average colours as the palette. Nodes come from a block pool and
 * a free list. Each node gets a fresh serial, reset to 0 when it is freed, which lets the prefix
 * cache tell whether a remembered node still lives. Reductions take the deepest level first, so
 * the node merged has only leaves below it.
 */
#include "engine/gif/reduction/ColorQuantizer.h"

#include "engine/gif/dib/DIB.h"
#include "engine/gif/reduction/PixelRuns.h"

#include <algorithm>

namespace {
constexpr int BlockNodes = 1024;
}

TColorQuantizer::TColorQuantizer(int MaxColors, int ColorBits)
    : FMaxColors(MaxColors), FColorBits(ColorBits < 1 ? 1 : (ColorBits > 8 ? 8 : ColorBits)),
      FPrefixCache(new PrefixEntry[size_t(1) << (3 * PrefixBits)]) {
  // FNoNode's serial is 0 and the entries hold 1, so no entry is valid until it is made.
  std::fill_n(FPrefixCache.get(), size_t(1) << (3 * PrefixBits), PrefixEntry{&FNoNode, 1});
}

TColorQuantizer::~TColorQuantizer() = default; // the pool owns every node

TOctreeNode *TColorQuantizer::NewNode() {
  TOctreeNode *node;
  if (FFree) {
    node = FFree;
    FFree = node->Next;
  } else {
    if (FBlocks.empty() || FBlockUsed == BlockNodes) {
      FBlocks.emplace_back(new TOctreeNode[BlockNodes]);
      FBlockUsed = 0;
    }
    node = &FBlocks.back()[FBlockUsed++];
  }
  *node = TOctreeNode();
  // Serial 0 marks a freed node, so the counter skips it when it wraps.
  if (++FSerial == 0)
    ++FSerial;
  node->Serial = FSerial;
  return node;
}

void TColorQuantizer::FreeNode(TOctreeNode *Node) {
  Node->Serial = 0;
  Node->Next = FFree;
  FFree = Node;
}

void TColorQuantizer::DeleteTree(TOctreeNode *Node) {
  for (int i = 7; i >= 0; --i)
    if (Node->Child[i]) {
      DeleteTree(Node->Child[i]);
      Node->Child[i] = nullptr;
    }
  FreeNode(Node);
}

TOctreeNode *TColorQuantizer::AddColor(BYTE Red, BYTE Green, BYTE Blue) {
  // Colours of one cell walk the same nodes down to the cell's level (or to
  // a leaf above it): the walk starts where the last one of the cell got
  // to, as long as that node lives.
  PrefixEntry &prefix =
      FPrefixCache[PrefixKey(std::uint32_t(Red) << 16 | std::uint32_t(Green) << 8 | Blue)];
  bool record = !Valid(prefix);
  TOctreeNode **slot = &FRoot;
  TOctreeNode *node = record ? FRoot : prefix.Node;
  int level = node ? node->Level : 0;
  for (;;) {
    if (!node) {
      node = NewNode();
      node->Level = std::uint8_t(level);
      *slot = node;
      if (level == FColorBits) {
        node->IsLeaf = true;
        ++FLeafCount;
      } else {
        node->Next = FReducible[level];
        FReducible[level] = node;
      }
    }
    // The cell's node is remembered at PrefixBits deep, or at a leaf reached sooner.
    if (record && (level == PrefixBits || node->IsLeaf)) {
      prefix = PrefixEntry{node, node->Serial};
      record = false;
    }
    if (node->IsLeaf) {
      node->Add(Red, Green, Blue);
      return node;
    }
    int shift = 7 - level;
    // The child is chosen by bit 7 - level of each channel, red highest: at the root, red 200,
    // green 100 and blue 130 give child 5.
    int index = (((Red >> shift) & 1) << 2) | (((Green >> shift) & 1) << 1) | ((Blue >> shift) & 1);
    slot = &node->Child[index];
    node = *slot;
    ++level;
  }
}

void TColorQuantizer::ReduceTree() {
  // Taking the deepest level that has reducible nodes means every child of the node merged is
  // already a leaf.
  int level = FColorBits - 1;
  while (level > 0 && !FReducible[level])
    --level;
  TOctreeNode *node = FReducible[level];
  if (!node)
    return;
  FReducible[level] = node->Next;
  node->Next = nullptr;
  int children = 0;
  for (TOctreeNode *&child : node->Child) {
    if (!child)
      continue;
    node->PixelCount += child->PixelCount;
    node->RedSum += child->RedSum;
    node->GreenSum += child->GreenSum;
    node->BlueSum += child->BlueSum;
    DeleteTree(child);
    child = nullptr;
    ++children;
  }
  node->IsLeaf = true;
  // Merging 3 leaves into their parent drops the count by 2.
  FLeafCount -= children - 1;
  FLastLeaf = nullptr;
}

void TColorQuantizer::LeaveOut(std::uint32_t Rgb) {
  // A third colour and any later ones are ignored.
  if (FLeftOutCount < 2)
    FLeftOut[FLeftOutCount++] = Rgb & 0xFFFFFF;
}

void TColorQuantizer::AddPixels(const BYTE *Bgr, int Count) {
  // Pure white and pure black met, noted for the pixels that start a run:
  // bit 0 white, bit 1 black.
  unsigned pure = 0;
  auto note = [&pure](std::uint32_t color) {
    pure |= unsigned(color == 0xFFFFFF) | unsigned(color == 0) << 1;
  };
  for (int i = 0; i < Count; ++i, Bgr += 3) {
    // Bytes come blue first, so the colour packs as 0xRRGGBB.
    std::uint32_t color = Bgr[0] | (std::uint32_t(Bgr[1]) << 8) | (std::uint32_t(Bgr[2]) << 16);
    // Left-out pixels are skipped without touching the last leaf, so a run they interrupt keeps
    // its shortcut.
    if (FLeftOutCount > 0 && (color == FLeftOut[0] || (FLeftOutCount > 1 && color == FLeftOut[1])))
      continue;
    if (FLastLeaf && color == FLastColor) {
      // A run of one colour goes to its leaf at once.
      const int more = RepeatsAfter(Bgr, Count - i - 1);
      FLastLeaf->Add(Bgr[2], Bgr[1], Bgr[0], 1 + more);
      i += more;
      Bgr += 3 * more;
      continue;
    }
    // Only the first pixel of each run is noted, which is enough to tell whether a colour appeared
    // at all.
    note(color);
    if (TOctreeNode *leaf = CachedLeaf(color)) {
      leaf->Add(Bgr[2], Bgr[1], Bgr[0]);
      FLastLeaf = leaf;
      FLastColor = color;
      continue;
    }
    // Only a new leaf can take the tree past the maximum; the reduction
    // forgets the last leaf, which it may have freed.
    FLastLeaf = AddColor(Bgr[2], Bgr[1], Bgr[0]);
    FLastColor = color;
    while (FLeafCount > FMaxColors)
      ReduceTree();
  }
  FSawWhite = FSawWhite || (pure & 1) != 0;
  FSawBlack = FSawBlack || (pure & 2) != 0;
}

void TColorQuantizer::ProcessImage(TDIB &Reader) {
  int width = Reader.Width();
  int height = Reader.Height();
  // Each row is read as width pixels of 3 bytes.
  for (int row = 0; row < height; ++row)
    AddPixels(static_cast<const BYTE *>(Reader.GetScanline(row)), width);
}

void TColorQuantizer::FillTable(const TOctreeNode *Node, RGBQUAD (&Table)[256], int &Index) const {
  if (Node->IsLeaf) {
    // Leaves past 256 are dropped.
    if (Index >= 256)
      return;
    RGBQUAD &entry = Table[Index++];
    entry.rgbReserved = 0;
    if (Node->PixelCount == 0) {
      entry.rgbRed = entry.rgbGreen = entry.rgbBlue = 0;
      return;
    }
    // Averages truncate: a red sum of 301 over 2 pixels gives 150.
    entry.rgbRed = BYTE(Node->RedSum / Node->PixelCount);
    entry.rgbGreen = BYTE(Node->GreenSum / Node->PixelCount);
    entry.rgbBlue = BYTE(Node->BlueSum / Node->PixelCount);
    return;
  }
  for (const TOctreeNode *child : Node->Child)
    if (child)
      FillTable(child, Table, Index);
}

void TColorQuantizer::GetColorTable(RGBQUAD (&Table)[256]) const {
  int index = 0;
  if (FRoot)
    FillTable(FRoot, Table, index);
}
