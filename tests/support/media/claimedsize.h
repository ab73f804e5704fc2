#ifndef CLAIMEDSIZE_H
#define CLAIMEDSIZE_H

#include <QByteArray>
#include <QSize>

// A PNG or JPEG file of a small picture whose header claims the size: a
// file of a few bytes that a reader believing its header would allocate
// gigabytes for. Empty for a JPEG without a start-of-frame segment.
QByteArray claimingSize(const QByteArray &file, const QSize &size);

#endif // CLAIMEDSIZE_H
