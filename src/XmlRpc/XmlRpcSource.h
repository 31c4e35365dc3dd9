#pragma once
// Base of everything the dispatcher watches: a socket, the events to watch next, and how the
// dispatcher may treat it when it stops watching.

class XmlRpcSource {
public:
    explicit XmlRpcSource(int fd = -1) : fd_(fd) {}
    virtual ~XmlRpcSource();
    XmlRpcSource(const XmlRpcSource&) = delete;
    XmlRpcSource& operator=(const XmlRpcSource&) = delete;

    int getfd() const { return fd_; }
    void setfd(int fd) { fd_ = fd; }

    // With keep-open set the dispatcher leaves the source open when it stops watching it.
    bool getKeepOpen() const { return keepOpen_; }
    void setKeepOpen(bool b = true) { keepOpen_ = b; }

    // When the dispatcher's clock passes the deadline (seconds, XmlRpcDispatch::now) the
    // dispatcher stops watching the source and closes it. Negative: no deadline.
    double getDeadline() const { return deadline_; }
    void setDeadline(double when) { deadline_ = when; }

    // Closes the socket.
    virtual void close();
    // Handles the event (XmlRpcDispatch event bits); answers the events to watch next, 0 to stop
    // watching.
    virtual unsigned handleEvent(unsigned eventType) = 0;

private:
    int fd_;
    bool keepOpen_ = false;
    double deadline_ = -1.0;
};
