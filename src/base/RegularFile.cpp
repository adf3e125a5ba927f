/*
 * Opens a path without ever blocking and checks the opened descriptor, not the path, to be sure it
 * is a regular file within the size limit before any byte is read. openRegular does that check for
 * both read and copy. readSome and writeAll retry calls that a signal interrupts. read counts
 * bytes against the limit again because the file can grow after fstat. copy creates its target
 * exclusively and removes it on every refusal or failure after that.
 */
#include "base/RegularFile.h"

#include "base/Descriptor.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RegularFile {

namespace {

// What openRegular hands back; fd and size are set only when outcome is read, otherwise fd stays
// -1.
struct Opened {
    Outcome outcome = Outcome::failed;
    int fd = -1;
    qint64 size = 0;
};

Opened openRegular(const QString &path, qint64 limit, Links links)
{
    // O_NONBLOCK: opening a FIFO for reading otherwise waits for a writer, forever.
    int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    // With refuse, a symbolic link as the last component makes open fail with ELOOP, which is
    // answered as notRegular below.
    if (links == Links::refuse)
        flags |= O_NOFOLLOW;
    const int fd = ::open(QFile::encodeName(path).constData(), flags);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {Outcome::missing};
        // O_NOFOLLOW on a link; ENXIO is a socket or a device without a driver.
        if (errno == ELOOP || errno == ENXIO || errno == ENODEV)
            return {Outcome::notRegular};
        return {Outcome::failed};
    }
    // The type and size come from the open descriptor, so what is tested is exactly what will be
    // read, even if the path is swapped afterwards.
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return {Outcome::failed};
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return {Outcome::notRegular};
    }
    // A sparse file claiming a huge size is refused here without reading; a file of exactly limit
    // bytes passes.
    if (info.st_size > limit) {
        ::close(fd);
        return {Outcome::tooLarge};
    }
    return {Outcome::read, fd, qint64(info.st_size)};
}

// Reads up to count bytes; -1 on error. Short only at the end of the file.
qint64 readSome(int fd, char *buffer, qint64 count)
{
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size_t(count));
        if (got >= 0)
            return got;
        if (errno != EINTR)
            return -1;
    }
}

// Loops because write may accept fewer bytes than asked; each partial write advances data and
// shrinks count until nothing is left.
bool writeAll(int fd, const char *data, qint64 count)
{
    while (count > 0) {
        const ssize_t wrote = ::write(fd, data, size_t(count));
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += wrote;
        count -= wrote;
    }
    return true;
}

} // namespace

Contents read(const QString &path, qint64 limit, Links links)
{
    const Opened opened = openRegular(path, limit, links);
    if (opened.outcome != Outcome::read)
        return {opened.outcome, {}};
    Descriptor file(opened.fd);
    QByteArray bytes;
    // The fstat size is only a reservation hint; a file that shrinks meanwhile just ends early at
    // the zero-byte read.
    bytes.reserve(qsizetype(opened.size));
    char buffer[65536];
    for (;;) {
        const qint64 got = readSome(file.get(), buffer, sizeof buffer);
        if (got < 0)
            return {Outcome::failed, {}};
        if (got == 0)
            break;
        // The file may have grown since fstat.
        if (bytes.size() + got > limit)
            return {Outcome::tooLarge, {}};
        bytes.append(buffer, qsizetype(got));
    }
    return {Outcome::read, bytes};
}

Outcome copy(const QString &from, const QString &to, qint64 limit)
{
    const Opened opened = openRegular(from, limit, Links::follow);
    if (opened.outcome != Outcome::read)
        return opened.outcome;
    Descriptor source(opened.fd);
    const QByteArray target = QFile::encodeName(to);
    // O_EXCL with O_NOFOLLOW makes an existing file or link at to fail the open, answered as
    // failed; nothing is unlinked then because fail does not exist yet.
    const int created = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (created < 0)
        return Outcome::failed;
    Descriptor copy(created);
    // Every refusal after the target exists goes through here: close first, then remove the
    // partial target, then answer the given outcome.
    const auto fail = [&](Outcome outcome) {
        copy.close();
        ::unlink(target.constData());
        return outcome;
    };
    qint64 total = 0;
    char buffer[65536];
    for (;;) {
        const qint64 got = readSome(source.get(), buffer, sizeof buffer);
        if (got < 0)
            return fail(Outcome::failed);
        if (got == 0)
            break;
        total += got;
        // Counts bytes actually read, e.g. with limit 100 and chunks of 64 and 40, total reaches
        // 104 and the second chunk is never written.
        if (total > limit)
            return fail(Outcome::tooLarge);
        if (!writeAll(copy.get(), buffer, got))
            return fail(Outcome::failed);
    }
    // A close that reports an error counts as a failure too, so the target is removed as on any
    // other failure.
    if (copy.close() != 0) {
        ::unlink(target.constData());
        return Outcome::failed;
    }
    return Outcome::read;
}

} // namespace RegularFile
