#ifndef SETTINGSARRAY_H
#define SETTINGSARRAY_H

#include <QString>

#include <functional>

class QSettings;

// Reads an array of the INI form, whose stated size a damaged or hostile file
// may have set to anything: the elements are read in order while they are
// there, so what the file holds sets the work, never the size it claims.
class SettingsArray
{
public:
    // Opens the array of the current group, calls element with the settings
    // at each element in turn, and closes the array. Reading stops at the
    // first element that holds nothing (an array that claims more is logged
    // once as damaged) and when element returns false.
    static void read(QSettings &settings, const QString &array, const std::function<bool()> &element);
};

#endif // SETTINGSARRAY_H
