#ifndef INPUTFEEDER_H
#define INPUTFEEDER_H

#include "picture/layers/layerbase.h"
#include "picture/tools/inputpoint.h"
#include "picture/tools/tool.h"

#include <QMetaType>
#include <QPointF>
#include <QSharedPointer>
#include <QStringList>
#include <QVector>

#include <initializer_list>

class GraphicsViewport;
class QWindow;

// One input sample of a test sequence: a position in picture coordinates and
// the buttons held (1 button 1, 2 button 2).
struct InputStep
{
    QPointF mPosition;
    quint32 mButtons;
};
using InputSteps = QVector<InputStep>;
Q_DECLARE_METATYPE(InputSteps)

// A press of the buttons at a point and the release there.
InputSteps click(const QPointF &position, quint32 buttons = 1);
// The samples as written, for table rows.
InputSteps steps(std::initializer_list<InputStep> list);
// Button 1 held from (0.25, 0.25) through the middle to (0.75, 0.75), then released.
extern const InputSteps DragOut;
// The texts of the application's undo entries, oldest first.
QStringList undoTexts();

// A quad, full-screen quad or mesh ("quad", "fsq", "mesh") dragged out from
// one point to another with the brush, the samples coming from the viewport given.
QSharedPointer<Tool> draggedShape(const QString &kind, const Brush &brush, const QPointF &from, const QPointF &to,
                                  GraphicsViewport *source = nullptr);

// Feeds a shape samples as the main window does: the shape is the current
// shape of a layer named by every sample, the press counter goes up on every
// press, and each sample comes with the one before.
class InputFeeder
{
public:
    // Without a layer the samples name none, so the shape pushes no command.
    explicit InputFeeder(QSharedPointer<Tool> shape, bool withLayer = true);

    void sample(const QPointF &position, quint32 buttons);
    void play(const InputSteps &steps);
    // Plays the steps with the Control key held down in the window when control is set.
    void play(const InputSteps &steps, QWindow *window, bool control);

    QSharedPointer<LayerBase> mLayer;
    // The viewport the samples come from; none by default.
    GraphicsViewport *mSource = nullptr;

private:
    QSharedPointer<Tool> mShape;
    InputPoint mPrevious;
};

#endif // INPUTFEEDER_H
