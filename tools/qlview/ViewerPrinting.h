#pragma once
// What the viewer shows and prints: enhanced metafiles, one page each, and
// plain text laid out in a fixed font on pages.
#include "tools/qlview/ViewerFiles.h"

#include <string>
#include <vector>

// Text as printed lines on pages: lines end at CR LF, LF or CR; a form feed
// starts a new page; tabs stop every 8 columns; a line longer than columns
// goes on over the next lines. Always at least one page.
using TTextPage = std::vector<std::string>;
std::vector<TTextPage> LayOutTextPages(const std::string &text, int columns, int linesPerPage);

// Prints the file to the printer as one job named after the file; an
// error text, or empty on success.
std::string PrintViewedFile(const std::string &printer, const std::string &fileName);
