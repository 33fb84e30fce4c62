#pragma once
// Octree colour quantiser: pixels are added one by one and the tree is
// reduced as they arrive, so it never holds more than one leaf above the
// maximum whatever the picture's size.
#include "platform/gdi/WinGdiTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

class TDIB;

struct TOctreeNode {
  bool IsLeaf = false;
  std::uint8_t Level = 0; // depth in the tree, the root being 0
  std::int32_t PixelCount = 0;
  // Tells this node from earlier ones that used its memory: unique while
  // the node lives, 0 once it is freed.
  std::uint32_t Serial = 0;
  // Sums are kept in 64 bits: a page of several million pixels of one
  // bright colour overflows 32 bits and would give a wrong average.
  std::int64_t RedSum = 0;
  std::int64_t GreenSum = 0;
  std::int64_t BlueSum = 0;
  TOctreeNode *Next = nullptr; // next reducible node of the same level
  TOctreeNode *Child[8] = {};

  // Counts Count pixels of one colour.
  void Add(BYTE Red, BYTE Green, BYTE Blue, int Count = 1) {
    PixelCount += Count;
    RedSum += std::int64_t(Red) * Count;
    GreenSum += std::int64_t(Green) * Count;
    BlueSum += std::int64_t(Blue) * Count;
  }
};

class TColorQuantizer {
public:
  TColorQuantizer(int MaxColors, int ColorBits);
  ~TColorQuantizer();
  TColorQuantizer(const TColorQuantizer &) = delete;
  TColorQuantizer &operator=(const TColorQuantizer &) = delete;

  // Adds every pixel of the reader's 24-bit picture, top row first.
  void ProcessImage(TDIB &Reader);
  // Adds Count pixels stored as blue, green, red bytes.
  void AddPixels(const BYTE *Bgr, int Count);
  // Pixels of this colour (0xRRGGBB) are not added from now on; up to two
  // colours, which get palette entries of their own.
  void LeaveOut(std::uint32_t Rgb);
  // Leaves in depth-first order (children 0..7); entries past them stay as given.
  void GetColorTable(RGBQUAD (&Table)[256]) const;

  int LeafCount() const { return FLeafCount; }
  // Whether pure white (0xFFFFFF) and pure black were among the pixels
  // added.
  bool SawWhite() const { return FSawWhite; }
  bool SawBlack() const { return FSawBlack; }
  int MaxColors() const { return FMaxColors; }

private:
  TOctreeNode *NewNode();
  void FreeNode(TOctreeNode *Node);
  void DeleteTree(TOctreeNode *Node);
  TOctreeNode *AddColor(BYTE Red, BYTE Green, BYTE Blue);
  // The leaf of a colour the tree already leads to, or null.
  TOctreeNode *CachedLeaf(std::uint32_t Color) const {
    const PrefixEntry &prefix = FPrefixCache[PrefixKey(Color)];
    return prefix.Node->Serial == prefix.Serial && prefix.Node->IsLeaf ? prefix.Node : nullptr;
  }
  void ReduceTree();
  void FillTable(const TOctreeNode *Node, RGBQUAD (&Table)[256], int &Index) const;

  TOctreeNode *FRoot = nullptr;
  int FLeafCount = 0;
  int FMaxColors;
  int FColorBits;
  TOctreeNode *FReducible[9] = {};
  // Nodes come from a pool of blocks and return to a free list, so the
  // tree's churn costs no allocation per pixel.
  std::vector<std::unique_ptr<TOctreeNode[]>> FBlocks;
  TOctreeNode *FFree = nullptr;
  int FBlockUsed = 0;
  // The leaf of the last colour added: runs of one colour skip the descent.
  TOctreeNode *FLastLeaf = nullptr;
  std::uint32_t FLastColor = 0;
  // The node that each colour cell of the top PrefixBits bits per channel
  // leads to: its node at that level, or the leaf above it that holds the
  // cell. Valid while that node lives, which its serial tells: a node is
  // freed only when a reduction above it takes its place. Entries not yet
  // made point at a node that never matches.
  struct PrefixEntry {
    TOctreeNode *Node;
    std::uint32_t Serial;
  };
  bool Valid(const PrefixEntry &Entry) const { return Entry.Node->Serial == Entry.Serial; }
  static constexpr int PrefixBits = 5;
  static std::uint32_t PrefixKey(std::uint32_t Color) {
    constexpr int drop = 8 - PrefixBits;
    constexpr std::uint32_t mask = (1u << PrefixBits) - 1;
    return ((Color >> (16 + drop)) & mask) << (2 * PrefixBits) |
           ((Color >> (8 + drop)) & mask) << PrefixBits | ((Color >> drop) & mask);
  }
  std::unique_ptr<PrefixEntry[]> FPrefixCache;
  TOctreeNode FNoNode; // what entries not yet made point at, with a serial they do not hold
  std::uint32_t FSerial = 0;
  bool FSawWhite = false;
  bool FSawBlack = false;
  std::uint32_t FLeftOut[2] = {};
  int FLeftOutCount = 0;
};
