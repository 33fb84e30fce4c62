/*
 * QL_ISERVER_MEMBERS names each server member once, with its dispatch id, its help text and, for
 * methods, its parameters as (name, type, direction). Each user passes three macros, for methods,
 * read-write properties and read-only properties, and so derives the class declaration, the
 * type-information rows, the stubs and the proxy from the same list. List order, not dispatch id,
 * decides the slot: StartPrint, id 0x08, follows TurnTextToImages, id 0x1D. A PROP gives a reader
 * and a setter, which take two slots, and a PROPGET gives a reader only. The constants at the end
 * name the slots the engine calls, and the type-library source asserts them against the numbered
 * rows.
 */
#pragma once
// The automation contract shared by the server and the engine: the dual
// interface IQLServer (members in slot order), the events interface
// IQLServerEvents, the class QLServer and their library. Both deliverables
// build from this one table, so the vtable slots the engine reads agree with
// the server's members.
#include "platform/com/InterfaceDecl.h"

// clang-format off
#define QL_ISERVER_MEMBERS(METHOD, PROP, PROPGET)                                                  \
  METHOD(CleanPrintQueue, 0x01, "Removes printed jobs from the printer queue")                     \
  METHOD(ScanForPrintedJobs, 0x02, "Turns new spool files into printed jobs",                      \
         (Count, I2, OutRetval))                                                                   \
  METHOD(EnumPrintedJobs, 0x03, "Fires EnumPrintedJob for every printed job")                      \
  METHOD(PrintFiles, 0x04, "Prints files to the virtual printer",                                  \
         (Handle, I4, In), (Filenames, BSTR, In), (Wait, I4, In))                                  \
  METHOD(ConvertPrintedJobToHTML, 0x05, "Converts a printed job into web pages",                   \
         (PrintedJobName, BSTR, In), (QueueTimeOut, I4, In), (TimeOut, I4, In),                    \
         (Result, I2, OutRetval))                                                                  \
  PROPGET(PrintedJobCount, 0x06, I4, "Number of printed jobs")                                     \
  METHOD(ExtractPrintedJobInfo, 0x07, "Reads the page count and document name of a job",          \
         (PageCount, I4, InOut), (DocumentName, BSTR, InOut), (PrintedJobName, BSTR, In),          \
         (Error, I4, OutRetval))                                                                   \
  METHOD(GetLastPrintedJob, 0x09, "The most recent printed job", (JobName, BSTR, OutRetval))       \
  PROP(AddFrames, 0x0B, I4, "Frameset with a contents frame")                                      \
  PROP(CropPages, 0x0C, I4, "Cut pages to their content")                                          \
  PROP(AddNavBarTop, 0x0D, I4, "Navigation bar at the top")                                        \
  PROP(AddHomeLink, 0x0E, I4, "Home button")                                                       \
  PROP(AddLogo, 0x0F, I4, "Logo at the bottom")                                                    \
  PROP(AddPageNumbers, 0x10, I4, "Page number links")                                              \
  PROP(AddBorder, 0x11, I4, "Grey background around framed pages")                                \
  PROP(AddNavBarBottom, 0x12, I4, "Navigation buttons at the bottom")                              \
  PROP(NewWebPageEvery, 0x13, I4, "Printed pages per web page")                                    \
  PROP(HomeURL, 0x14, BSTR, "Address of the home button")                                          \
  PROP(OutputFolder, 0x15, BSTR, "Folder that receives the document folders")                      \
  PROP(HtmlExtension, 0x16, BSTR, "Extension of the web page files")                               \
  PROP(HtmlFilename, 0x17, BSTR, "Base name of the web page files")                                \
  PROP(PageCount, 0x18, I4, "Number of printed pages to convert")                                  \
  PROP(JoinText, 0x19, I4, "Join text runs into lines")                                            \
  PROP(UseNetscapePalette, 0x1A, I4, "Web palette for pictures")                                   \
  PROP(JPEGQuality, 0x1B, I4, "JPEG quality, 0 best to 10 smallest")                               \
  PROP(ImageType, 0x1C, I4, "0 PNG, 1 JPEG, 2 automatic")                                          \
  PROP(TurnTextToImages, 0x1D, I4, "Leave text in the page pictures")                              \
  METHOD(StartPrint, 0x08, "Starts a print run")                                                   \
  METHOD(StopPrint, 0x1E, "Ends a print run")                                                      \
  METHOD(GetErrorString, 0x0A, "Text of a result code",                                            \
         (ErrorCode, I4, In), (ErrorString, BSTR, OutRetval))                                      \
  PROP(ExtractWordHeadings, 0x1F, I4, "Carry Word headings and links into the job")                \
  PROP(UseOfficeAutomation, 0x20, I4, "Print Office documents through their applications")         \
  METHOD(DeletePrintedJob, 0x21, "Deletes a printed job", (PrintedJobName, BSTR, In))              \
  PROP(FlatFolderStructure, 0x22, I4, "Pictures in the document folder itself")                    \
  PROP(BuildTableOfContents, 0x23, I4, "Table of contents mode")                                   \
  PROP(Cancelled, 0x24, I4, "Cancels the conversion under way")                                    \
  METHOD(GetPublishedDocFolder, 0x25, "Folder of a job's web pages",                               \
         (JobName, BSTR, In), (Folder, BSTR, OutRetval))                                           \
  METHOD(GetPrintedJobs, 0x28, "List of the printed jobs", (PrintedJobs, BSTR, OutRetval))         \
  PROP(SingleBackgroundImage, 0x29, I4, "One background picture per page")                         \
  PROP(OfficeVisible, 0x26, I4, "Show the Office applications while printing")                     \
  PROP(QuickViewPrinting, 0x2A, I4, "Print through the file viewer")                               \
  PROP(PageWidth, 0x2B, I4, "Page width for the renderer")                                         \
  PROP(PrefixCharacters, 0x2C, BSTR, "Characters that start a heading")                            \
  PROP(PrefixSectionCharacters, 0x2D, BSTR, "Characters that start a section heading")             \
  PROP(WordHeadingLevel, 0x2E, I4, "Heading level shown as a section")                             \
  PROP(KernPercentage, 0x2F, I4, "Width tolerance of measured text")

// Rows of the events interface, in list order. The dispatch ids are not in that order: 3 comes
// last and no event uses 4. The DISPID_ constants below repeat these ids as literals, so they must
// change together with this list.
#define QL_ISERVEREVENTS_MEMBERS(EVENT)                                                            \
  EVENT(EnumPrintedJob, 1, "A printed job", (PrintedJobName, BSTR, In))                            \
  EVENT(PrintFileStatus, 2, "Printing status", (Status, BSTR, In))                                 \
  EVENT(ConversionJobComplete, 5, "The conversion ended")                                          \
  EVENT(ConversionJobStatus, 6, "Conversion status", (Status, BSTR, In))                           \
  EVENT(ConversionJobProgress, 7, "A web page begins",                                             \
        (DocumentName, BSTR, In), (OutputFolder, BSTR, In), (CurrentPage, I4, In),                 \
        (TotalPages, I4, In))                                                                      \
  EVENT(ConversionJobCheckCancelled, 3, "Asks whether to cancel")
// clang-format on

class IQLServer : public IDispatch {
public:
  // Declares the members in list order, which lays them out in the vtable after IDispatch's seven
  // slots, so CleanPrintQueue lands at 7.
  QL_ISERVER_MEMBERS(QL_DECL_METHOD, QL_DECL_PROP, QL_DECL_PROPGET)
};

// Fixed identifiers of the library and its three types.
inline constexpr GUID LIBID_Quenlith = {
    0x6B1E4C20, 0x3A57, 0x4D8E, {0x9C, 0x41, 0x2F, 0x7A, 0x10, 0xB3, 0x5E, 0x01}};
// Asked of QueryInterface by both the local server and the proxy, and the key under which the
// proxy maker is registered.
inline constexpr IID IID_IQLServer = {
    0x6B1E4C21, 0x3A57, 0x4D8E, {0x9C, 0x41, 0x2F, 0x7A, 0x10, 0xB3, 0x5E, 0x01}};
// Also the only id FindConnectionPoint accepts, and the one a connected sink is queried for.
inline constexpr IID DIID_IQLServerEvents = {
    0x6B1E4C22, 0x3A57, 0x4D8E, {0x9C, 0x41, 0x2F, 0x7A, 0x10, 0xB3, 0x5E, 0x01}};
// Recorded in TypeLib together with the ClassName QLServer.
inline constexpr CLSID CLASS_QLServer = {
    0x6B1E4C23, 0x3A57, 0x4D8E, {0x9C, 0x41, 0x2F, 0x7A, 0x10, 0xB3, 0x5E, 0x01}};

// Joins the library name and the class name with a dot.
inline constexpr const char *QLServerProgID = "Quenlith.QLServer";

// Dispatch identifiers of the events.
inline constexpr DISPID DISPID_EnumPrintedJob = 1;
inline constexpr DISPID DISPID_PrintFileStatus = 2;
inline constexpr DISPID DISPID_ConversionJobCheckCancelled = 3;
inline constexpr DISPID DISPID_ConversionJobComplete = 5;
inline constexpr DISPID DISPID_ConversionJobStatus = 6;
// Its four arguments come in this order: document name, output folder, current page and total
// pages.
inline constexpr DISPID DISPID_ConversionJobProgress = 7;

// The library: name, help string, version, locale, and its types in order.
struct TTypeLibDecl {
  const char *Name;
  const char *Help;
  GUID LibId;
  // TypeLib gives 3.0, the same version both interface declarations carry.
  WORD MajorVersion;
  WORD MinorVersion;
  LCID Lcid;
  // Points at the declarations kept in the type-library source, so the record and IQLServerDecl
  // share one object.
  const TInterfaceDecl *Server;
  // This declaration is dispatch-only, unlike the dual server interface.
  const TInterfaceDecl *Events;
  const char *ClassName;
  const char *ClassHelp;
  GUID ClassId;
};

// These return references to the constexpr declarations of the type-library source, which stay
// valid for the whole program.
const TInterfaceDecl &IQLServerDecl();
const TInterfaceDecl &IQLServerEventsDecl();
const TTypeLibDecl &QuenlithTypeLib();
// Type information of the two interfaces (static objects).
ITypeInfo *IQLServerTypeInfo();
// Each returns a pointer to one static object, so every caller shares the same instance.
ITypeInfo *IQLServerEventsTypeInfo();

// Vtable slots of the property readers that the engine calls.
inline constexpr int SlotCancelled = 65;
// Counting on from Cancelled's reader at 65: its own pair, two methods and three more pairs add
// ten slots, which gives 75.
inline constexpr int SlotPageWidth = 75;
// PageWidth's pair takes slots 75 and 76, so this reader follows at 77, and the next two readers
// step by two in the same way.
inline constexpr int SlotPrefixCharacters = 77;
inline constexpr int SlotPrefixSectionCharacters = 79;
inline constexpr int SlotWordHeadingLevel = 81;
// The list has 13 methods, one lone reader and 32 read-write pairs, which make 78 slots; after
// IDispatch's seven they end at 84 with KernPercentage's setter, and 85 is the count, one past
// that.
inline constexpr int IQLServerSlotCount = 85;
