#pragma once
// The conversion properties as qlconvert offers them on its command line:
// every property of the automation object's declaration but the ones the
// host sets itself, with its type, its default and its help text, and the
// useful ranges of the numeric ones.
#include "common/QLServerLocal.h"

#include <cstdio>
#include <string>
#include <vector>

struct ConversionProperty {
  const char *name;
  const char *type; // "integer" or "text"
  const char *help;
};

// The properties that may be set, in the declaration's order.
const std::vector<ConversionProperty> &ConversionProperties();

// Writes one line per property: name, type, default (read from a fresh
// object) and help text.
void ListConversionProperties(TLocalQLServer &server, std::FILE *out);

// Sets a property by name through the object's dispatch interface, as a
// late-bound client does. Empty on success, else the reason.
std::string SetConversionProperty(TLocalQLServer &server, const std::string &name,
                                  const std::string &value);
