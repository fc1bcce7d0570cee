#pragma once

#include <poll.h>
#include <sys/types.h>

#include <cerrno>
#include <string>

namespace lyracam {

// Everything the video back end asks of the operating system: the device calls and the two folders
// where devices show up. Each call behaves as the system call of the same name, -1 (or MAP_FAILED)
// with errno set on failure, so the real one is a thin pass-through and tests can put a scripted
// device behind it.
class V4l2System
{
public:
    virtual ~V4l2System() = default;

    virtual int open(const std::string &path, int flags) = 0;
    virtual int close(int fd) = 0;
    virtual int ioctl(int fd, unsigned long request, void *arg) = 0;
    // A shared read-write mapping of a device buffer.
    virtual void *mmap(size_t length, int fd, off_t offset) = 0;
    virtual int munmap(void *address, size_t length) = 0;
    virtual int poll(pollfd *fds, nfds_t count, int timeout) = 0;

    // Where sysfs is mounted ("/sys") and where device nodes live ("/dev").
    virtual std::string sysfsRoot() const = 0;
    virtual std::string deviceRoot() const = 0;

    // The machine's own.
    static V4l2System &real();
};

// Calls `call` again for as long as a signal interrupts it (a negative result with errno EINTR)
// and returns its last result. Not for close(): Linux releases the descriptor even when close()
// reports EINTR, and a second call could close one another thread has just been given.
template <typename Call> auto retryInterrupted(Call call)
{
    decltype(call()) result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

} // namespace lyracam
