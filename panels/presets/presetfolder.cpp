/*
 * Maps preset names to files in one folder. names() lists the files with the suffix and keeps only
 * the names that refusal passes, and path() gives a file only for a name refusal passes, built by
 * unchecked.
 */
#include "presetfolder.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("PresetFolder", text);
}

} // namespace

const QString PresetFolder::Suffix = QStringLiteral(".dat");

PresetFolder::PresetFolder(const QDir &folder)
    : mFolder(folder)
{
}

QStringList PresetFolder::names() const
{
    QStringList names;
    const QStringList files = mFolder.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString &file : files) {
        // Only the last dotted part is taken as the suffix, so "a.b.dat" lists as "a.b". A file
        // with no dot is skipped, and ".dat" yields an empty name, which refusal drops.
        QStringList parts = file.split(QLatin1Char('.'));
        if (parts.size() < 2 || QLatin1Char('.') + parts.takeLast() != Suffix)
            continue;
        const QString name = parts.join(QLatin1Char('.'));
        if (refusal(name).isEmpty())
            names << name;
    }
    return names;
}

QString PresetFolder::refusal(const QString &name) const
{
    if (name.trimmed().isEmpty())
        return tr("it is empty or only white space");
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return tr("it holds a slash or a backslash");
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return tr("it holds a control character");
    }
    // Also ".", ".." and the names of hidden files.
    if (name.startsWith(QLatin1Char('.')))
        return tr("it starts with a dot");
    const QFileInfo file(unchecked(name));
    // Both sides are cleaned, so the folder the file would lie in must be the presets folder
    // itself.
    if (QDir::cleanPath(file.absolutePath()) != QDir::cleanPath(mFolder.absolutePath()))
        return tr("its file would lie outside the presets folder");
    return QString();
}

QString PresetFolder::path(const QString &name) const
{
    return refusal(name).isEmpty() ? unchecked(name) : QString();
}

QString PresetFolder::unchecked(const QString &name) const
{
    return mFolder.absoluteFilePath(name + Suffix);
}
