#pragma once
// Base of every remotely callable method. Made with a server, a method registers itself under its
// name and leaves the table again when destroyed. The maker owns the method object; a server that
// is destroyed first only forgets its methods.

#include <memory>
#include <string>

class XmlRpcLaterAnswer;
class XmlRpcServer;
class XmlRpcValue;

class XmlRpcServerMethod {
public:
    explicit XmlRpcServerMethod(const std::string& name, XmlRpcServer* server = nullptr);
    virtual ~XmlRpcServerMethod();
    XmlRpcServerMethod(const XmlRpcServerMethod&) = delete;
    XmlRpcServerMethod& operator=(const XmlRpcServerMethod&) = delete;

    // params: an array with one element per parameter received, or an invalid value when the
    // call had no parameters. A method may raise XmlRpcError (or any std::exception): the caller
    // then gets a fault carrying its text.
    virtual void execute(XmlRpcValue& params, XmlRpcValue& result) = 0;

    // A method whose work waits on something slow (another process) answers later, so that the
    // server's one thread serves its other callers meanwhile: such a method says so here, and
    // the server calls executeLater in place of execute. executeLater hands `answer` on (to a
    // thread of its own) or gives it at once; the caller gets it once it is given. A method
    // that raises answers the fault at once.
    virtual bool answersLater() const { return false; }
    virtual void executeLater(XmlRpcValue& params,
                              const std::shared_ptr<XmlRpcLaterAnswer>& answer);

    const std::string& name() const { return name_; }
    XmlRpcServer* server() const { return server_; }
    // Called by a server that is going away.
    void detach() { server_ = nullptr; }

private:
    std::string name_;
    XmlRpcServer* server_;
};
