/*
 * Both hosts come from settings first. The page helpers take such a host and keep only its scheme,
 * authority and any user info, because they replace the path and query and clear the fragment.
 */
#include "webaddress.h"

#include <QCoreApplication>
#include <QSettings>

namespace {

QUrl siteAddress(const char *key)
{
    return webAddress(key, QStringLiteral("https://%1").arg(QCoreApplication::organizationDomain()));
}

QUrl onSite(QUrl site, const QString &path, const QString &query)
{
    site.setPath(path);
    // An empty query clears any query the setting held. newsSitePage always passes one.
    site.setQuery(query);
    site.setFragment(QString());
    return site;
}

} // namespace

QUrl webAddress(const char *key, const QString &fallback)
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("Web"));
    return QUrl(settings.value(QLatin1String(key), fallback).toString());
}

QUrl webSitePage(const QString &path, const QString &query)
{
    return onSite(siteAddress("WebSite"), path, query);
}

QUrl newsSitePage(const QString &path)
{
    return onSite(siteAddress("NewsSite"), path, QString());
}
