#pragma once

#include <QByteArray>

#include <functional>

namespace Net {

// How a send ended: all of it sent, a send that failed (error holds its errno), or a wait
// for room that gave up (error 0).
struct SendResult
{
    bool sent = false;
    int error = 0;
};

// Sends all of data on a non-blocking socket, without SIGPIPE. When the kernel's send
// buffer is full, waitWritable is called to wait until it takes more; false from it ends
// the send. The one send loop of the TCP client and of the single-instance socket: they
// differ only in how they wait.
SendResult sendAll(int fd, const QByteArray &data, const std::function<bool()> &waitWritable);

} // namespace Net
