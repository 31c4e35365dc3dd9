#include "XmlRpc/XmlRpcSource.h"

#include "XmlRpc/XmlRpcSocket.h"

XmlRpcSource::~XmlRpcSource() = default;

void XmlRpcSource::close() {
    // Closes only a valid descriptor and then marks it -1, so repeated calls do nothing.
    if (fd_ >= 0) {
        XmlRpcSocket::close(fd_);
        fd_ = -1;
    }
}
