#include "ui/main/AppIcon.h"

QIcon AppIcon::icon()
{
    // Built once, from the copy in the program: looking the name up in the icon theme costs a
    // scan of its folders at start-up, and the installed icon is the same picture. Every size
    // given here is decoded and sent to the X server with each window, so it stops at 128 px;
    // launchers find the larger ones in the theme by the desktop file's name.
    static const QIcon icon = [] {
        QIcon builtIn;
        for (const int size : {16, 24, 32, 48, 64, 128})
            builtIn.addFile(QStringLiteral(":/icons/app.corvane.Corvane-%1.png").arg(size), QSize(size, size));
        return builtIn;
    }();
    return icon;
}
