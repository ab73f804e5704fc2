#include "mediabudget.h"

#include <QLocale>

QString MediaBudget::sizeRefusal(const QString &what, const QSize &size, int maximumSide)
{
    if (size.width() >= 1 && size.height() >= 1 && size.width() <= maximumSide && size.height() <= maximumSide)
        return QString();
    return QStringLiteral("%1 is %2 x %3, not between 1 and %4, the largest texture side")
        .arg(what)
        .arg(size.width())
        .arg(size.height())
        .arg(maximumSide);
}

QString MediaBudget::memoryRefusal(const QString &what, qint64 bytes, qint64 maximumBytes)
{
    if (bytes <= maximumBytes)
        return QString();
    const QLocale locale;
    return QStringLiteral("%1 would take %2 of memory, more than the %3 one file may take")
        .arg(what, locale.formattedDataSize(bytes), locale.formattedDataSize(maximumBytes));
}
