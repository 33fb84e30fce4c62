#pragma once
// The files the viewer shows: metafiles (".emf") and plain text (".txt",
// ".text", ".log", ".ini", ".csv").
#include <string>

bool ViewerCanShow(const std::string &fileName);
