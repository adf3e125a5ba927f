// A plain top-level window with the app id and title it is given, for the KWin host test: a native
// Wayland client whose process and app id the test knows.
#include <QApplication>
#include <QLabel>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 3)
        return 2;
    QGuiApplication::setDesktopFileName(arguments[1]);
    QLabel window(arguments[2]);
    window.setWindowTitle(arguments[2]);
    window.resize(320, 200);
    window.show();
    return application.exec();
}
