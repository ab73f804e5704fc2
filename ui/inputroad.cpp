/*
 * Turns pointer, pen and remote samples into work on shapes in the layer that the work area's mode
 * names. inputEvent compares each sample with the previous one to find presses and releases, then
 * picks the target shape. A Shift drag moves that shape; otherwise the sample goes to the shape
 * being edited, or starts a new shape through an undo command. The editing flag is kept on the
 * application object, so escape, done, cancel, delete and the removal signal all read and clear
 * the same state. Each of them also keeps the Done and Cancel actions and the line-width box in
 * step. Remote messages build samples with their own button state and press time before taking the
 * same path, and colour messages set one component of the brush's first colour.
 */
#include "inputroad.h"

#include "app/app.h"
#include "app/events/eventtool.h"
#include "interfaces/interfacelayer.h"
#include "panels/brushsettings/mappingwidget.h"
#include "panels/brushsettings/strokewidget.h"
#include "panels/colour/colourcalculator.h"
#include "picture/layers/layer.h"
#include "picture/render/graphicsviewport.h"
#include "picture/tools/shapecommands/commandduplicate.h"
#include "picture/tools/shapecommands/commandtoolcancel.h"
#include "picture/tools/shapecommands/commandtoolcreate.h"
#include "picture/tools/shapecommands/commandtooldelete.h"
#include "picture/tools/shapecommands/commandtoolend.h"
#include "picture/tools/shapecommands/commandtoolmove.h"
#include "picture/tools/shapes/toolbezier.h"
#include "picture/tools/shapes/toolbrush.h"
#include "picture/tools/shapes/toolfsq.h"
#include "picture/tools/shapes/toolline.h"
#include "picture/tools/shapes/toolmesh.h"
#include "picture/tools/shapes/toolpolygon.h"
#include "picture/tools/shapes/toolquad.h"
#include "picture/tools/shapes/tooltristrip.h"
#include "picture/tools/tooleditor.h"
#include "ui/brush/brushcontrol.h"
#include "ui/outputcontrol.h"
#include "ui/workarea/workarea.h"
#include "ui/workarea/workareaviewport.h"

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>

InputRoad::InputRoad(ToolEditor *editor, BrushControl *brush, OutputControl *output, const Form &form, QObject *parent)
    : QObject(parent)
    , mEditor(editor)
    , mBrush(brush)
    , mOutput(output)
    , mForm(form)
{
    // Edits in the box reach the shape being edited; updateLineWidthBox blocks this signal while
    // it only shows a shape's width, so showing never writes back.
    connect(form.lineWidth, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &InputRoad::lineWidthChanged);
    // A shape leaving its layer, by an undone creation or a cancel, can end editing here without
    // any sample arriving.
    connect(App::instance()->events()->tool(), &EventTool::toolRemoved, this, &InputRoad::shapeRemoved);
}

bool InputRoad::editing()
{
    return App::instance()->toolEditing();
}

// The flag lives on the application object, where the brushes read it.
void InputRoad::setEditing(bool on)
{
    App::instance()->setToolEditing(on);
}

void InputRoad::restoreToolTypes(ToolType current, ToolType previous)
{
    mToolType = current;
    mPreviousToolType = previous;
}

void InputRoad::setToolType(ToolType type)
{
    // The shape being edited is ended with an undoable step before the type changes, so the new
    // tool never receives samples meant for the old shape.
    escapeEvent();
    mToolType = type;
}

void InputRoad::toggleEdit()
{
    escapeEvent();
    // Pressing twice returns to the tool used before Edit: mPreviousToolType is written only on
    // the way into Edit, so leaving Edit restores it unchanged.
    if (mToolType == ToolType::Edit) {
        mToolType = mPreviousToolType;
    } else {
        mPreviousToolType = mToolType;
        mToolType = ToolType::Edit;
    }
}

QSharedPointer<LayerBase> InputRoad::modeLayer(bool inMapping) const
{
    App *app = App::instance();
    QSharedPointer<InterfaceLayer> layer;
    // Mapping mode yields a layer only when inMapping is true. inputEvent passes false, so pointer
    // samples draw nothing there, while escape, cancel and line-width changes pass true and still
    // reach the current layer's shape.
    switch (mForm.workArea->editMode()) {
    case EditMode::Editor:
        layer = app->currentLayer();
        break;
    case EditMode::Mapping:
        if (inMapping)
            layer = app->currentLayer();
        break;
    case EditMode::Masking:
        layer = app->selectedLayerMask();
        break;
    }
    // The cast gives null when the interface layer is not a LayerBase, and every caller treats
    // that as no layer.
    return qSharedPointerDynamicCast<LayerBase>(layer);
}

QSharedPointer<Tool> InputRoad::currentShape(const QSharedPointer<LayerBase> &layer)
{
    if (!layer || !layer->hasCurrentTool())
        return QSharedPointer<Tool>();
    // Null when the layer's current tool is not a Tool.
    return qSharedPointerDynamicCast<Tool>(layer->currentTool());
}

void InputRoad::inputEvent(InputPoint sample)
{
    GraphicsViewport *viewport = mOutput->viewport();
    // Without an output viewport the sample is still remembered, so the next sample's press and
    // release are measured against it.
    if (!viewport) {
        mLastInput = sample;
        return;
    }
    // Presses and releases are edges between samples. Button 1 down now and up in the previous
    // sample is a press; down in both samples is neither.
    const bool press1 = sample.button1() && !mLastInput.button1();
    const bool press2 = sample.button2() && !mLastInput.button2();
    const bool release1 = !sample.button1() && mLastInput.button1();
    App *app = App::instance();
    // Either button's press is reported to the application before any undo command of this sample
    // is pushed.
    if (press1 || press2)
        app->beginPress();

    // Mapping mode edits mapping points in the work area itself.
    const QSharedPointer<LayerBase> layer = modeLayer(false);
    if (!layer)
        return;
    // The sample carries its layer on to the shapes that receive it.
    sample.mLayer = layer;
    // The output's cross follows the pointer, and so do the work area's handles.
    viewport->setCursorPosition(sample.mPosition);
    viewport->setToolDecorationChanged();

    // The selection changes only when the target differs, so the line-width box is rewritten only
    // then, not on every sample while the user types into it.
    const QSharedPointer<Tool> target = sampleTarget(layer, sample);
    if (target != app->selectedShape()) {
        app->setSelectedShape(target);
        updateLineWidthBox(target);
    }
    // A Shift drag takes the whole sample: while a shape is dragged, the shape being edited sees
    // nothing and no new shape starts.
    if (!dragTool(sample, press1, target))
        editWithSample(layer, sample, press1, release1, target);

    // On the release of button 1, the layer is marked for update once more, after the last sample
    // of a stroke or drag.
    if (mLastInput.button1() && !sample.button1())
        layer->setUpdate(true);
    // Output updates are asked for from the press through the releasing sample, not while the
    // pointer only hovers.
    if (mLastInput.button1() || sample.button1())
        emit updateOutput();
    // Stored last, so every step above compared against the previous sample.
    mLastInput = sample;
}

QSharedPointer<Tool> InputRoad::sampleTarget(const QSharedPointer<LayerBase> &layer, const InputPoint &sample) const
{
    // While editing, the edited shape is the target even when the pointer is off the picture,
    // because it is returned before the cursor check.
    if (editing()) {
        if (const QSharedPointer<Tool> shape = currentShape(layer))
            return shape;
    }
    // Only while the pointer is over the picture.
    if (!mOutput->viewport()->cursorActive())
        return QSharedPointer<Tool>();
    // A dragged shape stays the target even where a hit test would find another shape or none.
    if (const QSharedPointer<Tool> dragged = mDraggedTool.toStrongRef())
        return dragged;
    return WorkAreaViewport::toolAt(layer, sample.mPosition, true);
}

bool InputRoad::dragTool(const InputPoint &sample, bool press1, const QSharedPointer<Tool> &target)
{
    const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
    // A Shift press makes the target the dragged shape, even when the target is null; releasing
    // button 1 drops it. While the button stays down, the choice holds even if Shift is let go.
    if (press1 && modifiers.testFlag(Qt::ShiftModifier))
        mDraggedTool = target;
    else if (!sample.button1())
        mDraggedTool.clear();

    // A weak pointer: a shape deleted during the drag reads as null, and the drag ends.
    const QSharedPointer<Tool> dragged = mDraggedTool.toStrongRef();
    if (!sample.button1() || !dragged)
        return false;
    // The move is the step from the previous sample. For example, from (10,10) to (14,12) pushes a
    // move by (4,2), or by (0.4,0.2) with Ctrl held.
    QPointF delta = sample.mPosition - mLastInput.mPosition;
    // The press sample only starts the drag; each later sample that moves pushes its own undo
    // command.
    if (!press1 && !delta.isNull()) {
        // Ctrl moves finely.
        if (modifiers.testFlag(Qt::ControlModifier))
            delta *= 0.1;
        App::instance()->undoStack()->push(new CommandToolMove(dragged, delta));
    }
    // True also for the press and for samples that do not move, so nothing is edited or started
    // while dragging.
    return true;
}

// The three cases are taken in order, each seeing the editing state the one
// before left: a press that finds the edited shape gone starts a new one.
void InputRoad::editWithSample(const QSharedPointer<LayerBase> &layer, const InputPoint &sample, bool press1,
                               bool release1, const QSharedPointer<Tool> &target)
{
    if (editing()) {
        const QSharedPointer<Tool> shape = currentShape(layer);
        // The shape's inputEvent reports whether it wants more samples; false, or no shape at all,
        // ends editing.
        setEditing(shape && shape->inputEvent(sample, mLastInput));
        if (shape)
            layer->setUpdate(true);
        // Done and Cancel are disabled as soon as the shape takes no more input.
        if (!editing())
            setDoneCancelEnabled(false, false);
    }
    // Double click with the Edit tool: two releases within the platform's double-click interval
    // open the target for editing. For example, with a 400 ms interval, releases at 1000 ms and
    // 1300 ms are 300 ms apart and open the target.
    if (!editing() && release1 && mToolType == ToolType::Edit) {
        // Signed: a clock that went back is no double click.
        const qint64 sinceRelease = sample.mTime - mLastReleaseTime;
        if (target && sinceRelease < qint64(QApplication::doubleClickInterval())) {
            App::instance()->editTool(layer, target);
            App::instance()->setSelectedShape(QSharedPointer<InterfaceTool>());
        }
        // Every release with the Edit tool restarts the interval, whether or not it opened a
        // shape.
        mLastReleaseTime = sample.mTime;
    }
    if (!editing() && press1 && mToolType != ToolType::Edit)
        startShape(layer, sample);
}

void InputRoad::startShape(const QSharedPointer<LayerBase> &layer, const InputPoint &sample)
{
    // The brush is prepared and given the panel's colour and the press position before the
    // creation command takes it.
    mBrush->prepareBrush();
    mBrush->brush().setColor1(mForm.colours->colour());
    mBrush->brush().setOriginInput(sample.mPosition);
    mForm.mapping->prepareForTool(mToolType);
    // Strokes end with the release: there is nothing to finish or cancel.
    const bool stroke = mToolType == ToolType::Brush || mToolType == ToolType::Roller;
    // Shapes other than strokes get both Done and Cancel, because they take more samples after
    // this press.
    setDoneCancelEnabled(!stroke, !stroke);
    // The layer's current shape is read only after the push, to reach the shape that the command
    // made.
    App::instance()->undoStack()->push(creationCommand(layer));
    const QSharedPointer<Tool> shape = currentShape(layer);
    // The press sample itself is the new shape's first input; a shape that takes only one sample
    // ends editing at once.
    setEditing(shape && shape->inputEvent(sample, mLastInput));
    layer->setUpdate(true);
    updateLineWidthBox(shape);
}

QUndoCommand *InputRoad::creationCommand(const QSharedPointer<LayerBase> &layer) const
{
    const Brush &brush = mBrush->brush();
    // Each tool type maps to its creation command. FSQ, Edit and any value not listed fall through
    // to CommandToolFSQ.
    switch (mToolType) {
    case ToolType::Brush:
        return new CommandToolBrushDraw(layer, brush, mForm.stroke->strokeSettings());
    case ToolType::Roller:
        return new CommandToolTriStripDraw(layer, brush, mForm.stroke->strokeSettings());
    case ToolType::Quad:
        return new CommandToolQuadDraw(layer, brush);
    case ToolType::Polygon:
        return new CommandToolPolygonStart(layer, brush);
    case ToolType::Pixels:
    case ToolType::Lines:
    case ToolType::Path:
    case ToolType::Loop:
    case ToolType::Rays:
        // The line type is the tool type's distance from Pixels, so Pixels gives line type 0. The
        // box's current value becomes the starting width.
        return new CommandToolLineStart(layer, brush, ToolLine::LineType(int(mToolType) - int(ToolType::Pixels)),
                                        mForm.lineWidth->value());
    case ToolType::Bezier:
        return new CommandToolBezierStart(layer, brush);
    case ToolType::Mesh:
        return new CommandToolMeshStart(layer, brush);
    case ToolType::FSQ:
    case ToolType::Edit:
        break;
    }
    return new CommandToolFSQ(layer, brush);
}

void InputRoad::setDoneCancelEnabled(bool done, bool cancel)
{
    mForm.done->setEnabled(done);
    mForm.cancel->setEnabled(cancel);
}

void InputRoad::updateLineWidthBox(const QSharedPointer<Tool> &shape)
{
    // qobject_cast gives null for a null shape or for any shape that is not a line, and that
    // disables the box.
    const auto *line = qobject_cast<ToolLine *>(shape.data());
    mForm.lineWidth->setEnabled(line);
    if (!line)
        return;
    // Showing a shape's width changes no shape.
    const QSignalBlocker blocker(mForm.lineWidth);
    mForm.lineWidth->setValue(line->lineWidth());
}

void InputRoad::lineWidthChanged(double width)
{
    // With inMapping true, the width box still reaches the current layer's shape in Mapping mode.
    // Nothing changes when no shape is being edited or the shape is not a line.
    if (auto *line = qobject_cast<ToolLine *>(currentShape(modeLayer(true)).data()))
        line->setLineWidth(width);
}

void InputRoad::escapeEvent()
{
    if (!editing())
        return;
    const QSharedPointer<LayerBase> layer = modeLayer(true);
    // When no current shape is found, nothing is pushed and the editing flag stays as it was.
    if (currentShape(layer))
        App::instance()->undoStack()->push(new CommandToolEnd(mEditor, layer));
}

void InputRoad::escapeEvent2()
{
    const QSharedPointer<LayerBase> layer = modeLayer(true);
    const QSharedPointer<Tool> shape = currentShape(layer);
    if (!shape)
        return;
    // Unlike escapeEvent, this needs no editing flag and pushes no undo step: any current shape is
    // finished directly.
    shape->finishEditing();
    layer->setUpdate(true);
    // The finished shape keeps the record; the brush goes on with a copy.
    mBrush->brush().detach();
    leaveEditing();
}

void InputRoad::leaveEditing()
{
    mOutput->markToolDecoration();
    setEditing(false);
    setDoneCancelEnabled(false, false);
    mForm.lineWidth->setEnabled(false);
}

void InputRoad::shapeRemoved(const QSharedPointer<InterfaceLayer> &, const QSharedPointer<InterfaceTool> &shape)
{
    // Its creation undone, or the shape cancelled: nothing is left to finish.
    if (editing() && shape && currentShape(modeLayer(true)) == shape)
        leaveEditing();
}

void InputRoad::toolDone()
{
    // The actions are disabled even when there is nothing to end.
    setDoneCancelEnabled(false, false);
    escapeEvent();
}

void InputRoad::toolCancel()
{
    setDoneCancelEnabled(false, false);
    // Cancel does nothing more outside editing, or when the shape being edited is already gone.
    if (!editing())
        return;
    const QSharedPointer<LayerBase> layer = modeLayer(true);
    if (!currentShape(layer))
        return;
    App::instance()->undoStack()->push(new CommandToolCancel(mEditor, layer));
    App::instance()->setSelectedShape(QSharedPointer<InterfaceTool>());
    layer->setUpdate(true);
    mForm.workArea->updateDisplay();
    setEditing(false);
}

void InputRoad::resumeCancelledEditing()
{
    setEditing(true);
    setDoneCancelEnabled(true, true);
    mForm.workArea->updateDisplay();
}

void InputRoad::deleteTool()
{
    // While editing, Delete means cancel: the unfinished shape is dropped through its own undoable
    // cancel.
    if (editing()) {
        toolCancel();
        return;
    }
    App *app = App::instance();
    // With false, nothing is deleted in Mapping mode.
    const QSharedPointer<LayerBase> layer = modeLayer(false);
    const QSharedPointer<Tool> shape = app->selectedShape();
    if (!layer || !shape)
        return;
    app->undoStack()->push(new CommandToolDelete(layer, shape));
    // A shape off the picture shows no outline.
    app->setSelectedShape(QSharedPointer<InterfaceTool>());
}

void InputRoad::editTool(const QSharedPointer<InterfaceLayer> &layer, const QSharedPointer<InterfaceTool> &shape)
{
    // A null layer, or one that is not a LayerBase, gives null here and returns early.
    auto *base = dynamic_cast<LayerBase *>(layer.data());
    if (!base || !shape)
        return;
    App *app = App::instance();
    // A Layer becomes the current layer; any other layer is selected as the layer mask.
    if (qSharedPointerDynamicCast<Layer>(layer))
        app->setCurrentLayer(layer);
    else
        app->setSelectedLayerMask(layer);
    // The panels now edit the shape's own brush.
    mBrush->brush().setBrushData(shape->brush());
    base->editTool(shape);
    setEditing(true);
    // Done on and Cancel off, unlike resumeCancelledEditing, which enables both.
    setDoneCancelEnabled(true, false);
    mForm.workArea->updateDisplay();
}

void InputRoad::oscInput(const QString &, const QVariantList &values)
{
    GraphicsViewport *viewport = mOutput->viewport();
    // Exactly two values, x then y, are needed; any other count, or no viewport, drops the
    // message.
    if (values.size() != 2 || !viewport)
        return;
    // Remote samples mark the cursor active, so sampleTarget hit-tests them as being on the
    // picture.
    viewport->setCursorActive(true);
    const qint64 now = App::wallClock();
    InputPoint sample(viewport, values.at(0).toFloat(), values.at(1).toFloat(), mRemoteButton, false, now);
    const bool down = sample.button1() || sample.button2();
    // The press time is set by the first down sample, and mPressSeconds counts from it. A press at
    // 5000 ms and a sample at 5750 ms give 0.75 s.
    if (down && !mRemoteButtonWasDown)
        mRemotePressTime = now;
    mRemoteButtonWasDown = down;
    sample.mSeconds = now / 1000.0;
    sample.mPressSeconds = (now - mRemotePressTime) / 1000.0;
    // Remote input carries no pressure, so full pressure is given.
    sample.mPressure = 1.0;
    inputEvent(sample);
}

void InputRoad::oscButtonLeft(const QString &, const QVariantList &values)
{
    if (values.size() == 1)
        mRemoteButton = values.at(0).toFloat() > 0;
}

// The current layer's mesh in every mode of the work area.
void InputRoad::changeMesh(CommandToolMeshGrid::Change change)
{
    const QSharedPointer<ToolMesh> mesh = qSharedPointerDynamicCast<ToolMesh>(WorkAreaViewport::currentLayerShape());
    if (!mesh)
        return;
    QUndoCommand *command = nullptr;
    // Only subdivisions take an interpolation, cubic while the action is checked; the other
    // changes are built without one.
    if (change == CommandToolMeshGrid::SubdivideX || change == CommandToolMeshGrid::SubdivideY)
        command =
            new CommandToolMeshGrid(change, mesh, mForm.cubicMesh->isChecked() ? ToolMesh::Cubic : ToolMesh::Linear);
    else
        command = new CommandToolMeshGrid(change, mesh);
    App::instance()->undoStack()->push(command);
}

void InputRoad::duplicate()
{
    App *app = App::instance();
    const QSharedPointer<InterfaceLayer> layer = app->currentLayer();
    const QSharedPointer<Tool> shape = app->selectedShape();
    // Nothing happens without both a current layer and a selected shape; the list holds just that
    // one shape.
    if (layer && shape)
        app->undoStack()->push(new CommandDuplicate(layer, {shape}));
}

void InputRoad::oscColourR(const QString &, const QVariantList &values)
{
    setColourComponent(values, &QColor::setRedF);
}

void InputRoad::oscColourG(const QString &, const QVariantList &values)
{
    setColourComponent(values, &QColor::setGreenF);
}

void InputRoad::oscColourB(const QString &, const QVariantList &values)
{
    setColourComponent(values, &QColor::setBlueF);
}

void InputRoad::oscColourA(const QString &, const QVariantList &values)
{
    setColourComponent(values, &QColor::setAlphaF);
}

void InputRoad::setColourComponent(const QVariantList &values, void (QColor::*setComponent)(qreal))
{
    if (values.size() != 1)
        return;
    // Only the named component changes. For example, 0.5 sent to the red setter on (0,0,1) gives
    // (0.5,0,1), and 1.7 is bound to 1.
    QColor colour = mBrush->brush().colour1();
    // QColor warns about values outside 0..1 and ignores them.
    (colour.*setComponent)(qBound(0.0, values.at(0).toDouble(), 1.0));
    // The editor shows the new colour against its current base before the brush takes it.
    mEditor->showColour(colour, mEditor->colourBase());
    mBrush->brush().setColor1(colour);
}
