#pragma once
// Objects in other processes: activation through the class registration in
// HKEY_CLASSES_ROOT, class objects offered by a local server, and the
// server process's count of the objects and locks it serves.
//
// Each running server listens on a Unix-domain socket in a folder of the
// machine folder that only the user may enter, and accepts only peers of
// its own user. Calls are served on the thread that opened the connection,
// from inside its message pump; a thread waiting for the reply of an
// outgoing call serves incoming calls meanwhile, so calls nest.
#include "platform/com/ComInterfaces.h"

#include <string>

#define CLSCTX_INPROC_SERVER 0x1u
#define CLSCTX_LOCAL_SERVER 0x4u
#define CLSCTX_ALL 0x17u
#define REGCLS_SINGLEUSE 0u
#define REGCLS_MULTIPLEUSE 1u
#define COINIT_APARTMENTTHREADED 0x2u

#define CO_E_SERVER_EXEC_FAILURE ((HRESULT)0x80080005L)
#define CO_E_SERVER_STOPPING ((HRESULT)0x80080008L)
#define CO_E_OBJNOTCONNECTED ((HRESULT)0x800401FDL)
#define RPC_E_DISCONNECTED ((HRESULT)0x80010108L)
#define RPC_E_INVALID_DATAPACKET ((HRESULT)0x80010107L)
#define RPC_E_CALL_REJECTED ((HRESULT)0x80010001L)
#define RPC_E_WRONG_THREAD ((HRESULT)0x8001010EL)
#define RPC_E_TIMEOUT ((HRESULT)0x8001011FL)

HRESULT CoInitializeEx(void *reserved, DWORD coInit);
void CoUninitialize();

// HKCR\<progId>\CLSID. REGDB_E_CLASSNOTREG... CO_E_CLASSSTRING when absent.
HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID *clsid);

// A new object of the class in its local server (CLSCTX_LOCAL_SERVER): the
// running server is reached through its socket; when none runs, the server
// program of LocalServer32 is started with "-Embedding" under a lock, and
// waited for at most ql::ServerStartTimeout milliseconds. A server that
// does not answer the creation within ql::ServerAnswerTimeout gives
// RPC_E_TIMEOUT.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown *outer, DWORD context, REFIID iid, void **object);

// Offers a class object to other processes from the calling thread.
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown *factory, DWORD context, DWORD flags,
                              DWORD *cookie);
HRESULT CoRevokeClassObject(DWORD cookie);

// The server process's count of objects and locks. When it falls to 0 the
// class objects stop taking creations (CO_E_SERVER_STOPPING) and the
// socket goes; the caller then ends the process.
ULONG CoAddRefServerProcess();
ULONG CoReleaseServerProcess();

namespace ql {
inline constexpr DWORD ServerStartTimeout = 10000;
// How long a running server may take to answer an object creation
// (milliseconds): it may be busy with another client's long call.
inline constexpr int ServerAnswerTimeout = 60000;
// Host path of the socket of a class's running server.
std::string ServerEndpoint(REFCLSID clsid);
// The default value (a string) of a key of HKEY_CLASSES_ROOT; empty when
// the key or the value is missing.
std::string ClassesRootValue(const std::string &subKey);
} // namespace ql
