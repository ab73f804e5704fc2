#ifndef PLAYINGPICTURE_H
#define PLAYINGPICTURE_H

#include <QByteArray>
#include <QStringList>
#include <QUuid>

// A picture file of one layer with a full-picture shape for each media file,
// so that every one of them plays, the last on top; its texture entries name
// the files, with a made-up hash or without one (the program then makes it
// as the picture loads).
inline QByteArray picturePlaying(const QStringList &files, bool md5)
{
    QByteArray layers("[layer-tree]\nid=1\nselected=1\nchild\\size=1\nchild\\1\\name=Films\nchild\\1\\id=1\n"
                      "child\\1\\parent=0\nchild\\1\\index=0\nchild\\1\\check=2\nchild\\1\\mode=0\n\n"
                      "[layers]\nsize=1\n1\\id=1\n1\\uuid="
                      + QUuid::createUuid().toByteArray() + "\n1\\tools\\size=" + QByteArray::number(files.size())
                      + "\n");
    QByteArray textures("[textures]\n");
    for (int i = 0; i < files.size(); ++i) {
        const QByteArray number = QByteArray::number(i + 1);
        const QByteArray uuid = QUuid::createUuid().toByteArray();
        layers += "1\\tools\\" + number + "\\class=ToolFSQ\n";
        layers += "1\\tools\\" + number + "\\brush\\texture0=" + uuid + "\n";
        const QByteArray key = "entries\\" + number + "\\";
        textures += key + "filename=" + files.at(i).toUtf8() + "\n";
        if (md5)
            textures += key + "md5=" + QUuid::createUuid().toByteArray() + "\n";
        textures += key + "uuid=" + uuid + "\n";
    }
    textures += "entries\\size=" + QByteArray::number(files.size()) + "\n";
    return "[qnk]\nversion=1\nvalues=1\n\n" + layers + "\n" + textures;
}

#endif // PLAYINGPICTURE_H
