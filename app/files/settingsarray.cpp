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

} // namespace

QString SettingsArray::read(QSettings &settings, const QString &array, const std::function<bool()> &element)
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

    settings.beginReadArray(array);
    for (const int number : qAsConst(numbers)) {
        settings.setArrayIndex(number - 1);
        if (!element())
            break;
    }
    settings.endArray();

    QString damage;
    if (counted && numbers.size() < size) {
        const QString missing = size - numbers.size() == 1 ? tr("entry %1 is missing") : tr("entries %1 are missing");
        damage = tr("the array \"%1\" claims %2 entries, holds %3: %4")
                     .arg(array)
                     .arg(size)
                     .arg(numbers.size())
                     .arg(missing.arg(missingNumbers(numbers, size)));
    } else if (!counted && !numbers.isEmpty()) {
        const QString stated = sizeValue.isNull()
            ? tr("has no size")
            : tr("has the size \"%1\", which is no count").arg(sizeValue.toString().left(QuotedSize));
        damage = tr("the array \"%1\" %2; every entry it holds is read").arg(array, stated);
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
