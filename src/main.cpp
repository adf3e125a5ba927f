#include "BundleInfo.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvane"));
    QApplication::setApplicationVersion(BundleInfo::shortVersion());
    QApplication::setDesktopFileName(BundleInfo::identifier());

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Corvane"));
    window.resize(1180, 760);
    window.show();
    return QApplication::exec();
}
