#pragma once
// The heading of a page for the table of contents: the first line that
// looks like a title, or the lines that begin with the caller's prefixes.
#include <cstdint>
#include <string>

struct TEnumData;

// Empty when no heading was found. The text is ready for HTML (document
// characters written as character references).
std::string FindHeading(int32_t page, TEnumData &context);
// Deletes the first n characters of the line whose head run is i.
void StripLinePrefix(int32_t i, int32_t n, TEnumData &context);
