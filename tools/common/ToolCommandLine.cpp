#include "ToolCommandLine.h"

#include <cstdio>

ToolCommandLine::ToolCommandLine(const QString &name, const char *usage) : m_name(name), m_usage(usage)
{
    Q_ASSERT(usage);
    // "--name=value" and "--name value" both work; "-abc" is not three flags.
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    m_parser.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}));
    m_parser.addOption(QCommandLineOption(QStringLiteral("version")));
}

void ToolCommandLine::addValueOption(const QString &name, const QString &valueName)
{
    m_parser.addOption(QCommandLineOption(name, QString(), valueName));
}

void ToolCommandLine::addFlag(const QString &name)
{
    m_parser.addOption(QCommandLineOption(name));
}

bool ToolCommandLine::parse(const QStringList &arguments, int minPositional, int maxPositional,
                            const QString &missing)
{
    if (!m_parser.parse(arguments)) {
        QString error = m_parser.errorText(); // "Unknown option 'x'."
        if (error.endsWith(QLatin1Char('.')))
            error.chop(1);
        if (!error.isEmpty())
            error[0] = error.at(0).toLower();
        m_status = usageError(error);
        return false;
    }
    if (m_parser.isSet(QStringLiteral("help"))) {
        std::fputs(m_usage, stdout);
        m_status = Success;
        return false;
    }
    if (m_parser.isSet(QStringLiteral("version"))) {
        std::printf("%s %s\n", qUtf8Printable(m_name), qUtf8Printable(version()));
        m_status = Success;
        return false;
    }
    const qsizetype count = m_parser.positionalArguments().size();
    if (count < minPositional) {
        m_status = usageError(missing);
        return false;
    }
    if (maxPositional >= 0 && count > maxPositional) {
        m_status = usageError(
            QStringLiteral("unexpected argument %1").arg(m_parser.positionalArguments().at(maxPositional)));
        return false;
    }
    return true;
}

int ToolCommandLine::usageError(const QString &message) const
{
    std::fprintf(stderr, "%s: %s (see --help)\n", qUtf8Printable(m_name), qUtf8Printable(message));
    return UsageError;
}

int ToolCommandLine::fail(const QString &message) const
{
    std::fprintf(stderr, "%s: %s\n", qUtf8Printable(m_name), qUtf8Printable(message));
    return Failure;
}

QString ToolCommandLine::version()
{
    return QStringLiteral(CORVID_VERSION);
}
