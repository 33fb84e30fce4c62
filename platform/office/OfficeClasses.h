#pragma once
// How an Office application is found: its ProgID under HKEY_CLASSES_ROOT
// names a CLSID, served either by a class object of this process or by the
// local server the CLSID's LocalServer32 names (LibreOffice).
#include "platform/office/OfficeObject.h"

#include <functional>
#include <string>

namespace ql::office {

inline constexpr const char *WordProgId = "Word.Application";
inline constexpr const char *ExcelProgId = "Excel.Application";
inline constexpr const char *PowerPointProgId = "PowerPoint.Application";

// Makes a new application object for a ProgID.
using TApplicationFactory = std::function<Office::Ref<Office::OfficeObject>(const std::string &)>;

// The process's class objects, by CLSID text ("{...}"): a registered one
// serves every creation of that class until it is revoked.
void RegisterClassObject(const std::string &clsid, TApplicationFactory factory);
void RevokeClassObject(const std::string &clsid);

// Writes ProgID\CLSID and CLSID\{...}\LocalServer32 (the server's command).
bool RegisterApplicationClass(const std::string &progId, const std::string &clsid,
                              const std::string &server);
// The CLSID a ProgID names; empty when the class is not registered.
std::string ClassIdOf(const std::string &progId);
// The CLSID Windows gives the application of a ProgID.
std::string StandardClassIdOf(const std::string &progId);

// Once per machine: registers the three applications with LibreOffice as
// their server when LibreOffice is installed.
void RegisterInstalledApplications();

// A new instance of the application a ProgID names. Raises EOleSysError:
// REGDB_E_CLASSNOTREG when the class is not registered, CO_E_SERVER_EXEC_FAILURE
// when its server cannot be started.
Office::Ref<Office::OfficeObject> CreateApplication(const std::string &progId);

} // namespace ql::office
