#include "layerpaneltestapp.h"

#include "panels/layers/layerwidget.h"

#include <QTreeWidget>

namespace {

void describe(QTreeWidgetItem *parent, int depth, QStringList &lines)
{
    for (int row = 0; row < parent->childCount(); ++row) {
        QTreeWidgetItem *item = parent->child(row);
        lines << QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(depth)
                     .arg(item->text(0))
                     .arg(item->data(0, Qt::UserRole).toInt())
                     .arg(int(item->checkState(0)))
                     .arg(item->text(1));
        describe(item, depth + 1, lines);
    }
}

} // namespace

QSharedPointer<InterfaceLayer> LayerPanelTestApp::findLayer(const QUuid &uuid)
{
    return mPanel ? mPanel->findLayer(uuid) : QSharedPointer<InterfaceLayer>();
}

QStringList layerTreeLines(const LayerWidget &panel)
{
    QStringList lines;
    describe(panel.findChild<QTreeWidget *>(QStringLiteral("mTreeLayer"))->invisibleRootItem(), 0, lines);
    return lines;
}
