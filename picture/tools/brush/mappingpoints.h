#ifndef MAPPINGPOINTS_H
#define MAPPINGPOINTS_H

#include <QList>
#include <QPointF>
#include <QVector>

class QDataStream;
class QPainter;
class QSettings;

// The four points that bend a shape's texture (unit 1) in perspective:
// 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right of the texture,
// by default the corners of the unit square. The list may hold more entries
// (a polygon's default mask appends its corners); only the first four act.
class MappingPoints
{
public:
    MappingPoints();

    // The first four entries.
    QList<QPointF> points() const;
    const QVector<QPointF> &entries() const { return mEntries; }

    // Back to the four defaults.
    void reset();
    // Moves or replaces mapping points 0 to 3; other indexes do nothing.
    void translate(const QPointF &delta);
    void set(int index, const QPointF &point);
    void append(const QPointF &point);
    // Removes an entry (nothing for an index outside the list); the list keeps
    // at least four, the missing ones taking their defaults.
    void removeAt(int index);

    // The closed outline bottom-left, bottom-right, top-right, top-left.
    void paint(QPainter *painter) const;

    // Counted list of points (quint32 count, x and y as doubles).
    void save(QDataStream &stream) const;
    // False, with the entries unchanged, for a damaged count, a short stream
    // or a coordinate that is not a finite number.
    bool load(QDataStream &stream);
    // INI array "mapping"; false as load. An entry the array lacks takes
    // its default, and the others keep their indexes.
    void saveSettings(QSettings &settings) const;
    bool loadSettings(QSettings &settings);

private:
    // A record with fewer than four entries gets the defaults for the missing ones.
    void complete();

    QVector<QPointF> mEntries;
};

#endif // MAPPINGPOINTS_H
