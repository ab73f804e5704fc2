#include "settingsarray.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSettings>
#include <QStringList>
#include <QVector>

#include <algorithm>
#include <limits>

namespace {

// At most this many runs of missing elements are named.
const int NamedRuns = 5;
// At most this many characters of a damaged size are quoted.
const int QuotedSize = 24;
// A positional array fills at most this many holes beyond as many as it holds.
const int FilledHoles = 64;

QString tr(const char *text)
{
    return QCoreApplication::translate("SettingsArray", text);
}

// The stated size when it is a count an array can hold: a whole number
// from 0 to the largest index.
bool readCount(const QVariant &value, int &size)
{
    bool ok = false;
    const qlonglong count = value.toString().trimmed().toLongLong(&ok);
    if (!ok || count < 0 || count > std::numeric_limits<int>::max())
        return false;
    size = int(count);
    return true;
}

// A positional array of this length fills its holes: no more of them than
// the elements held and a few more, so that a small array may lose most of
// its elements, while a length a hostile file inflates is not believed.
bool fillable(qint64 length, int held)
{
    return length - held <= qint64(held) + FilledHoles;
}

} // namespace

QString SettingsArray::read(QSettings &settings, const QString &array, const std::function<bool()> &element)
{
    return readArray(settings, array, false, [&](int, bool) { return element(); });
}

QString SettingsArray::readPositional(QSettings &settings, const QString &array,
                                      const std::function<bool(int index, bool held)> &element)
{
    return readArray(settings, array, true, element);
}

int SettingsArray::count(QSettings &settings, const QString &array)
{
    settings.beginGroup(array);
    const QVariant sizeValue = settings.value(QStringLiteral("size"));
    const QVector<int> numbers = heldNumbers(settings);
    settings.endGroup();
    int size = 0;
    if (!readCount(sizeValue, size))
        return numbers.size();
    return int(std::upper_bound(numbers.begin(), numbers.end(), size) - numbers.begin());
}

QString SettingsArray::readArray(QSettings &settings, const QString &array, bool positional,
                                 const std::function<bool(int index, bool held)> &element)
{
    const QString where = settings.group();
    settings.beginGroup(array);
    const QVariant sizeValue = settings.value(QStringLiteral("size"));
    QVector<int> numbers = heldNumbers(settings);
    settings.endGroup();

    int size = 0;
    const bool counted = readCount(sizeValue, size);
    // Elements numbered beyond a stated count are no part of the array.
    if (counted)
        numbers.erase(std::upper_bound(numbers.begin(), numbers.end(), size), numbers.end());
    const int held = numbers.size();

    settings.beginReadArray(array);
    int leftOut = 0;
    if (positional) {
        // The elements placed up to the length; holes between them are filled.
        QVector<int> placed = numbers;
        int length = size;
        if (!counted || !fillable(size, held)) {
            while (!placed.isEmpty() && !fillable(placed.last(), placed.size()))
                placed.removeLast();
            leftOut = held - placed.size();
            length = placed.isEmpty() ? 0 : placed.last();
        }
        for (int index = 0, next = 0; index < length; ++index) {
            const bool isHeld = next < placed.size() && placed.at(next) == index + 1;
            if (isHeld) {
                settings.setArrayIndex(index);
                ++next;
            }
            if (!element(index, isHeld))
                break;
        }
    } else {
        for (const int number : qAsConst(numbers)) {
            settings.setArrayIndex(number - 1);
            if (!element(number - 1, true))
                break;
        }
    }
    settings.endArray();

    const QString leftOutText = leftOut == 1
        ? tr("an entry numbered far beyond the others is left out")
        : tr("%1 entries numbered far beyond the others are left out").arg(leftOut);
    QString damage;
    if (counted && held < size) {
        const QString missing = size - held == 1 ? tr("entry %1 is missing") : tr("entries %1 are missing");
        damage = tr("the array \"%1\" claims %2 entries, holds %3: %4")
                     .arg(array)
                     .arg(size)
                     .arg(held)
                     .arg(missing.arg(missingNumbers(numbers, size)));
        if (leftOut > 0)
            damage += QStringLiteral("; ") + leftOutText;
    } else if (!counted && held > 0) {
        const QString stated = sizeValue.isNull()
            ? tr("has no size")
            : tr("has the size \"%1\", which is no count").arg(sizeValue.toString().left(QuotedSize));
        damage = tr("the array \"%1\" %2; %3")
                     .arg(array, stated, leftOut > 0 ? leftOutText : tr("every entry it holds is read"));
    }
    if (damage.isEmpty())
        return damage;
    damage =
        where.isEmpty() ? tr("Damaged file: %1").arg(damage) : tr("Damaged file, in \"%1\": %2").arg(where, damage);
    qWarning().noquote() << damage;
    return damage;
}

QVector<int> SettingsArray::heldNumbers(const QSettings &settings)
{
    QVector<int> numbers;
    const QStringList groups = settings.childGroups();
    for (const QString &group : groups) {
        bool ok = false;
        const int number = group.toInt(&ok);
        // Only the names the array itself writes: "7", never "07" or "+7".
        if (ok && number >= 1 && QString::number(number) == group)
            numbers.append(number);
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

QString SettingsArray::missingNumbers(const QVector<int> &numbers, int size)
{
    QStringList runs;
    bool more = false;
    qint64 next = 1;
    auto addRun = [&](qint64 last) {
        if (last < next)
            return;
        if (runs.size() < NamedRuns)
            runs << (last == next ? QString::number(next) : tr("%1 to %2").arg(next).arg(last));
        else
            more = true;
    };
    for (const int number : numbers) {
        addRun(qint64(number) - 1);
        next = qint64(number) + 1;
    }
    addRun(size);
    const QString named = runs.join(QStringLiteral(", "));
    return more ? tr("%1 and more").arg(named) : named;
}
