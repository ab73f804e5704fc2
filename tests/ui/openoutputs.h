#ifndef OPENOUTPUTS_H
#define OPENOUTPUTS_H

#include "picture/render/graphicsoutput.h"
#include "picture/render/graphicsviewport.h"
#include "testenvironment.h"
#include "ui/mainwindow.h"

#include <QSettings>
#include <QtTest>

// Shows the window and opens its outputs without the start-up dialog; true
// once the output has rendered a frame.
inline bool openOutputs(MainWindow &window)
{
    QSettings settings;
    TestEnvironment::markStartupDialogSeen(settings);
    window.show();
    window.outputsOpen();
    auto *output = window.graphicsOutput();
    return output && QTest::qWaitFor([output]() { return output->firstViewport()->compositeFramebuffer(); });
}

#endif // OPENOUTPUTS_H
