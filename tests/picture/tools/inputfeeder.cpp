/*
 * Feeds samples to a shape's inputEvent as the main window would, pairing each sample with the one
 * before it. It also bumps the application's press counter whenever a new button goes down. Free
 * helpers build sample lists, read the undo stack's texts and drag out a new shape.
 */
#include "inputfeeder.h"

#include "app/app.h"
#include "picture/tools/shapes/toolfsq.h"
#include "picture/tools/shapes/toolmesh.h"
#include "picture/tools/shapes/toolquad.h"

#include <QTest>
#include <QUndoStack>
#include <QWindow>

InputFeeder::InputFeeder(QSharedPointer<Tool> shape, bool withLayer)
    : mShape(shape)
{
    if (withLayer) {
        mLayer = QSharedPointer<LayerBase>::create();
        mLayer->addTool(shape);
    }
}

void InputFeeder::sample(const QPointF &position, quint32 buttons)
{
    // Bit 0 of buttons becomes the first button flag and bit 1 the second.
    InputPoint current(mSource, position, buttons & 1u, buttons & 2u, 0);
    // A press is any button set now that was not set before. For example, previous 1 and now 3
    // gives 3 & ~1 = 2. The call comes before inputEvent, so commands this sample pushes belong to
    // the new press.
    if (buttons & ~mPrevious.mButtons)
        App::instance()->beginPress();
    current.mLayer = mLayer;
    mShape->inputEvent(current, mPrevious);
    // The stored sample becomes the previous sample the next call passes.
    mPrevious = current;
}

void InputFeeder::play(const InputSteps &steps)
{
    for (const InputStep &step : steps)
        sample(step.mPosition, step.mButtons);
}

void InputFeeder::play(const InputSteps &steps, QWindow *window, bool control)
{
    if (control)
        QTest::keyPress(window, Qt::Key_Control, Qt::ControlModifier);
    play(steps);
    if (control)
        QTest::keyRelease(window, Qt::Key_Control, Qt::NoModifier);
}

InputSteps click(const QPointF &position, quint32 buttons)
{
    return {{position, buttons}, {position, 0}};
}

InputSteps steps(std::initializer_list<InputStep> list)
{
    return InputSteps(list);
}

const InputSteps DragOut = steps({{{0.25, 0.25}, 1}, {{0.5, 0.5}, 1}, {{0.75, 0.75}, 1}, {{0.75, 0.75}, 0}});

QStringList undoTexts()
{
    const QUndoStack &stack = *App::instance()->undoStack();
    QStringList texts;
    for (int i = 0; i < stack.count(); ++i)
        texts << stack.text(i);
    return texts;
}

QSharedPointer<Tool> draggedShape(const QString &kind, const Brush &brush, const QPointF &from, const QPointF &to,
                                  GraphicsViewport *source)
{
    QSharedPointer<Tool> shape;
    if (kind == QLatin1String("quad"))
        shape = QSharedPointer<ToolQuad>::create(brush);
    else if (kind == QLatin1String("fsq"))
        shape = QSharedPointer<ToolFSQ>::create(brush);
    else
        shape = QSharedPointer<ToolMesh>::create(brush);
    // The feeder is built without a layer.
    InputFeeder feeder(shape, false);
    feeder.mSource = source;
    // Press at from, move to to with the button held, then release there.
    feeder.play({{from, 1}, {to, 1}, {to, 0}});
    return shape;
}
