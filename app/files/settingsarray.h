#ifndef SETTINGSARRAY_H
#define SETTINGSARRAY_H

#include <QString>
#include <QVector>

#include <functional>

class QSettings;

// Reads an array of the INI form, whose stated size a damaged, hostile or
// hand-edited file may have set to anything and whose elements may have
// holes: the numbered elements the file holds are read, so what the file
// holds sets the work, never the size it claims. A list (library entries,
// layers, shapes) closes a hole up; a positional array (a shape's mapping
// points, a Bezier's control points), whose indexes are its meaning, keeps
// every element at its index and has its caller fill the hole.
class SettingsArray
{
public:
    // Opens the array of the current group, calls element with the settings
    // at each element the file holds in numeric order (up to the stated size
    // when it is a count, every one when it is not), and closes the array.
    // Reading stops early when element returns false. A missing element or a
    // size that is no count is logged as a warning in the user's words, which
    // is also returned (empty for an array read whole).
    static QString read(QSettings &settings, const QString &array, const std::function<bool()> &element);
    // As read, for a positional array: element is called for every index from
    // 0 up to the array's length, held telling whether the file holds that
    // element (the settings are then at it); a missing element is the caller's
    // to fill with its default. The length is the stated size when that is a
    // count whose holes are few enough to fill, else the highest element held;
    // elements numbered far beyond the rest are left out. The user is told as
    // by read.
    static QString readPositional(QSettings &settings, const QString &array,
                                  const std::function<bool(int index, bool held)> &element);

    // How many elements read() calls element for: what the array costs to
    // read, whatever size it claims.
    static int count(QSettings &settings, const QString &array);

private:
    static QString readArray(QSettings &settings, const QString &array, bool positional,
                             const std::function<bool(int index, bool held)> &element);

    // The numbers (from 1, ascending) of the array's elements in the file.
    static QVector<int> heldNumbers(const QSettings &settings);
    // The elements from 1 to size that numbers lacks, as "2, 4 to 7".
    static QString missingNumbers(const QVector<int> &numbers, int size);
};

#endif // SETTINGSARRAY_H
