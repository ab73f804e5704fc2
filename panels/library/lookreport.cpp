/*
 * Counts looks per file name, so that overlapping begin and end calls for one file balance. A
 * single-shot bound timer calls tell on timeout. Files already named in a box are marked told and
 * stop holding the box back.
 */
#include "lookreport.h"

#include <algorithm>

LookReport::LookReport(const std::function<void()> &tell, QObject *parent)
    : QObject(parent)
    , mTell(tell)
{
    mBound.setSingleShot(true);
    connect(&mBound, &QTimer::timeout, this, [this]() { mTell(); });
}

void LookReport::begin(const QString &file)
{
    // A new look for a file that was already told of makes it count again toward the next box.
    ++mLooking[file];
    mTold.remove(file);
    if (!mBound.isActive())
        mBound.start(BoundMs);
}

void LookReport::end(const QString &file)
{
    // An end for a file that was never begun is ignored, and only the last of its overlapping
    // looks removes it.
    auto looking = mLooking.find(file);
    if (looking == mLooking.end())
        return;
    if (--*looking == 0) {
        mLooking.erase(looking);
        mTold.remove(file);
    }
    // A file told of as still looked for holds back no later box: what ends
    // after the bound is told after a bound of its own.
    if (due())
        mBound.stop();
    else if (!mBound.isActive())
        mBound.start(BoundMs);
}

bool LookReport::due() const
{
    // True when nothing is looked for at all.
    return std::all_of(mLooking.keyBegin(), mLooking.keyEnd(),
                       [this](const QString &file) { return mTold.contains(file); });
}

QStringList LookReport::stillLooking() const
{
    QStringList files;
    for (auto file = mLooking.keyBegin(); file != mLooking.keyEnd(); ++file) {
        if (!mTold.contains(*file))
            files << *file;
    }
    files.sort();
    return files;
}

void LookReport::told()
{
    for (auto file = mLooking.keyBegin(); file != mLooking.keyEnd(); ++file)
        mTold.insert(*file);
    mBound.stop();
}

void LookReport::tellAgainAfter(int afterMs)
{
    if (!mLooking.isEmpty())
        mBound.start(afterMs);
}
