// corvane-pdf-pages: opens one PDF and draws its pages on request, in a process of its own. PDFium
// cannot be interrupted, and a hostile file can keep it busy for good (a page tree that lists
// itself, a page with millions of operations); the reader kills this process at its time limit,
// when a drawing is no longer wanted and when it closes.
//
// Input (stdin): the UTF-8 path as a length-prefixed block, then requests of three native qint32:
// page (0-based), width, height. Output (stdout), each message a native quint32 length then that
// many bytes of QDataStream: first the page count and every page's size in points (a count of 0
// means unreadable), then per request the page and the image's width, height and ARGB32 pixels.
#include "reader/helper/PdfPagesProtocol.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QIODevice>
#include <QImage>
#include <QPdfDocument>
#include <QSizeF>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

bool readAll(void *data, size_t size)
{
    auto *at = static_cast<char *>(data);
    while (size > 0) {
        const ssize_t got = ::read(STDIN_FILENO, at, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        at += got;
        size -= size_t(got);
    }
    return true;
}

bool writeAll(const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t put = ::write(STDOUT_FILENO, data, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data += put;
        size -= size_t(put);
    }
    return true;
}

bool send(const QByteArray &payload)
{
    const quint32 length = quint32(payload.size());
    return writeAll(reinterpret_cast<const char *>(&length), sizeof length) &&
           writeAll(payload.constData(), size_t(payload.size()));
}

} // namespace

int main(int argc, char **argv)
{
    // Gone with the reader, even when the reader dies while a page is being drawn.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() == 1)
        return 1;
    // Nothing on the command line is for Qt.
    int qtArgc = argc > 0 ? 1 : 0;
    QCoreApplication app(qtArgc, argv);

    quint32 pathLength = 0;
    if (!readAll(&pathLength, sizeof pathLength) || pathLength > PdfPagesProtocol::maxPathBytes)
        return 1;
    QByteArray path(qsizetype(pathLength), '\0');
    if (!readAll(path.data(), pathLength))
        return 1;

    QPdfDocument document;
    const bool loaded = document.load(QString::fromUtf8(path)) == QPdfDocument::Error::None &&
                        document.status() == QPdfDocument::Status::Ready;
    const int count = loaded ? std::max(0, document.pageCount()) : 0;
    {
        QByteArray header;
        QDataStream out(&header, QIODevice::WriteOnly);
        out << qint32(count);
        for (int page = 0; page < count; ++page)
            out << document.pagePointSize(page);
        if (!send(header))
            return 1;
    }
    if (count == 0)
        return 0;

    qint32 request[3];
    while (readAll(request, sizeof request)) {
        const int page = request[0];
        const QSize size(std::clamp<int>(request[1], 1, PdfPagesProtocol::maxSide),
                         std::clamp<int>(request[2], 1, PdfPagesProtocol::maxSide));
        QImage image;
        if (page >= 0 && page < count)
            image = document.render(page, size).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QByteArray reply;
        QDataStream out(&reply, QIODevice::WriteOnly);
        out << qint32(page) << qint32(image.width()) << qint32(image.height());
        QByteArray pixels;
        for (int y = 0; y < image.height(); ++y)
            pixels.append(reinterpret_cast<const char *>(image.constScanLine(y)), qsizetype(image.width()) * 4);
        out << pixels;
        if (!send(reply))
            return 1;
    }
    return 0;
}
