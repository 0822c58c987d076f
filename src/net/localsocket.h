#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <sys/types.h>

#include <unistd.h>

// The Unix-socket calls of the single-instance listener: stream sockets on a path in a
// private folder, checked against the user who must own them. Every descriptor made here is
// non-blocking and closed on exec.
namespace LocalSocket {

// Closes the descriptor when the scope ends, however it ends.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    ~Descriptor() { reset(-1); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// A socket file (not a link to one) owned by user.
bool isSocketFileOf(const QString &path, uid_t user);

// A connection to the socket at path, tried again while the listener's queue is full until
// the deadline; -1 when there is none.
int connectTo(const QString &path, const QDeadlineTimer &deadline);

// Whether the process at the other end of a connection runs as user: the kernel's word.
bool peerIs(int fd, uid_t user);

// Sends all of data before the deadline.
bool sendBefore(int fd, const QByteArray &data, const QDeadlineTimer &deadline);

// Whether some process listens on the socket at path; a listener too busy to take a
// connection now counts.
bool someoneListensOn(const QString &path);

// A socket listening at path, its file the user's alone, and that file's identity so that
// only it is removed later. A socket file that nobody listens on (a crashed process's) is
// replaced; one that somebody listens on is left alone (false).
struct Listener
{
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
};
bool listenAt(const QString &path, int backlog, Listener &listener);

// Removes the socket file at path if it is still the one listenAt() made.
void removeIfSame(const QString &path, const Listener &listener);

// The next waiting connection, or -1 with errno set.
int acceptNext(int listenerFd);

// One read of at most size bytes, as recv() returns it (errno set on -1).
ssize_t receive(int fd, char *data, size_t size);

} // namespace LocalSocket
