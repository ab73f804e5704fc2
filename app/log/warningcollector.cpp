#include "warningcollector.h"

#include <cstdio>

namespace {

// The innermost collector of each thread; collectors nest.
thread_local WarningCollector *innermost = nullptr;
// The handler that was installed before ours, which every message goes on to.
QtMessageHandler previousHandler = nullptr;

} // namespace

WarningCollector::WarningCollector()
    : mOuter(innermost)
{
    static const bool installed = [] {
        previousHandler = qInstallMessageHandler(&WarningCollector::handle);
        return true;
    }();
    Q_UNUSED(installed)
    innermost = this;
}

WarningCollector::~WarningCollector()
{
    innermost = mOuter;
}

void WarningCollector::handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The program's own, not what a library says in a category of its own.
    const bool own = !context.category || qstrcmp(context.category, "default") == 0;
    if (own && (type == QtWarningMsg || type == QtCriticalMsg)) {
        for (WarningCollector *collector = innermost; collector; collector = collector->mOuter)
            collector->mWarnings.append(message);
    }
    if (previousHandler)
        previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}
