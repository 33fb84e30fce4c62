/*
 * Gives each Office server component one application instance. Connect creates it once for the
 * component's ProgID through CreateApplication. Server hands it out while connected, and
 * operator-> casts it to the model type. The Word, Excel and PowerPoint components differ only in
 * the ProgID they pass.
 */
#include "platform/office/OfficeServer.h"

#include "platform/base/WinError.h"
#include "platform/office/OfficeClasses.h"
#include "platform/vcl/SysUtils.h"

void TOleServer::Connect() {
  if (server_)
    return;
  server_ = ql::office::CreateApplication(progId_);
}

void TOleServer::Disconnect() {
  server_.reset();
}

Office::OfficeObject &TOleServer::Server() const {
  if (!server_)
    throw EOleSysError("The server is not connected", E_FAIL);
  return *server_;
}

template <typename Model> void TOfficeApplication<Model>::Unsupported() {
  throw EOleSysError("No such interface supported", E_NOINTERFACE);
}

// Explicit instantiations for the three models, because Unsupported is defined only in this file.
template class TOfficeApplication<Word::Application>;
template class TOfficeApplication<Excel::Application>;
template class TOfficeApplication<PowerPoint::Application>;

TWordApplication::TWordApplication() : TOfficeApplication(ql::office::WordProgId) {}
TExcelApplication::TExcelApplication() : TOfficeApplication(ql::office::ExcelProgId) {}
TPowerPointApplication::TPowerPointApplication()
    : TOfficeApplication(ql::office::PowerPointProgId) {}
