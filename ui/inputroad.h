#ifndef INPUTROAD_H
#define INPUTROAD_H

#include "picture/tools/inputpoint.h"
#include "picture/tools/shapecommands/commandtoolmeshgrid.h"
#include "picture/tools/tooltype.h"

#include <QColor>
#include <QObject>
#include <QSharedPointer>
#include <QVariantList>
#include <QWeakPointer>

class BrushControl;
class ColourCalculator;
class InterfaceLayer;
class InterfaceTool;
class LayerBase;
class MappingWidget;
class OutputControl;
class QAction;
class QDoubleSpinBox;
class QUndoCommand;
class StrokeWidget;
class Tool;
class ToolEditor;
class WorkArea;

// The road from input samples to shapes: every sample of the pointer, the
// pen or remote input ends here and draws, edits, drags or picks shapes
// through undo commands, in the layer that the work area's mode names. It
// holds the current tool type, starts, ends, cancels and deletes shapes,
// keeps Done and Cancel enabled while there is something to finish or
// cancel, and carries out Duplicate and the mesh refinement actions.
class InputRoad : public QObject
{
    Q_OBJECT

public:
    // The widgets and actions of the main window's form the road reads and drives.
    struct Form
    {
        WorkArea *workArea = nullptr;
        ColourCalculator *colours = nullptr;
        MappingWidget *mapping = nullptr;
        StrokeWidget *stroke = nullptr;
        QDoubleSpinBox *lineWidth = nullptr;
        QAction *done = nullptr;
        QAction *cancel = nullptr;
        // Checked: mesh subdivision is cubic, else linear.
        QAction *cubicMesh = nullptr;
    };

    // The editor is what the shape commands reach to finish or resume a shape.
    InputRoad(ToolEditor *editor, BrushControl *brush, OutputControl *output, const Form &form,
              QObject *parent = nullptr);

    // True while a shape is being drawn or edited with the main brush's
    // record shared by it.
    static bool editing();
    static void setEditing(bool on);
    ToolType toolType() const { return mToolType; }
    ToolType previousToolType() const { return mPreviousToolType; }
    // The tool types as stored, without finishing anything.
    void restoreToolTypes(ToolType current, ToolType previous);
    // The shape being edited is finished before the tool changes.
    void setToolType(ToolType type);
    // Between the Edit tool and the tool used before it.
    void toggleEdit();

    // Resumes editing the shape on its layer; nothing while there are no layers.
    void editTool(const QSharedPointer<InterfaceLayer> &layer, const QSharedPointer<InterfaceTool> &shape);
    // Editing resumes with Done and Cancel enabled, and the work area repaints.
    void resumeCancelledEditing();

public slots:
    // A sample in picture coordinates: draws, edits, moves or picks shapes.
    void inputEvent(InputPoint sample);
    // Remote input: (x, y) in picture coordinates, and button 1 as a number above 0.
    void oscInput(const QString &path, const QVariantList &values);
    void oscButtonLeft(const QString &path, const QVariantList &values);
    // Remote input: one number 0..1 sets a component of the brush's first colour.
    void oscColourR(const QString &path, const QVariantList &values);
    void oscColourG(const QString &path, const QVariantList &values);
    void oscColourB(const QString &path, const QVariantList &values);
    void oscColourA(const QString &path, const QVariantList &values);
    // Ends the editing of the shape being edited through an undoable step;
    // nothing while none is.
    void escapeEvent();
    // Finishes the current shape of the layer the work area's mode names.
    void escapeEvent2();
    void toolDone();
    void toolCancel();
    // While a shape is being edited it is cancelled, else the selected shape is deleted.
    void deleteTool();
    void duplicate();
    // Refines or coarsens the grid of the current layer's mesh being edited.
    void changeMesh(CommandToolMeshGrid::Change change);
    // The line-width box: the width of the line shape being edited.
    void lineWidthChanged(double width);

signals:
    // A sample with button 1 down, or the one that released it, was taken.
    void updateOutput();

private:
    // The layer that shapes are drawn into in the work area's mode: the
    // current layer, or the selected layer's mask while masking. In Mapping
    // mode the current layer when `inMapping`, else none.
    QSharedPointer<LayerBase> modeLayer(bool inMapping) const;
    // The layer's shape being edited, while a shape is being edited.
    static QSharedPointer<Tool> currentShape(const QSharedPointer<LayerBase> &layer);
    // The shape a sample points at: the one being edited, the one being
    // dragged, or the top-most finished one under the pointer.
    QSharedPointer<Tool> sampleTarget(const QSharedPointer<LayerBase> &layer, const InputPoint &sample) const;
    // A Shift drag moves the dragged shape; true while one is being dragged.
    bool dragTool(const InputPoint &sample, bool press1, const QSharedPointer<Tool> &target);
    void editWithSample(const QSharedPointer<LayerBase> &layer, const InputPoint &sample, bool press1, bool release1,
                        const QSharedPointer<Tool> &target);
    void startShape(const QSharedPointer<LayerBase> &layer, const InputPoint &sample);
    // The creation command of a shape of the current tool type.
    QUndoCommand *creationCommand(const QSharedPointer<LayerBase> &layer) const;
    void setDoneCancelEnabled(bool done, bool cancel);
    // Editing ends: Done, Cancel and the line-width box are disabled.
    void leaveEditing();
    // The shape being edited left its layer: editing ends.
    void shapeRemoved(const QSharedPointer<InterfaceLayer> &layer, const QSharedPointer<InterfaceTool> &shape);
    void updateLineWidthBox(const QSharedPointer<Tool> &shape);
    void setColourComponent(const QVariantList &values, void (QColor::*setComponent)(qreal));

    ToolEditor *mEditor = nullptr;
    BrushControl *mBrush = nullptr;
    OutputControl *mOutput = nullptr;
    Form mForm;
    ToolType mToolType = ToolType::Brush;
    ToolType mPreviousToolType = ToolType::Brush;
    InputPoint mLastInput;
    // The shape being moved by a Shift drag.
    QWeakPointer<Tool> mDraggedTool;
    // Time of the last button-1 release with the Edit tool, for double clicks.
    qint64 mLastReleaseTime = 0;
    bool mRemoteButton = false;
    bool mRemoteButtonWasDown = false;
    qint64 mRemotePressTime = 0;
};

#endif // INPUTROAD_H
