/*
 * Keeps a shape's texture mapping points as a list whose first four entries are the ones that act,
 * starting as the corners of the unit square. append and removeAt work on the whole list, while
 * translate and set change only indexes 0 to 3. After a removal or a successful load, complete()
 * pads the list back to at least four entries, so points(), translate and paint can read indexes 0
 * to 3 without checks.
 */
#include "mappingpoints.h"

#include "app/files/boundedreader.h"
#include "picture/tools/pointarraysettings.h"

#include <QDataStream>
#include <QPainter>
#include <QPolygonF>

namespace {

// Entry i is the default of mapping point i: 0 top-left (0,0), 1 top-right (1,0), 2 bottom-left
// (0,1), 3 bottom-right (1,1).
const QPointF Defaults[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};

bool acts(int index)
{
    return index >= 0 && index < 4;
}

// The entry a new shape has at index: its corner of the texture for the four
// that act; an entry beyond them is no mapping point and reads as (0,0).
QPointF defaultEntry(int index)
{
    return acts(index) ? Defaults[index] : QPointF();
}

} // namespace

MappingPoints::MappingPoints()
{
    reset();
}

QList<QPointF> MappingPoints::points() const
{
    // This relies on the list holding at least four entries, which reset and complete keep.
    return QList<QPointF>(mEntries.cbegin(), mEntries.cbegin() + 4);
}

void MappingPoints::reset()
{
    mEntries = QVector<QPointF>(std::begin(Defaults), std::end(Defaults));
}

void MappingPoints::translate(const QPointF &delta)
{
    for (int i = 0; i < 4; ++i)
        mEntries[i] += delta;
}

void MappingPoints::set(int index, const QPointF &point)
{
    if (acts(index))
        mEntries[index] = point;
}

void MappingPoints::append(const QPointF &point)
{
    mEntries.append(point);
}

void MappingPoints::removeAt(int index)
{
    if (index >= 0 && index < mEntries.size())
        mEntries.removeAt(index);
    // Removing entry 1 from a four-entry list leaves three: old entries 2 and 3 shift to indexes 1
    // and 2, and index 3 takes its default (1,1).
    complete();
}

void MappingPoints::paint(QPainter *painter) const
{
    // The order 2, 3, 1, 0 goes round the quad's edge instead of across it, so the default square
    // is not drawn as a crossed bow-tie.
    painter->drawPolygon(QPolygonF({mEntries.at(2), mEntries.at(3), mEntries.at(1), mEntries.at(0)}), Qt::OddEvenFill);
}

void MappingPoints::save(QDataStream &stream) const
{
    stream << mEntries;
}

bool MappingPoints::load(QDataStream &stream)
{
    if (!BoundedReader::readFinite(stream, mEntries, "mapping points"))
        return false;
    // A record with fewer than four points, even an empty one, is padded so indexes 0 to 3 stay
    // valid.
    complete();
    return true;
}

void MappingPoints::saveSettings(QSettings &settings) const
{
    PointArraySettings::write(settings, QStringLiteral("mapping"), mEntries);
}

bool MappingPoints::loadSettings(QSettings &settings)
{
    // defaultEntry fills gaps in the array: a missing index 1 reads as (1,0), and the entries
    // after it keep their positions.
    if (!PointArraySettings::read(settings, QStringLiteral("mapping"), mEntries, defaultEntry))
        return false;
    complete();
    return true;
}

void MappingPoints::complete()
{
    for (int i = mEntries.size(); i < 4; ++i)
        mEntries.append(Defaults[i]);
}
