#include "BundleInfo.h"
#include "ui/main/CorvaneApp.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(BundleInfo::productName());
    QApplication::setApplicationVersion(BundleInfo::shortVersion());
    QApplication::setDesktopFileName(BundleInfo::identifier());

    CorvaneApp corvane(CorvaneApp::linuxEnvironment());
    return QApplication::exec();
}
