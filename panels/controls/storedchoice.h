#ifndef STOREDCHOICE_H
#define STOREDCHOICE_H

#include <QComboBox>
#include <QVariant>

// Restores a stored choice into a combo box only when the box has it, so a
// damaged settings value never leaves the box without a selection.
inline void restoreIndex(QComboBox *combo, const QVariant &stored)
{
    bool ok = false;
    const int index = stored.toInt(&ok);
    if (ok && index >= 0 && index < combo->count())
        combo->setCurrentIndex(index);
}

#endif // STOREDCHOICE_H
