#ifndef NETWORKLIBRARIES_H
#define NETWORKLIBRARIES_H

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

// The shared libraries of the network that this process has mapped, by
// name without suffix ("libQt5Network", "bearer/libqgenericbearer"): Qt
// Network and what it brings (OpenSSL, Kerberos, Qt's bearer plug-ins) and
// the program's network module; sorted.
inline QStringList mappedNetworkLibraries()
{
    static const QRegularExpression network(QStringLiteral(
        "/(bearer/[^/.]+|libQt5Network|libssl|libcrypto|libgssapi_krb5|libkrb5|libquenwicknetwork)[^/]*$"));
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        qFatal("Can't read /proc/self/maps");
    QStringList found;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QRegularExpressionMatch match = network.match(QString::fromLocal8Bit(line));
        if (match.hasMatch() && !found.contains(match.captured(1)))
            found.append(match.captured(1));
    }
    found.sort();
    return found;
}

#endif // NETWORKLIBRARIES_H
