#pragma once
// Reading files other programs write (a browser's profile, the desktop's lists): only plain files
// of a bounded size. Opening never waits, so a FIFO or a device planted at the path is refused
// instead of blocking the thread that reads it, and a file larger than the caller's limit is
// refused before any of it is read (a sparse file may claim gigabytes).
#include <QByteArray>
#include <QString>

namespace RegularFile {

enum class Outcome {
    read,       // bytes holds the whole file
    missing,    // nothing at the path
    notRegular, // a FIFO, device, socket or folder, or a link where links are refused
    tooLarge,   // more than the limit, checked before reading and again while reading
    failed,     // any other error (permissions, I/O)
};

enum class Links { follow, refuse };

struct Contents {
    Outcome outcome = Outcome::failed;
    QByteArray bytes; // empty unless outcome is read
    explicit operator bool() const { return outcome == Outcome::read; }
};

// The whole file at path when it is a regular file of at most limit bytes.
Contents read(const QString &path, qint64 limit, Links links = Links::follow);

// Copies the regular file at from, of at most limit bytes, to a new file at to (mode 0600; an
// existing file or link there is never replaced). Anything refused or failed removes the part
// already written and answers something other than read.
Outcome copy(const QString &from, const QString &to, qint64 limit);

} // namespace RegularFile
