#ifndef CONTROLNUMBER_H
#define CONTROLNUMBER_H

#include <QVariantList>

#include <cmath>

// The one number a control message carries: false, number unchanged, unless
// there is exactly one value and it reads as a finite number.
inline bool controlNumber(const QVariantList &values, double &number)
{
    if (values.size() != 1)
        return false;
    bool ok = false;
    const double value = values.first().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return false;
    number = value;
    return true;
}

#endif // CONTROLNUMBER_H
