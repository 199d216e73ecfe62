/*
 * Derives the program's display title from its path by string work alone.
 */
#include "app/ApplicationTitle.h"

#include <QFileInfo>

QString applicationTitle(const QString& programFilePath)
{
    const QString fileName = QFileInfo(programFilePath).fileName();
    // Without a dot indexOf gives -1, and left(-1) returns the whole name.
    const QString name = fileName.left(fileName.indexOf(QLatin1Char('.')));
    if (name.isEmpty())
        return name;
    return name.left(1).toUpper() + name.mid(1).toLower();
}
