#ifndef TEXTURELIBRARYFILE_H
#define TEXTURELIBRARYFILE_H

#include "app/files/settingsformat.h"
#include "panels/library/texturerecord.h"

#include <QFileInfo>
#include <QMap>
#include <QSettings>
#include <QSize>

// The picture size of each entry of a texture library file ("textures.ini"),
// by the name of the entry's file without its folder. For tests that link
// the panels.
inline QMap<QString, QSize> textureLibrarySizes(const QString &path)
{
    QMap<QString, QSize> sizes;
    QSettings settings(path, SettingsFormat::format());
    const int count = settings.beginReadArray(QStringLiteral("textures"));
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        const TextureEntry entry = TextureRecord::readElement(settings);
        sizes.insert(QFileInfo(entry.fileName).fileName(), entry.size);
    }
    settings.endArray();
    return sizes;
}

#endif // TEXTURELIBRARYFILE_H
