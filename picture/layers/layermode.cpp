/*
 * Keeps the untranslated mode names in enum order, so each name's index equals its LayerMode
 * value, and turns them into the display list.
 */
#include "layermode.h"

#include <QCoreApplication>

namespace {

// The array length is fixed by LayerModeCount, so names and enum values must be kept in step; a
// surplus name fails to compile. QT_TRANSLATE_NOOP only marks each string for extraction under the
// "LayerMode" context, and the stored text stays untranslated.
const char *const modeNames[LayerModeCount] = {
    QT_TRANSLATE_NOOP("LayerMode", "Blend"),        QT_TRANSLATE_NOOP("LayerMode", "Replace"),
    QT_TRANSLATE_NOOP("LayerMode", "Lighten"),      QT_TRANSLATE_NOOP("LayerMode", "Darken"),
    QT_TRANSLATE_NOOP("LayerMode", "Multiply"),     QT_TRANSLATE_NOOP("LayerMode", "Average"),
    QT_TRANSLATE_NOOP("LayerMode", "Add"),          QT_TRANSLATE_NOOP("LayerMode", "Subtract"),
    QT_TRANSLATE_NOOP("LayerMode", "Difference"),   QT_TRANSLATE_NOOP("LayerMode", "Negation"),
    QT_TRANSLATE_NOOP("LayerMode", "Exclusion"),    QT_TRANSLATE_NOOP("LayerMode", "Screen"),
    QT_TRANSLATE_NOOP("LayerMode", "Overlay"),      QT_TRANSLATE_NOOP("LayerMode", "Soft Light"),
    QT_TRANSLATE_NOOP("LayerMode", "Hard Light"),   QT_TRANSLATE_NOOP("LayerMode", "Colour Dodge"),
    QT_TRANSLATE_NOOP("LayerMode", "Colour Burn"),  QT_TRANSLATE_NOOP("LayerMode", "Linear Dodge"),
    QT_TRANSLATE_NOOP("LayerMode", "Linear Light"), QT_TRANSLATE_NOOP("LayerMode", "Vivid Light"),
    QT_TRANSLATE_NOOP("LayerMode", "Pin Light"),    QT_TRANSLATE_NOOP("LayerMode", "Hard Mix"),
    QT_TRANSLATE_NOOP("LayerMode", "Reflect"),      QT_TRANSLATE_NOOP("LayerMode", "Glow"),
    QT_TRANSLATE_NOOP("LayerMode", "Phoenix"),
};

} // namespace

QStringList layerModeNames()
{
    QStringList names;
    // Translation happens at each call, so the list follows whatever translator is installed when
    // it is built.
    for (const char *name : modeNames)
        names << QCoreApplication::translate("LayerMode", name);
    return names;
}
