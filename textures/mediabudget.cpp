/*
 * Keeps the per-file memory budget in a function-local static and builds the refusal messages for
 * oversized pictures and memory claims. Each refusal is empty when the input fits, so callers test
 * isEmpty().
 */
#include "mediabudget.h"

#include <QLocale>

namespace {

qint64 &budget()
{
    static qint64 bytes = MediaBudget::MaximumBytes;
    return bytes;
}

} // namespace

qint64 MediaBudget::maximumBytes()
{
    return budget();
}

void MediaBudget::setMaximumBytes(qint64 bytes)
{
    // Zero or negative restores the default; e.g. setMaximumBytes(-1) sets MaximumBytes again.
    budget() = bytes > 0 ? bytes : MaximumBytes;
}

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
    // Two decimals say most; a claim just past the budget needs more, and
    // one within a few kilobytes of it is given to the byte.
    const QLocale locale;
    QString claimed;
    QString allowed;
    // Both strings start empty and equal, so the loop runs at least once. Example: 1073741825
    // against 1073741824 bytes reads 1.00 GiB at every step up to four decimals, so the byte form
    // below is used.
    for (int decimals = 2; decimals <= 4 && claimed == allowed; ++decimals) {
        claimed = locale.formattedDataSize(bytes, decimals);
        allowed = locale.formattedDataSize(maximumBytes, decimals);
    }
    if (claimed == allowed) {
        claimed = QStringLiteral("%1 bytes").arg(locale.toString(bytes));
        allowed = QStringLiteral("%1 bytes").arg(locale.toString(maximumBytes));
    }
    return QStringLiteral("%1 would take %2 of memory, more than the %3 one file may take").arg(what, claimed, allowed);
}
