#ifndef LOOKREPORT_H
#define LOOKREPORT_H

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

// The files a Load, a picture or a preset is still looking for or opening,
// for one box that tells what could not be used: the box is due once none is
// left, or BoundMs after a look began or ended with names still looked for
// (the box then tells what failed so far, naming those still looked for), so
// a file on a share that never answers holds back no box, this one's nor a
// later one's.
class LookReport : public QObject
{
    Q_OBJECT

public:
    static constexpr int BoundMs = 10000;

    // tell makes the box; it runs when the bound passes too.
    LookReport(const std::function<void()> &tell, QObject *parent);

    void begin(const QString &file);
    void end(const QString &file);
    // Whether the box is due: nothing is looked for that was not told of.
    bool due() const;
    // The files still looked for that the next box names, in order.
    QStringList stillLooking() const;
    // The box was made: the files still looked for hold back no later box.
    void told();
    // The bound passed and the box was not made yet (the looks left may only
    // be slow): tell runs again after afterMs while files are still looked for.
    void tellAgainAfter(int afterMs);

private:
    std::function<void()> mTell;
    QHash<QString, int> mLooking;
    QSet<QString> mTold;
    QTimer mBound;
};

#endif // LOOKREPORT_H
