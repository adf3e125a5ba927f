#pragma once
// Titled pages on the loopback interface, so a browser shows real pages without any network.
// Every path is a page: /first is titled "First Shelf Page".
#include <QString>
#include <QTcpServer>

class PageServer : public QTcpServer {
public:
    PageServer();

    // Listens on 127.0.0.1 at a free port.
    bool start() { return listen(QHostAddress::LocalHost); }
    // The address of the page of that name.
    QString address(const QString &page) const;
    static QString titleOf(const QString &page);
};
