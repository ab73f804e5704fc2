#ifndef PRESETFOLDER_H
#define PRESETFOLDER_H

#include <QDir>
#include <QString>
#include <QStringList>

// The folder of preset files: the preset named N is the file N + ".dat" in
// it. A name becomes a file only when it stays inside the folder, so a typed
// name can never reach another file of the data folder.
class PresetFolder
{
public:
    // What a preset's name is followed by in its file's name.
    static const QString Suffix;

    explicit PresetFolder(const QDir &folder);

    const QDir &folder() const { return mFolder; }
    // The presets present, by file name ignoring case: every file whose name
    // ends in ".dat" (case-sensitive), without it. Names a save would refuse
    // are left out.
    QStringList names() const;
    // Why the name can't be a preset, or an empty string when it can.
    QString refusal(const QString &name) const;
    // The absolute path of the preset's file; empty when the name is refused.
    QString path(const QString &name) const;

private:
    QString unchecked(const QString &name) const;

    QDir mFolder;
};

#endif // PRESETFOLDER_H
