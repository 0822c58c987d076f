/*
 * Resumes send() at the first unsent byte after a partial write, an interrupt or a wait; empty
 * data succeeds without a call.
 */
#include "net/socketsend.h"

#include <sys/socket.h>

#include <cerrno>

namespace Net {

SendResult sendAll(int fd, const QByteArray &data, const std::function<bool()> &waitWritable)
{
    qsizetype sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        // A return of 0 sets no errno, so it is handled as a full buffer.
        const int error = n < 0 ? errno : EAGAIN;
        if (error == EINTR)
            continue;
        if (error != EAGAIN && error != EWOULDBLOCK)
            return {false, error};
        if (!waitWritable())
            return {false, 0};
    }
    return {true, 0};
}

} // namespace Net
