#pragma once
// A file descriptor that is closed when its owner goes, unless handed on.
#include <unistd.h>

#include <utility>

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    Descriptor(Descriptor &&other) noexcept : m_fd(other.release()) {}
    Descriptor &operator=(Descriptor &&other) noexcept
    {
        reset(other.release());
        return *this;
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor() { reset(); }

    int get() const { return m_fd; }
    // Hands the descriptor on; this object no longer closes it.
    int release() { return std::exchange(m_fd, -1); }
    // Closes what it holds and takes fd instead.
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Closes now with close(2)'s answer: a delayed write error shows only there, so a caller that
    // wrote checks it.
    int close() { return ::close(release()); }

private:
    int m_fd;
};
