#ifndef CONTROLCOMBOBOX_H
#define CONTROLCOMBOBOX_H

#include <QComboBox>

#include "picture/tools/strokes/controltype.h"

// The selector of how a stroke value follows the input; the item index is
// the ControlType value.
class ControlComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit ControlComboBox(QWidget *parent = nullptr);

public slots:
    void setControl(ControlType type);
};

#endif // CONTROLCOMBOBOX_H
