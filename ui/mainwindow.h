#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include <QMainWindow>

// The program's main window: opens the outputs at start-up, drives every
// tick while open, and loads the picture named on the command line once
// OpenGL is ready.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);

    void setLoadFileName(const QString &fileName);
    void loadPainting(const QString &fileName);

    // True while a shape is being drawn or edited with the main brush's
    // record shared by it.
    bool editing() const;
    void setEditing(bool on);

public slots:
    void outputsOpen();
    void onContextInitialised();
    // The per-tick driver, on the middle frame signal.
    void onGlobalTimer(qint64 time);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QString mLoadFileName;
};

#endif // MAINWINDOW_H
