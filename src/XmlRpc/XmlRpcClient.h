#pragma once
// One outgoing XML-RPC call at a time over HTTP/1.1, waiting a bounded time for its answer. The
// client owns its dispatcher, so a call runs on the caller's thread and touches no other socket.
// A client belongs to one thread; each thread that calls out makes its own.
//
//   request   POST <uri> HTTP/1.1\r\nUser-Agent: <banner>\r\nHost: <host>:<port>\r\n
//             Content-Type: text/xml\r\nContent-length: <n>\r\n\r\n
//             <?xml version="1.0"?>\r\n<methodCall><methodName>NAME</methodName>\r\n
//             <params><param>VALUE</param>...</params></methodCall>\r\n
//
// The connection is kept between calls. A kept connection that the server has closed is found
// at the first read (or write) of the next call, which then reconnects and sends the request once
// more. An answer that announces "Connection: close" (or an HTTP/1.0 answer without keep-alive)
// closes the connection after it has been read. Answers are bounded like requests: header at
// most 8 KiB, body at most 1 MiB.

#include <cstddef>
#include <string>

#include "XmlRpc/XmlRpcDispatch.h"
#include "XmlRpc/XmlRpcSource.h"

class XmlRpcValue;

class XmlRpcClient : public XmlRpcSource {
public:
    enum ClientConnectionState {
        NO_CONNECTION = 0,
        CONNECTING = 1,  // not used: a connection in progress is already in WRITE_REQUEST
        WRITE_REQUEST = 2,
        READ_HEADER = 3,
        READ_RESPONSE = 4,
        IDLE = 5,
    };

    static constexpr const char* kDefaultUri = "/RPC2";

    XmlRpcClient(const char* host, int port, const char* uri = nullptr);
    // Closes the connection.
    ~XmlRpcClient() override;

    // Calls method with params (invalid: no parameters; an array: one parameter per element;
    // anything else: that one parameter) and waits up to timeout seconds (negative: no limit).
    // True when an answer was read into result; a fault answer is true too, with the fault struct
    // as result and isFault() set. False on every failure, with result invalid.
    bool execute(const char* method, const XmlRpcValue& params, XmlRpcValue& result,
                 double timeout = -1.0);
    bool isFault() const { return isFault_; }

    // Ends the connection.
    void close() override;
    unsigned handleEvent(unsigned eventType) override;

    ClientConnectionState state() const { return state_; }

protected:
    virtual bool doConnect();
    virtual bool setupConnection();
    virtual bool generateRequest(const char* method, const XmlRpcValue& params);
    virtual std::string generateHeader(std::size_t bodyLength) const;
    virtual bool writeRequest();
    virtual bool readHeader();
    virtual bool readResponse();
    virtual bool parseResponse(XmlRpcValue& result);

private:
    // The reconnect-and-resend rule: once per call, for a kept connection that failed before any
    // answer byte arrived.
    bool mayResend() const;
    bool resend();

    ClientConnectionState state_ = NO_CONNECTION;
    std::string host_;
    std::string uri_;
    int port_;
    std::string request_;
    std::string header_;
    std::string response_;
    int sendAttempts_ = 0;
    std::size_t bytesWritten_ = 0;
    bool executing_ = false;
    bool eof_ = false;
    bool serverCloses_ = false;
    bool isFault_ = false;
    std::size_t contentLength_ = 0;
    XmlRpcDispatch disp_;
};
