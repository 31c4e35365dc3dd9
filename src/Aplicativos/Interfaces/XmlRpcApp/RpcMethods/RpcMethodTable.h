#pragma once
// Makes the console's XML-RPC methods, in their table order, each registered with the server.

#include <memory>
#include <vector>

class XmlRpcServer;
class XmlRpcServerMethod;

class RpcMethodTable {
public:
    static void Create(XmlRpcServer* server,
                       std::vector<std::unique_ptr<XmlRpcServerMethod>>& methods);
};
