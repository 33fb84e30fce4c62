#pragma once
// The automation-server support of the program: its start mode from the
// command line, the registration of the class and its type library, the
// class factory offered to other processes, and the message loop.
#include <string>
#include <vector>

enum class TStartMode { Automation, Register, Unregister, StandAlone };

// A switch is a parameter starting with '-' or '/', its name compared
// without regard to case; AUTOMATION or EMBEDDING first, then REGSERVER,
// then UNREGSERVER.
TStartMode ParseStartMode(const std::vector<std::string> &parameters);
// The first parameter that is none of the four switches; empty when every
// one is.
std::string UnknownParameter(const std::vector<std::string> &parameters);

// Writes the class, program identifier, interfaces and type library keys
// of HKEY_CLASSES_ROOT for the program at programPath (host path), and the
// type library file beside it. False with the reason on failure.
bool RegisterServer(const std::string &programPath, std::string &error);
bool UnregisterServer(std::string &error);
// Host path of the type library file of the program at programPath.
std::string TypeLibraryPath(const std::string &programPath);

// Offers the class to other processes and runs the message loop until
// WM_QUIT, which the last release posts in the automation mode (as does a
// minute without any object, when the client that started it went away).
// The exit code: 0, or 1 when the class cannot be offered.
int RunServer(TStartMode mode);
