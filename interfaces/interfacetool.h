#ifndef INTERFACETOOL_H
#define INTERFACETOOL_H

#include <QPointF>
#include <QString>
#include <QUuid>
#include <QVariantList>
#include <QtPlugin>

class Brush;

// A shape as the rest of the program and plug-ins see it. Shapes are held as
// QSharedPointer<InterfaceTool> and deleted through the virtual destructor.
class InterfaceTool
{
public:
    virtual ~InterfaceTool() {}

    virtual QUuid uuid() const = 0;
    // Translated display name of the shape's class.
    virtual QString name() const = 0;
    virtual bool isVisible() const = 0;
    virtual void setVisible(bool visible) = 0;
    // Control input for the shape's brush.
    virtual void updateControl(QString path, QVariantList args) = 0;
    virtual const Brush &brush() const = 0;
    virtual Brush &brush() = 0;
    // Hit test in shape space: callers map the point through the shape's
    // inverse transform first.
    virtual bool contains(const QPointF &point) const = 0;
    // A new heap copy of the same class; the caller owns it.
    virtual InterfaceTool *clone() const = 0;
};

#define InterfaceTool_iid "com.dorvex.Quenwick.InterfaceTool/1.1"
Q_DECLARE_INTERFACE(InterfaceTool, InterfaceTool_iid)

#endif // INTERFACETOOL_H
