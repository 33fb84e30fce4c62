#pragma once
// LibreOffice as the server of the Office applications.
#include "platform/office/OfficeObject.h"
#include "platform/shell/ShellApi.h"

#include <string>

namespace ql::office {

// Starts a new LibreOffice instance (its own profile in the machine folder)
// through the server command and returns the application's object model
// for the ProgID. Raises EOleSysError CO_E_SERVER_EXEC_FAILURE when it
// cannot be started.
Office::Ref<Office::OfficeObject> StartLibreOfficeApplication(const std::string &progId,
                                                              const std::string &server);

} // namespace ql::office

namespace ql::office {

// Prints a document LibreOffice opens (host path) to a printer of the
// machine as one job named after the file, each page on its own paper.
// Raises EOleSysError when LibreOffice is missing or cannot print it.
void PrintDocument(const std::string &hostFile, const std::string &printer);

} // namespace ql::office
