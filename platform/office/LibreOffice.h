#pragma once
// LibreOffice as the server of the Office applications.
#include "platform/office/OfficeObject.h"

#include <string>

namespace ql::office {

// The LibreOffice program (soffice) on this host; empty when not installed.
std::string FindLibreOffice();

// Starts a new LibreOffice instance (its own profile in the machine folder)
// through the server command and returns the application's object model
// for the ProgID. Raises EOleSysError CO_E_SERVER_EXEC_FAILURE when it
// cannot be started.
Office::Ref<Office::OfficeObject> StartLibreOfficeApplication(const std::string &progId,
                                                              const std::string &server);

} // namespace ql::office
