#ifndef LAYERBLENDMODEDELEGATE_H
#define LAYERBLENDMODEDELEGATE_H

#include <QStringList>
#include <QStyledItemDelegate>

// Edits a layer's blend mode in the layer panel's tree with a combo box of the
// mode names, whose row is the mode's value.
class LayerBlendModeDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The names the combo box offers, shared by the whole program; the layer
    // panel fills it once with layerModeNames().
    static QStringList &blendModeNames();

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

signals:
    // The edited item itself, not only its row, so that a nested layer's
    // item is told apart from the top-level item in the same row.
    void blendModeChange(const QModelIndex &index, int modeIndex) const;
};

#endif // LAYERBLENDMODEDELEGATE_H
