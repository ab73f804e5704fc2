#ifndef WEBADDRESS_H
#define WEBADDRESS_H

#include <QString>
#include <QUrl>

// The maker's web addresses, from the settings group "Web" with https
// defaults, so a mirror (or a test's local server) can stand in for them.
// "WebSite" is the host of the pages and files the program opens or fetches,
// "NewsSite" the host of the news feed.
QUrl webAddress(const char *key, const QString &fallback);

// A page or file of "WebSite": the path replaces the setting's own, the query
// is added when given.
QUrl webSitePage(const QString &path, const QString &query = QString());

// A page or file of "NewsSite".
QUrl newsSitePage(const QString &path);

#endif // WEBADDRESS_H
