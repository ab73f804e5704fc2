#ifndef VARIANTREADER_H
#define VARIANTREADER_H

#include <QDataStream>
#include <QVariant>

#include <QVector>

class QSettings;

// Type-checked QVariant reads from records. Qt's own QVariant reader loads
// whatever type a file names, and for a list type reserves the claimed count
// before reading a single entry; a record field holds a few known types, so
// anything else is damage: it is logged naming the field and nothing of it is
// loaded. Only fixed-size types belong in the accepted lists; counted values
// go through BoundedReader.
class VariantReader
{
public:
    // Reads the type id and null flag as QDataStream writes them, then the
    // value when its type is one of types. Otherwise the stream is marked
    // ReadCorruptData, a warning is logged and value is left unchanged.
    static bool read(QDataStream &stream, const QVector<int> &types, const char *what, QVariant &value);

    // The INI form: the value of key in the current group when its type is
    // one of types. A missing key leaves value unchanged and is no damage;
    // a value of another type is logged and gives false, value unchanged.
    static bool read(const QSettings &settings, const QString &key, const QVector<int> &types, QVariant &value);

    // The current type id of an id written by a stream of that version; ids
    // from streams older than Qt 4 are not known (UnknownType).
    static int currentTypeId(quint32 written, int version);

private:
    static QString typeNames(const QVector<int> &types);
};

#endif // VARIANTREADER_H
