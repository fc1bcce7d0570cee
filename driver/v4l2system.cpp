/*
 * Supplies the machine's own V4l2System, where each call passes straight to the system call of the
 * same name. real() returns one function-local static instance, built on first use and shared by
 * every caller.
 */
#include "v4l2system.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace lyracam {

namespace {

class RealV4l2System : public V4l2System
{
public:
    int open(const std::string &path, int flags) override { return ::open(path.c_str(), flags); }
    int close(int fd) override { return ::close(fd); }
    int ioctl(int fd, unsigned long request, void *arg) override
    {
        return ::ioctl(fd, request, arg);
    }
    void *mmap(size_t length, int fd, off_t offset) override
    {
        // The kernel chooses the address, and MAP_SHARED makes writes go to the device's buffer
        // rather than to a private copy.
        return ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
    }
    int munmap(void *address, size_t length) override { return ::munmap(address, length); }
    int poll(pollfd *fds, nfds_t count, int timeout) override
    {
        return ::poll(fds, count, timeout);
    }
    std::string sysfsRoot() const override { return "/sys"; }
    std::string deviceRoot() const override { return "/dev"; }
};

} // namespace

V4l2System &V4l2System::real()
{
    static RealV4l2System system;
    return system;
}

} // namespace lyracam
