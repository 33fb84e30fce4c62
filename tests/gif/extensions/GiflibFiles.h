#pragma once
// GIF files made and read by giflib, as another program writes and reads
// them: the foreign files the unit must load, and a check of the bytes the
// unit writes.
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// An extension block: its label and its data sub-blocks.
struct ForeignExtension {
  int label = 0;
  std::vector<Bytes> blocks;
  bool operator==(const ForeignExtension &o) const {
    return label == o.label && blocks == o.blocks;
  }
};

struct ForeignFrame {
  int left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  Bytes localMap;                           // r, g, b triplets; empty: none
  Bytes pixels;                             // row order, top row first
  std::vector<ForeignExtension> extensions; // written in front of the frame
};

struct ForeignGif {
  int width = 0, height = 0;
  int background = 0;
  Bytes globalMap; // r, g, b triplets; empty: none
  std::vector<ForeignFrame> frames;
  std::vector<ForeignExtension> trailing; // after the last frame
};

// Writes the picture with giflib's encoder (version 89a); a table's size
// must be a power of two from 2 to 256.
Bytes WriteWithGiflib(const ForeignGif &gif);
// Reads a whole stream with giflib's decoder; error set when it fails.
ForeignGif ReadWithGiflib(const Bytes &bytes, std::string &error);

// Extension blocks made the way other programs make them.
ForeignExtension GraphicControlBlock(int disposal, bool userInput, int delay, int transparent);
ForeignExtension CommentBlock(const std::string &text);
ForeignExtension LoopBlock(const std::string &application, int loops);
ForeignExtension ApplicationBlock(const std::string &application, std::vector<Bytes> data);
Bytes Text(const std::string &text);
