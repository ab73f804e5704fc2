#include "settingsarray.h"

#include <QDebug>
#include <QSettings>

void SettingsArray::read(QSettings &settings, const QString &array, const std::function<bool()> &element)
{
    const int size = settings.beginReadArray(array);
    for (int index = 0; index < size; ++index) {
        settings.setArrayIndex(index);
        if (settings.childKeys().isEmpty() && settings.childGroups().isEmpty()) {
            qWarning().noquote() << QStringLiteral("Damaged record: array \"%1\" claims %2 entries, holds %3")
                                        .arg(array)
                                        .arg(size)
                                        .arg(index);
            break;
        }
        if (!element())
            break;
    }
    settings.endArray();
}
