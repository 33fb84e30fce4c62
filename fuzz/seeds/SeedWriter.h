#pragma once
// Seeds for the fuzz targets, made at run time with the platform's own GDI
// recording, spooler, registry and picture classes (and PDF files with the
// tests' PDF writer): one folder per target (named as the target without its
// "fuzz_" prefix) under a root folder.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace seeds {

using Bytes = std::vector<std::uint8_t>;

void WriteSeed(const std::filesystem::path &folder, const std::string &name, const Bytes &bytes);
Bytes ReadBytes(const std::filesystem::path &file);

// emf/ and render/: pages of ordinary drawing and pages far larger than any
// surface (gradients, stretched bitmaps, clip paths, text lines, frames).
void WriteMetafileSeeds(const std::filesystem::path &root);
// spoolfile/ and jobfile/: documents printed in the three spool layouts and
// the jobs made of them. Needs a machine folder (QL_MACHINE).
void WriteSpoolSeeds(const std::filesystem::path &root);
// dib/, gif/ and ico/.
void WritePictureSeeds(const std::filesystem::path &root);
// fontsmap/ and registry/.
void WriteTextSeeds(const std::filesystem::path &root);
// pdf/: pages of text, paths, clips and masked pictures, and turned pages.
void WritePdfSeeds(const std::filesystem::path &root);

} // namespace seeds
