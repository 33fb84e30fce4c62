#pragma once
// TConversionOptions: the packed settings record that carries one
// conversion's settings from its caller into ConvertPrintedJobToHTML. Its
// byte layout is shared by the server and the engine.
#include <cstddef>
#include <cstdint>
#include <string>

// A length-prefixed 8-bit text of at most 255 characters.
using TShortText = unsigned char[256];

#pragma pack(push, 1)
struct TConversionOptions {
  TShortText PrintedJobName;
  TShortText DocumentName;
  std::uint8_t AddFrames;
  std::uint8_t CropPages;
  std::uint8_t AddNavBarTop;
  std::uint8_t AddHomeLink;
  std::uint8_t AddLogo;
  std::uint8_t AddPageNumbers;
  std::uint8_t AddBorder;
  std::uint8_t AddNavBarBottom;
  std::int32_t NewWebPageEvery;
  TShortText HomeURL;
  TShortText OutputFolder;
  TShortText HtmlExtension;
  TShortText HtmlFilename;
  std::int16_t PageCount;
  std::uint8_t JoinText;
  std::uint8_t TurnTextToImages2;
  std::int16_t KernPercentage;
  std::uint8_t UseNetscapePalette;
  std::int32_t JPEGQuality;
  std::uint8_t ImageType;
  std::uint8_t TurnTextToImages;
  std::uint8_t SingleBackgroundImage;
  std::uint8_t FlatFolderStructure;
  std::int32_t BuildTableOfContents;
  std::int32_t Reserved[2];
  // Procedures of a caller inside the engine's process, as 32-bit values:
  // on this 64-bit host they are tokens of RegisterConversion...Proc (0 when
  // unused), which keeps the record's layout.
  std::uint32_t OnConversionComplete;
  std::uint32_t OnConversionStatus;
  std::uint32_t OnConversionProgress;
  std::uint32_t OnCheckCancelled;
};
#pragma pack(pop)

static_assert(sizeof(TConversionOptions) == 1591);
static_assert(offsetof(TConversionOptions, DocumentName) == 0x100);
static_assert(offsetof(TConversionOptions, AddFrames) == 0x200);
static_assert(offsetof(TConversionOptions, AddNavBarBottom) == 0x207);
static_assert(offsetof(TConversionOptions, NewWebPageEvery) == 0x208);
static_assert(offsetof(TConversionOptions, HomeURL) == 0x20C);
static_assert(offsetof(TConversionOptions, OutputFolder) == 0x30C);
static_assert(offsetof(TConversionOptions, HtmlExtension) == 0x40C);
static_assert(offsetof(TConversionOptions, HtmlFilename) == 0x50C);
static_assert(offsetof(TConversionOptions, PageCount) == 0x60C);
static_assert(offsetof(TConversionOptions, JoinText) == 0x60E);
static_assert(offsetof(TConversionOptions, TurnTextToImages2) == 0x60F);
static_assert(offsetof(TConversionOptions, KernPercentage) == 0x610);
static_assert(offsetof(TConversionOptions, UseNetscapePalette) == 0x612);
static_assert(offsetof(TConversionOptions, JPEGQuality) == 0x613);
static_assert(offsetof(TConversionOptions, ImageType) == 0x617);
static_assert(offsetof(TConversionOptions, TurnTextToImages) == 0x618);
static_assert(offsetof(TConversionOptions, SingleBackgroundImage) == 0x619);
static_assert(offsetof(TConversionOptions, FlatFolderStructure) == 0x61A);
static_assert(offsetof(TConversionOptions, BuildTableOfContents) == 0x61B);
static_assert(offsetof(TConversionOptions, Reserved) == 0x61F);
static_assert(offsetof(TConversionOptions, OnConversionComplete) == 0x627);
static_assert(offsetof(TConversionOptions, OnConversionStatus) == 0x62B);
static_assert(offsetof(TConversionOptions, OnConversionProgress) == 0x62F);
static_assert(offsetof(TConversionOptions, OnCheckCancelled) == 0x633);

// The text of a field: its length byte says how many characters follow.
std::string ShortTextToString(const TShortText &field);
// Stores the first 255 characters of text; the rest of the field is zero.
void SetShortText(TShortText &field, const std::string &text);

// The in-process procedures of the record.
using TConversionCompleteProc = void (*)();
using TConversionStatusProc = void (*)(const char *status);
using TConversionProgressProc = void (*)(const char *documentName, const char *outputFolder,
                                         std::int16_t currentPage, std::int16_t totalPages);
using TCheckCancelledProc = bool (*)();

// Tokens for the record's procedure fields; a token stays valid until it is
// released. Looking up 0 or an unknown token gives null.
std::uint32_t RegisterConversionCompleteProc(TConversionCompleteProc proc);
std::uint32_t RegisterConversionStatusProc(TConversionStatusProc proc);
std::uint32_t RegisterConversionProgressProc(TConversionProgressProc proc);
std::uint32_t RegisterCheckCancelledProc(TCheckCancelledProc proc);
void ReleaseConversionProc(std::uint32_t token);
TConversionCompleteProc FindConversionCompleteProc(std::uint32_t token);
TConversionStatusProc FindConversionStatusProc(std::uint32_t token);
TConversionProgressProc FindConversionProgressProc(std::uint32_t token);
TCheckCancelledProc FindCheckCancelledProc(std::uint32_t token);

// The automation object's defaults: frames, cropping, both bars, logo and
// page numbers on; one printed page per web page; "index" and ".htm"; the
// product's web address as home and its "Output\" folder; JPEG quality 3,
// automatic image type, contents from headings.
void SetDefaultOptions(TConversionOptions &options);
