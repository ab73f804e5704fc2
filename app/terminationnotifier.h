#ifndef TERMINATIONNOTIFIER_H
#define TERMINATIONNOTIFIER_H

#include <QObject>

class QSocketNotifier;

// Turns SIGINT (Ctrl+C in the terminal), SIGTERM and SIGHUP (the terminal
// closed, a remote session dropped) into a Qt signal on the GUI thread, so
// the program can shut down in order instead of dying. The
// handlers only write the signal number into a socket pair; everything else
// happens in the event loop. One instance at a time.
class TerminationNotifier : public QObject
{
    Q_OBJECT

public:
    // Catches the three signals from now on, before any application object
    // exists: each is kept until a notifier is made and reports it.
    static void catchSignals();

    // Reports the signals caught since catchSignals(), then each new one.
    explicit TerminationNotifier(QObject *parent = nullptr);
    // Ignores the three signals from now on: the program is ending, and a
    // repeated Ctrl+C, SIGTERM or SIGHUP must not cut short the writing of its
    // settings.
    ~TerminationNotifier() override;

signals:
    void terminationRequested(int signalNumber);

private:
    void onReadable();

    QSocketNotifier *mNotifier = nullptr;
};

#endif // TERMINATIONNOTIFIER_H
