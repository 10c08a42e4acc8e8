#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

// The command line of a tool, parsed by QCommandLineParser, with the one
// convention every tool of the project follows:
//   -h, --help     the tool's usage text on standard output, exit status 0
//   --version      "NAME VERSION" (the project's version) on standard
//                  output, exit status 0
//   a usage error  one line "NAME: what is wrong (see --help)" on standard
//                  error, exit status 2
//   a failure      "NAME: what failed" on standard error, exit status 1
//
// A tool adds its options to parser() and calls parse(); when that answers
// false the tool returns exitStatus() at once.
class ToolCommandLine
{
public:
    enum Status { Success = 0, Failure = 1, UsageError = 2 };

    // `name` is the program's name, `usage` its whole --help text.
    ToolCommandLine(const QString &name, const char *usage);

    QCommandLineParser &parser() { return m_parser; }
    // An option taking a value, and one without.
    void addValueOption(const QString &name, const QString &valueName);
    void addFlag(const QString &name);

    // Parses `arguments` (the program first). False when the tool is to end
    // with exitStatus(): after --help or --version, or after a usage error
    // (an unknown option, a missing value, fewer than `minPositional` or
    // more than `maxPositional` other arguments; -1: any number).
    // `missing` says what is missing when there are too few ("no URL given").
    bool parse(const QStringList &arguments, int minPositional = 0, int maxPositional = -1,
               const QString &missing = QStringLiteral("an argument is missing"));
    int exitStatus() const { return m_status; }

    QString value(const QString &name) const { return m_parser.value(name); }
    bool isSet(const QString &name) const { return m_parser.isSet(name); }
    QStringList positional() const { return m_parser.positionalArguments(); }

    // Writes the usage error's line and answers UsageError.
    int usageError(const QString &message) const;
    // Writes "NAME: message" and answers Failure.
    int fail(const QString &message) const;

    // The project's version, as CMakeLists.txt sets it.
    static QString version();

private:
    QString m_name;
    const char *m_usage;
    QCommandLineParser m_parser;
    int m_status = Success;
};
