#pragma once
// The settings of one conversion as the engine reads them: the options
// record unpacked once (texts from their length-prefixed form, 16-bit
// numbers widened with their sign) and the three settings read from the
// server. The driver, the page templates and the page renderer all read
// this one copy.
#include <cstdint>
#include <string>

#include "common/ConversionOptions.h"

struct TConvertOptions {
  std::string PrintedJobName;
  std::string DocumentName;
  bool AddFrames = false;
  bool CropPages = false;
  bool AddNavBarTop = false;
  bool AddHomeLink = false;
  bool AddLogo = false;
  bool AddPageNumbers = false;
  bool AddBorder = false;
  bool AddNavBarBottom = false;
  int32_t NewWebPageEvery = 1;
  std::string HomeURL;
  std::string OutputFolder;
  std::string HtmlExtension;
  std::string HtmlFilename;
  int32_t PageCount = 0;
  bool JoinText = false;
  bool TurnTextToImages2 = false;
  int32_t KernPercentage = 0;
  bool UseNetscapePalette = false;
  int32_t JPEGQuality = -1;
  int32_t ImageType = 1; // 0 PNG, 1 JPEG, 2 automatic
  bool TurnTextToImages = false;
  bool SingleBackgroundImage = false;
  bool FlatFolderStructure = false;
  int32_t BuildTableOfContents = 0; // 0 to 3
  std::uint32_t OnConversionComplete = 0;
  std::uint32_t OnConversionStatus = 0;
  std::uint32_t OnConversionProgress = 0;
  std::uint32_t OnCheckCancelled = 0;
  // Read from the server.
  int32_t PageWidth = 0; // 0: each page at its metafile's own width
  std::string PrefixCharacters;
  std::string PrefixSectionCharacters;

  // Frames or a contents page are made: web pages are numbered from 1.
  bool FramesOrContents() const { return AddFrames || BuildTableOfContents > 0; }
};

// Copies every field of the record into To; the server's three settings
// stay as they are.
void CopyConversionOptions(const TConversionOptions &From, TConvertOptions &To);
