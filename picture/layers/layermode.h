#ifndef LAYERMODE_H
#define LAYERMODE_H

#include <QStringList>

// Blend mode of a layer: the value of the blend shader's "Mode" uniform and
// the row of the layer panel's blend-mode list.
enum LayerMode : int
{
    LayerModeBlend = 0,
    LayerModeReplace,
    LayerModeLighten,
    LayerModeDarken,
    LayerModeMultiply,
    LayerModeAverage,
    LayerModeAdd,
    LayerModeSubtract,
    LayerModeDifference,
    LayerModeNegation,
    LayerModeExclusion,
    LayerModeScreen,
    LayerModeOverlay,
    LayerModeSoftLight,
    LayerModeHardLight,
    LayerModeColourDodge,
    LayerModeColourBurn,
    LayerModeLinearDodge,
    LayerModeLinearLight,
    LayerModeVividLight,
    LayerModePinLight,
    LayerModeHardMix,
    LayerModeReflect,
    LayerModeGlow,
    LayerModePhoenix,
    LayerModeCount
};

// The translated display names of the modes, in value order.
QStringList layerModeNames();

#endif // LAYERMODE_H
