/*
 * Sizes handles and shows the window once for all tests, then empties the undo stack before each.
 */
#include "shapeinputtest.h"

#include "app/app.h"

#include <QUndoStack>

ShapeInputTest::ShapeInputTest(double handleSize)
    : mHandleSize(handleSize)
{
}

void ShapeInputTest::initTestCase()
{
    App::instance()->setHandleSize(QSizeF(mHandleSize, mHandleSize));
    mWindow.show();
}

void ShapeInputTest::init()
{
    App::instance()->undoStack()->clear();
}
