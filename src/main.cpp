#include "BundleInfo.h"
#include "ui/CorvaneApp.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvane"));
    QApplication::setApplicationVersion(BundleInfo::shortVersion());
    QApplication::setDesktopFileName(BundleInfo::identifier());

    CorvaneApp corvane(CorvaneApp::linuxEnvironment());
    return QApplication::exec();
}
