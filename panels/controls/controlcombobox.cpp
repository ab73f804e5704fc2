/*
 * The item order must follow ControlType's values, since indexes and types are cast into each
 * other.
 */
#include "controlcombobox.h"

ControlComboBox::ControlComboBox(QWidget *parent)
    : QComboBox(parent)
{
    addItems({tr("Off"), tr("Fade"), tr("Pressure")});
    setCurrentIndex(int(ControlType::Off));
}

void ControlComboBox::setControl(ControlType type)
{
    setCurrentIndex(int(type));
}
