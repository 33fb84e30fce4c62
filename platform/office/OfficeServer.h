#pragma once
// The class library's Office server components: each connects to one
// application instance and hands out its object model.
#include "platform/office/ExcelObjects.h"
#include "platform/office/PowerPointObjects.h"
#include "platform/office/WordObjects.h"

#include <string>

enum TConnectKind {
  ckRunningOrNew,
  ckNewInstance,
  ckRunningInstance,
  ckRemote,
  ckAttachToInterface
};

class TOleServer {
public:
  TOleServer(const TOleServer &) = delete;
  TOleServer &operator=(const TOleServer &) = delete;
  virtual ~TOleServer() = default;

  TConnectKind ConnectKind = ckRunningOrNew;
  // Starts (or, without ckNewInstance, may reuse) the application; raises
  // EOleSysError when it cannot be reached. Connecting again is a no-op.
  void Connect();
  // Releases the application; it keeps running unless it was told to quit.
  void Disconnect();
  bool Connected() const { return bool(server_); }

protected:
  explicit TOleServer(std::string progId) : progId_(std::move(progId)) {}
  // The connected application, or EOleSysError when there is none.
  Office::OfficeObject &Server() const;

private:
  std::string progId_;
  Office::Ref<Office::OfficeObject> server_;
};

template <typename Model> class TOfficeApplication : public TOleServer {
public:
  Model *operator->() const {
    auto *model = dynamic_cast<Model *>(&Server());
    if (!model)
      Unsupported();
    return model;
  }

protected:
  using TOleServer::TOleServer;

private:
  [[noreturn]] static void Unsupported();
};

class TWordApplication : public TOfficeApplication<Word::Application> {
public:
  TWordApplication();
};
class TExcelApplication : public TOfficeApplication<Excel::Application> {
public:
  TExcelApplication();
};
class TPowerPointApplication : public TOfficeApplication<PowerPoint::Application> {
public:
  TPowerPointApplication();
};
