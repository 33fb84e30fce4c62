#pragma once
// The vtable proxy of IQLServer for clients in other processes: asked of a
// server object for IID_IQLServer, it answers every member through the
// object's late binding, from the one member table.
// Registers the proxy maker; call once before asking for IID_IQLServer.
void RegisterQLServerProxy();
