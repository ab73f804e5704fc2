#include "standinpolygon.h"

#include "picture/tools/toolfactory.h"

void StandInPolygon::registerWhenMissing()
{
    if (ToolFactory::create(QStringLiteral("ToolPolygon")))
        return;
    ToolFactory::registerClass(QStringLiteral("ToolPolygon"),
                               []() -> QSharedPointer<Tool> { return QSharedPointer<StandInPolygon>::create(); });
    // Records name shapes by their class, so the stand-in is read back under its own name.
    ToolFactory::registerClass<StandInPolygon>();
}
