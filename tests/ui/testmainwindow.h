/*
 * Stands in for the main window behind InterfaceMainWindow. It hands back itself and whatever
 * output window is assigned, ignores registrations, and returns empty textures, layers and
 * widgets. It only counts Escape events and tool-decoration marks, so a test can check how often
 * the work area asked for each.
 */
#ifndef TESTMAINWINDOW_H
#define TESTMAINWINDOW_H

#include "app/interfacemainwindow.h"

#include <QMainWindow>

// A main window that only counts what the work area asks of it.
class TestMainWindow : public QMainWindow, public InterfaceMainWindow
{
    Q_OBJECT

public:
    QMainWindow *mainWindow() override { return this; }
    QWindow *outputWindow() const override { return mOutput; }
    void registerDockWidget(QDockWidget *) override {}
    void addBrushSource(QObject *) override {}
    void addTextureSource(QObject *) override {}
    void addPresetInterface(PresetInterface *) override {}
    void addPictureInterface(PictureInterface *) override {}
    QWidget *addTexture(const QString &) override { return nullptr; }
    QSharedPointer<Texture> brushTexture0() const override { return {}; }
    QSharedPointer<Texture> brushTexture1() const override { return {}; }
    void escapeEvent() override { ++mEscapes; }
    QSharedPointer<InterfaceLayer> findLayer(const QUuid &) const override { return {}; }
    void editTool(QSharedPointer<InterfaceLayer>, QSharedPointer<InterfaceTool>) override {}
    void markToolDecoration() override { ++mMarks; }

    // Null until assigned; outputWindow returns it as it stands.
    QWindow *mOutput = nullptr;
    int mEscapes = 0;
    int mMarks = 0;
};

#endif // TESTMAINWINDOW_H
