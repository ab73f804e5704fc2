#ifndef OPENEDADDRESSES_H
#define OPENEDADDRESSES_H

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

// Takes the place of the desktop's handlers for the given schemes while it
// lives, and records the addresses they would have opened.
class OpenedAddresses : public QObject
{
    Q_OBJECT

public:
    explicit OpenedAddresses(const QStringList &schemes)
        : mSchemes(schemes)
    {
        for (const QString &scheme : mSchemes)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~OpenedAddresses() override
    {
        for (const QString &scheme : mSchemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }

    QList<QUrl> addresses;

public slots:
    void open(const QUrl &address) { addresses << address; }

private:
    QStringList mSchemes;
};

#endif // OPENEDADDRESSES_H
