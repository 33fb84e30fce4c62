/*
 * Unpacks the options record into the engine's copy field by field. PageWidth and the two prefix
 * texts are left for the server reads that follow.
 */
#include "engine/conversion/ConvertOptions.h"

void CopyConversionOptions(const TConversionOptions &o, TConvertOptions &c) {
  c.PrintedJobName = ShortTextToString(o.PrintedJobName);
  c.DocumentName = ShortTextToString(o.DocumentName);
  // Any nonzero flag counts as set, so -1 and 1 both give true.
  c.AddFrames = o.AddFrames != 0;
  c.CropPages = o.CropPages != 0;
  c.AddNavBarTop = o.AddNavBarTop != 0;
  c.AddHomeLink = o.AddHomeLink != 0;
  c.AddLogo = o.AddLogo != 0;
  c.AddPageNumbers = o.AddPageNumbers != 0;
  c.AddBorder = o.AddBorder != 0;
  c.AddNavBarBottom = o.AddNavBarBottom != 0;
  c.NewWebPageEvery = o.NewWebPageEvery;
  c.HomeURL = ShortTextToString(o.HomeURL);
  c.OutputFolder = ShortTextToString(o.OutputFolder);
  c.HtmlExtension = ShortTextToString(o.HtmlExtension);
  c.HtmlFilename = ShortTextToString(o.HtmlFilename);
  c.PageCount = o.PageCount;
  c.JoinText = o.JoinText != 0;
  c.TurnTextToImages2 = o.TurnTextToImages2 != 0;
  c.KernPercentage = o.KernPercentage;
  c.UseNetscapePalette = o.UseNetscapePalette != 0;
  c.JPEGQuality = o.JPEGQuality;
  c.ImageType = o.ImageType;
  c.TurnTextToImages = o.TurnTextToImages != 0;
  c.SingleBackgroundImage = o.SingleBackgroundImage != 0;
  c.FlatFolderStructure = o.FlatFolderStructure != 0;
  c.BuildTableOfContents = o.BuildTableOfContents;
  // The four handler numbers are copied as they are; the conversion looks each one up when it
  // fires it.
  c.OnConversionComplete = o.OnConversionComplete;
  c.OnConversionStatus = o.OnConversionStatus;
  c.OnConversionProgress = o.OnConversionProgress;
  c.OnCheckCancelled = o.OnCheckCancelled;
}
