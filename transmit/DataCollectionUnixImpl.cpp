/*
 * Finds mail programs on a Unix-like system and builds the command line that starts one of them
 * with a report attached. emailTools() searches the given folders once and keeps the absolute
 * paths in m_tools, so later calls return that list. composeArguments() picks the argument style
 * by whether the tool is xdg-email, using composeRequest() for the others. An empty argument list
 * means no request could be built.
 */
#include "DataCollectionUnixImpl.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

const char *const ComposeNames[] = {"netscape", "mozilla", "thunderbird"};
const char *const XdgEmailName = "xdg-email";

} // namespace

CrvC_DataCollectionUnixImpl::CrvC_DataCollectionUnixImpl(const QStringList &folders) : m_folders(folders)
{
}

QStringList CrvC_DataCollectionUnixImpl::defaultFolders()
{
    // The fixed folders go after PATH, so PATH's entries are searched first; the split drops empty
    // entries from "::" or a trailing colon, e.g. PATH "/a::/b" gives /a, /b, /usr/bin/, and so
    // on.
    const QString path =
        qEnvironmentVariable("PATH") + QLatin1String(":/usr/bin/:/usr/X11R6/bin/:/usr/dt/bin/");
    return path.split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

QStringList CrvC_DataCollectionUnixImpl::emailTools()
{
    // An empty list counts as not yet searched, so a search that found nothing runs again on the
    // next call.
    if (!m_tools.isEmpty())
        return m_tools;

    QStringList directories;
    for (const QString &directory : m_folders) {
        // Folders that are missing or are not directories are dropped before any program is looked
        // for.
        if (QFileInfo(directory).isDir())
            directories << directory;
    }

    auto addIfPresent = [this](const QString &directory, const char *name) {
        const QFileInfo program(QDir::cleanPath(directory + QLatin1Char('/') + QLatin1String(name)));
        if (!program.exists() || program.isDir())
            return false;
        const QString absolute = QDir::cleanPath(program.absoluteFilePath());
        // A program reached through two folders (e.g. PATH also lists /usr/bin) is kept once, in
        // its first place.
        if (!m_tools.contains(absolute))
            m_tools << absolute;
        return true;
    };
    // Folder order outranks name order: every compose program of the first folder comes before any
    // program of the second.
    for (const QString &directory : directories) {
        for (const char *name : ComposeNames)
            addIfPresent(directory, name);
    }
    // The desktop's own way to the user's mail program: the first on the path.
    for (const QString &directory : directories) {
        // Only the first xdg-email found is kept, and it always comes after every compose program.
        if (addIfPresent(directory, XdgEmailName))
            break;
    }
    return m_tools;
}

QStringList CrvC_DataCollectionUnixImpl::composeArguments(const QString &tool, const QString &to,
                                                          const QString &subject, const QString &body,
                                                          const QString &file)
{
    if (isXdgEmail(tool)) {
        QStringList arguments{QStringLiteral("--subject"), subject};
        if (!body.isEmpty())
            arguments << QStringLiteral("--body") << body;
        return arguments << QStringLiteral("--attach") << file << to;
    }
    const QString request = composeRequest(to, subject, body, file);
    // A single quote in a value leaves no request, and the caller gets no arguments.
    if (request.isEmpty())
        return QStringList();
    return QStringList{QStringLiteral("-compose"), request};
}

QString CrvC_DataCollectionUnixImpl::composeRequest(const QString &to, const QString &subject,
                                                    const QString &body, const QString &file)
{
    for (const QString *value : {&to, &subject, &body}) {
        if (value->contains(QLatin1Char('\'')))
            return QString();
    }
    const QString attachment =
        QLatin1String("file://") + QString::fromLatin1(QUrl::toPercentEncoding(file, "/"));
    // One arg() call, so that a "%1" inside a value stays as it is.
    return QStringLiteral("to='%1',subject='%2',body='%3',attachment='%4'")
        .arg(to, subject, body, attachment);
}

bool CrvC_DataCollectionUnixImpl::isXdgEmail(const QString &tool)
{
    // Only the file name is compared, so an xdg-email in any folder counts.
    return QFileInfo(tool).fileName() == QLatin1String(XdgEmailName);
}
