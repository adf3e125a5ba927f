/*
 * Serves one generated HTML page per connection. Each accepted socket keeps what it has read in a
 * dynamic property until the blank line that ends the request head arrives. It then gets a page
 * named after the request path, and is closed and deleted once disconnected.
 */
#include "support/PageServer.h"

#include <QTcpSocket>

namespace {

// Answers once the whole request head has come, then closes.
void answer(QTcpSocket *socket)
{
    // readyRead may deliver the head in pieces, so earlier bytes are kept on the socket itself.
    const QByteArray request = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", request);
    // The answered flag stops a second reply when more bytes arrive after the head.
    if (!request.contains("\r\n\r\n") || socket->property("answered").toBool())
        return;
    socket->setProperty("answered", true);
    // In "GET /first HTTP/1.1" the second space-separated token is "/first", and dropping its
    // slash gives "first".
    const QString page = QString::fromLatin1(request.split(' ').value(1)).mid(1);
    const QByteArray body = "<html><head><title>" + PageServer::titleOf(page).toUtf8() + "</title></head><body>" +
                            page.toUtf8() + "</body></html>";
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + QByteArray::number(body.size()) +
                  "\r\nConnection: close\r\n\r\n" + body);
    socket->disconnectFromHost();
}

} // namespace

PageServer::PageServer()
{
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, socket, [socket] { answer(socket); });
        }
    });
}

QString PageServer::address(const QString &page) const
{
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(serverPort()).arg(page);
}

QString PageServer::titleOf(const QString &page)
{
    // "first" becomes "First Shelf Page".
    return page.left(1).toUpper() + page.mid(1) + QStringLiteral(" Shelf Page");
}
