/*
 * Reads the desktop's proxy configuration, either from GNOME's GSettings through the gsettings
 * program or from KDE's kioslaverc file, and reduces both to the same fields: connection flags, a
 * script address, and a manual proxy with its exceptions. current() picks the source. fromGnome()
 * runs gsettings under the caller's deadline and hands the printed text to fromGnomeValues(),
 * which uses gsettingsValue() and gsettingsList() to undo GVariant's quoting. fromKioslaverc()
 * parses the INI-style file and turns proxy entries into host:port through kdeProxyAddress(). Both
 * paths use CrvC_ProxyDiscovery::hostAndPort() to strip a scheme.
 */
#include "DesktopProxySettings.h"

#include "ProxyDiscovery.h"
#include "ProxySource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextStream>

namespace {

const char *const GnomeSchema = "org.gnome.system.proxy";
// A kioslaverc larger than this is not read at all, which gives empty settings.
const qint64 MaxKioslavercBytes = 1024 * 1024;

// gsettings prints one value per call; anything longer is not its answer.
const qint64 MaxGsettingsOutput = 64 * 1024;

// Runs gsettings with `arguments`; false when it cannot run, fails or is
// still running at the deadline.
bool runGsettings(const QString &program, const QStringList &arguments, const CrvC_ProxyDeadline &deadline,
                  QString *output)
{
    QByteArray printed;
    // Any false from run() leaves `output` untouched, so a failed "get" keeps the caller's empty
    // string.
    if (!deadline.run(program, arguments, &printed, MaxGsettingsOutput))
        return false;
    // A null `output` serves calls that are made only for their success, such as list-keys.
    if (output)
        *output = QString::fromUtf8(printed).trimmed();
    return true;
}

} // namespace

CrvC_DesktopProxySettings CrvC_DesktopProxySettings::current(const CrvC_ProxyDeadline &deadline)
{
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    // On KDE gsettings is never run, even when it is installed.
    if (desktop.contains(QLatin1String("KDE"), Qt::CaseInsensitive))
        return fromKioslaverc(kioslavercPath());
    bool gnomeAvailable = false;
    const CrvC_DesktopProxySettings gnome = fromGnome(&gnomeAvailable, deadline);
    // GNOME counts as available once the schema lists its keys, even when its mode is "none"; its
    // empty settings then win over kioslaverc.
    if (gnomeAvailable)
        return gnome;
    // Any other desktop without gsettings or the schema falls back to kioslaverc, which may be
    // absent and give empty settings.
    return fromKioslaverc(kioslavercPath());
}

CrvC_DesktopProxySettings CrvC_DesktopProxySettings::fromGnome(bool *available,
                                                               const CrvC_ProxyDeadline &deadline)
{
    // Cleared first, so that every early return reports GNOME as unavailable.
    if (available)
        *available = false;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (program.isEmpty())
        return CrvC_DesktopProxySettings();
    const QString schema = QString::fromLatin1(GnomeSchema);
    const QString httpsSchema = schema + QLatin1String(".https");
    // list-keys fails when the schema is not installed; "get" would abort.
    if (!runGsettings(program, {QStringLiteral("list-keys"), schema}, deadline, nullptr))
        return CrvC_DesktopProxySettings();
    if (available)
        *available = true;

    QString mode, autoconfigUrl, host, port, ignoreHosts;
    // A failed or timed-out "get" leaves its value empty, which fromGnomeValues() treats as unset.
    auto get = [&](const QString &group, const char *key, QString *value) {
        runGsettings(program, {QStringLiteral("get"), group, QLatin1String(key)}, deadline, value);
    };
    get(schema, "mode", &mode);
    // Only the keys that the mode uses are fetched, each in its own gsettings run under the same
    // deadline.
    if (gsettingsValue(mode) == QLatin1String("auto")) {
        get(schema, "autoconfig-url", &autoconfigUrl);
    } else if (gsettingsValue(mode) == QLatin1String("manual")) {
        get(httpsSchema, "host", &host);
        get(httpsSchema, "port", &port);
        get(schema, "ignore-hosts", &ignoreHosts);
    }
    return fromGnomeValues(mode, autoconfigUrl, host, port, ignoreHosts);
}

CrvC_DesktopProxySettings CrvC_DesktopProxySettings::fromGnomeValues(const QString &mode,
                                                                     const QString &autoconfigUrl,
                                                                     const QString &httpsHost,
                                                                     const QString &httpsPort,
                                                                     const QString &ignoreHosts)
{
    CrvC_DesktopProxySettings settings;
    const QString m = gsettingsValue(mode);
    if (m == QLatin1String("auto")) {
        settings.scriptUrl = gsettingsValue(autoconfigUrl);
        settings.flags =
            settings.scriptUrl.isEmpty() ? CrvC_ProxySource::AutoDetect : CrvC_ProxySource::ScriptAddress;
    } else if (m == QLatin1String("manual")) {
        const QString host = CrvC_ProxyDiscovery::hostAndPort(gsettingsValue(httpsHost));
        if (!host.isEmpty()) {
            const QString port = gsettingsValue(httpsPort);
            settings.manualProxy = host;
            // Port 0 is GNOME's "not set".
            if (port.toInt() > 0 && !host.contains(QLatin1Char(':')))
                settings.manualProxy += QLatin1Char(':') + QString::number(port.toInt());
            // An empty host leaves flags at 0, so manual mode without a host means no proxy.
            settings.flags = CrvC_ProxySource::ManualProxy;
            settings.exceptions = gsettingsList(ignoreHosts);
        }
    }
    return settings;
}

QString CrvC_DesktopProxySettings::gsettingsValue(const QString &printed)
{
    QString value = printed.trimmed();
    // Typed forms such as "uint32 8080" or "@ms nothing".
    if (value.startsWith(QLatin1String("uint32 ")) || value.startsWith(QLatin1String("int32 ")))
        value = value.section(QLatin1Char(' '), 1);
    // Only a value that opens and closes with the same quote is unquoted; then the escaped quote
    // and backslash are undone, e.g. "'a\'b'" gives a'b.
    if (value.size() >= 2 && (value.startsWith(QLatin1Char('\'')) || value.startsWith(QLatin1Char('"')))
        && value.endsWith(value.at(0))) {
        value = value.mid(1, value.size() - 2);
        value.replace(QLatin1String("\\'"), QLatin1String("'"));
        value.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    }
    return value;
}

QStringList CrvC_DesktopProxySettings::gsettingsList(const QString &printed)
{
    QStringList items;
    const QString value = printed.trimmed();
    // Text that is not bracketed, such as an error message, gives no items; "@as []" starts with
    // "@" and so also gives none.
    if (!value.startsWith(QLatin1Char('[')) || !value.endsWith(QLatin1Char(']')))
        return items;
    static const QRegularExpression quoted(
        QStringLiteral("'((?:[^'\\\\]|\\\\.)*)'|\"((?:[^\"\\\\]|\\\\.)*)\""));
    for (auto match = quoted.globalMatch(value); match.hasNext();) {
        const QRegularExpressionMatch item = match.next();
        items << gsettingsValue(item.captured(0));
    }
    return items;
}

QString CrvC_DesktopProxySettings::kioslavercPath()
{
    // The desktop's own location, also where Qt's test mode moves Qt's.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An empty XDG_CONFIG_HOME counts as unset.
    if (config.isEmpty())
        config = QDir::homePath() + QLatin1String("/.config");
    return config + QLatin1String("/kioslaverc");
}

CrvC_DesktopProxySettings CrvC_DesktopProxySettings::fromKioslaverc(const QString &path)
{
    CrvC_DesktopProxySettings settings;
    // Only a regular file of a sensible size: a pipe in its place would block.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > MaxKioslavercBytes)
        return settings;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return settings;

    QString group, type, script, httpsProxy, httpProxy, noProxyFor, reversed;
    QTextStream in(&file);
    // The file is read as UTF-8, whatever the locale says.
    in.setEncoding(QStringConverter::Utf8);
    QString line;
    while (in.readLineInto(&line)) {
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // The group name is what lies between "[" and the first "]"; lines before any header
            // belong to no group and are skipped.
            group = line.mid(1, line.indexOf(QLatin1Char(']')) - 1);
            continue;
        }
        if (group != QLatin1String("Proxy Settings"))
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        // Lines without "=", or that start with it, carry no key and are skipped.
        if (eq <= 0)
            continue;
        QString key = line.left(eq).trimmed();
        // Localised or immutable variants: "key[$i]".
        if (key.contains(QLatin1Char('[')))
            key = key.left(key.indexOf(QLatin1Char('['))).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        // A later entry for the same key replaces an earlier one.
        if (key == QLatin1String("ProxyType"))
            type = value;
        else if (key == QLatin1String("Proxy Config Script"))
            script = value;
        else if (key == QLatin1String("httpsProxy"))
            httpsProxy = value;
        else if (key == QLatin1String("httpProxy"))
            httpProxy = value;
        else if (key == QLatin1String("NoProxyFor"))
            noProxyFor = value;
        else if (key == QLatin1String("ReversedException"))
            reversed = value;
    }

    // A missing or non-numeric ProxyType gives 0, which sets nothing.
    switch (type.toInt()) {
    case 1:
        // The https entry is preferred because uploads go over https; the http entry is the
        // fallback.
        settings.manualProxy = kdeProxyAddress(httpsProxy);
        if (settings.manualProxy.isEmpty())
            settings.manualProxy = kdeProxyAddress(httpProxy);
        if (!settings.manualProxy.isEmpty())
            settings.flags = CrvC_ProxySource::ManualProxy;
        // Items of NoProxyFor are comma-separated and trimmed, and empty ones are dropped, e.g. "
        // a, ,b" gives a and b.
        for (const QString &entry : noProxyFor.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (!entry.trimmed().isEmpty())
                settings.exceptions << entry.trimmed();
        }
        // The exceptions and their reversal are kept even when no proxy address was found.
        settings.reversedExceptions = reversed.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        break;
    case 2:
        // The script address is taken as written, without hostAndPort().
        settings.scriptUrl = script;
        if (!script.isEmpty())
            settings.flags = CrvC_ProxySource::ScriptAddress;
        break;
    case 3:
        settings.flags = CrvC_ProxySource::AutoDetect;
        break;
    default:
        break;
    }
    return settings;
}

QString CrvC_DesktopProxySettings::kdeProxyAddress(const QString &value)
{
    QString text = value.trimmed();
    // Newer KDE writes "scheme://host port", older "scheme://host:port".
    const int space = text.lastIndexOf(QLatin1Char(' '));
    QString port;
    if (space > 0) {
        port = text.mid(space + 1).trimmed();
        text = text.left(space).trimmed();
    }
    text = CrvC_ProxyDiscovery::hostAndPort(text);
    // A port already in the address wins over the spaced one, and a port of 0 or a non-numeric
    // port is dropped.
    if (!text.isEmpty() && port.toInt() > 0 && !text.contains(QLatin1Char(':')))
        text += QLatin1Char(':') + QString::number(port.toInt());
    return text;
}
