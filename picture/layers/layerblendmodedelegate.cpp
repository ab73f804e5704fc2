/*
 * Gives the layer tree's blend-mode cell a frameless combo box filled from one shared name list.
 * Choosing a name writes its text back to the model, then announces the edited item together with
 * the chosen row.
 */
#include "layerblendmodedelegate.h"

#include <QComboBox>

QStringList &LayerBlendModeDelegate::blendModeNames()
{
    // This is a function-local static, built on the first call and shared by every delegate. It
    // stays empty until something fills it, and then the combo box offers no entries.
    static QStringList names;
    return names;
}

QWidget *LayerBlendModeDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    QComboBox *combo = new QComboBox(parent);
    combo->setFrame(false);
    combo->addItems(blendModeNames());
    return combo;
}

void LayerBlendModeDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    QComboBox *combo = qobject_cast<QComboBox *>(editor);
    if (combo)
        combo->setCurrentText(index.data(Qt::EditRole).toString());
}

void LayerBlendModeDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    QComboBox *combo = qobject_cast<QComboBox *>(editor);
    if (!combo)
        return;
    model->setData(index, combo->currentText(), Qt::EditRole);
    // The model receives the text first, then the signal carries the row; with no entries the row
    // is -1.
    emit blendModeChange(index, combo->currentIndex());
}

void LayerBlendModeDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                  const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}
