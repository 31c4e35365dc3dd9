#pragma once
// One accepted HTTP connection of a server: reads a request, runs the method, writes the answer,
// and goes back to reading while the connection is kept alive.
//
//   request   POST <any path> HTTP/1.x\r\n           (the path is not examined)
//             Host: 127.0.0.1:<port> | localhost:<port>   (optional; anything else is refused)
//             Content-length: <1 .. 1 MiB>\r\n         (required)
//             Connection: close | keep-alive           (optional)
//             \r\n  then the methodCall body
//   answer    HTTP/1.1 200 OK, Server, Content-Type: text/xml, Content-length, then
//             <?xml version="1.0"?>\r\n<methodResponse><params><param>\r\n\t VALUE \r\n</param>
//             </params></methodResponse>\r\n   or the same with <fault>\r\n\t STRUCT \r\n</fault>
//
// Keep-alive: HTTP/1.1 keeps the connection unless "Connection: close"; HTTP/1.0 closes it unless
// "Connection: keep-alive". Refused outright, with an HTTP error status and a close: a request
// that carries an Origin header (a browser's page) or a foreign Host (a name that is not this
// machine's loopback) 403; another method than POST 405 (with "Allow: POST"); no Content-length
// (a chunked body among them) 411; a Content-length that is not plain decimal digits, is 0, is
// given twice, or comes with a Transfer-Encoding 400; a header longer than 8 KiB 431; a body
// longer than 1 MiB 413.

#include <cstddef>
#include <memory>
#include <string>

#include "Util/PendingConnections.h"
#include "XmlRpc/XmlRpcSource.h"

class XmlRpcLaterAnswer;
class XmlRpcServer;
class XmlRpcValue;

class XmlRpcServerConnection : public XmlRpcSource {
public:
    // DRAIN: a refusal has been sent; what the peer still sends is read and dropped for a short
    // while, so that closing does not reset the connection before the peer reads the refusal.
    // WAIT_ANSWER: a method that answers later works; the dispatcher watches its answer's
    // wake-up in place of the socket until the answer is there.
    enum ServerConnectionState {
        READ_HEADER = 0,
        READ_REQUEST = 1,
        WRITE_RESPONSE = 2,
        DRAIN = 3,
        WAIT_ANSWER = 4
    };

    // Fault codes sent by the transport itself.
    static constexpr int kFaultMethodNotFound = -1;
    static constexpr int kFaultInvalidParams = -32602;
    static constexpr int kFaultMethodFailed = -32500;

    // Bounds of the drain after a refusal.
    static constexpr double kDrainSeconds = 2.0;
    static constexpr std::size_t kMaxDrainBytes = 2 * 1024 * 1024;

    XmlRpcServerConnection(int fd, XmlRpcServer* server);
    ~XmlRpcServerConnection() override;

    unsigned handleEvent(unsigned eventType) override;
    // Closes the socket and hands the connection back to its server, which destroys it.
    void close() override;

    ServerConnectionState state() const { return state_; }
    // The caller's address.
    const std::string& peer() const { return peer_; }
    // The connection's place among its server's, and whether its address was known then; given
    // back when the connection is destroyed.
    void holdPlace(PendingConnections::Place place, bool known);

protected:
    virtual void executeRequest();

private:
    bool readHeader();
    bool readRequest();
    bool writeResponse();
    bool drain();
    // WAIT_ANSWER: false while the answer is not there; else the response is made and the
    // socket watched again.
    bool takeAnswer();
    // The socket back in place of the answer's wake-up.
    void restoreSocket();
    // Checks the header lines; false when the request is refused (the refusal is then queued).
    bool checkHeader(const std::string& header);
    // `extraHeader`: header lines of the refusal's own, each ended by "\r\n".
    void refuse(int status, const char* reason, const char* extraHeader = "");
    void generateResponse(const std::string& resultXml);
    void generateFaultResponse(const std::string& text, int code);
    void generateHeader(std::size_t bodyLength);

    XmlRpcServer* server_;
    std::string peer_;
    ServerConnectionState state_ = READ_HEADER;
    std::string header_;
    std::size_t contentLength_ = 0;
    std::string request_;
    std::string response_;
    std::size_t bytesWritten_ = 0;
    bool keepAlive_ = true;
    bool refused_ = false;
    std::size_t drained_ = 0;
    std::shared_ptr<XmlRpcLaterAnswer> later_;
    int socket_ = -1;  // while WAIT_ANSWER
    bool known_ = false;
    // Busy while its whole request is answered; answered once refused.
    PendingConnections::Place place_;
};
