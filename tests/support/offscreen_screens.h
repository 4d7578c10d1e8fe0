#pragma once

// For a test's own main(), before the application is made: the offscreen
// platform gets the screens of the JSON description (its "configfile"),
// written into the folder, which must outlive the application. Other
// platforms keep their own screens.

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

inline void useOffscreenScreens(const QTemporaryDir &folder, const char *screensJson)
{
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen" || !folder.isValid())
        return;
    const QString file = folder.filePath(QStringLiteral("screens.json"));
    QFile out(file);
    if (out.open(QIODevice::WriteOnly) && out.write(screensJson) > 0) {
        out.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(file));
    }
}
