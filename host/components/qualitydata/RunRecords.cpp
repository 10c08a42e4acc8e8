/*
 * Tallies per-tool run records from a text file with one record per line, and renders the tallies
 * as an HTML table. read streams a file line by line into addLine, which adds each valid record to
 * a map keyed by tool name. htmlTable then walks that map in key order, so rows are sorted by tool
 * name.
 */
#include "RunRecords.h"

#include "common/InputFile.h"

#include <QDateTime>
#include <QFile>
#include <QStringList>
#include <QTextStream>

namespace UtilC {
namespace {

// Only &, < and > are replaced, which is enough for text placed inside the table cells.
QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == QLatin1Char('&'))
            out += QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            out += QLatin1String("&lt;");
        else if (c == QLatin1Char('>'))
            out += QLatin1String("&gt;");
        else
            out += c;
    }
    return out;
}

void appendCell(QString &row, const char *tag, const QString &value)
{
    // For tag "x" and value "3", this appends <TD><x>3</x></TD>.
    row += QLatin1String("<TD><") + QLatin1String(tag) + QLatin1Char('>') + value + QLatin1String("</")
           + QLatin1String(tag) + QLatin1String("></TD>");
}

} // namespace

QString RunRecords::recordsPath(const QString &projectFile)
{
    return projectFile + QLatin1String(".runs");
}

bool RunRecords::read(const QString &path)
{
    CrvC_InputFile file;
    if (file.open(path, CrvC_InputFile::RunRecords) != CrvC_InputFile::Status::Opened)
        return false;
    // Records accumulate onto earlier reads; this copy lets a refused file leave the tallies as
    // they were.
    const QMap<QString, ToolRuns> before = m_tools;
    QTextStream in(&file);
    QString line;
    while (in.readLineInto(&line))
        addLine(line);
    // This is checked after the loop because the input file may refuse partway through, after the
    // lines before have already been added.
    if (file.refused()) {
        m_tools = before;
        return false;
    }
    return true;
}

bool RunRecords::addLine(const QString &line)
{
    // simplified() trims the line and collapses whitespace runs to single spaces, so the split
    // below gives one field per word.
    const QString simple = line.simplified();
    if (simple.isEmpty() || simple.startsWith(QLatin1Char('#')))
        return false;
    // tool, start, seconds, outcome; later fields are left for future use.
    const QStringList fields = simple.split(QLatin1Char(' '));
    if (fields.size() < 4)
        return false;
    const QDateTime start = QDateTime::fromString(fields.at(1), Qt::ISODate);
    bool ok = false;
    const uint seconds = fields.at(2).toUInt(&ok);
    const QString &outcome = fields.at(3);
    const bool completed = outcome == QLatin1String("completed");
    const bool failed = outcome == QLatin1String("failed");
    const bool cancelled = outcome == QLatin1String("cancelled");
    // A bad time, count or outcome skips the whole line, so no tally changes.
    if (!start.isValid() || !ok || !(completed || failed || cancelled))
        return false;

    ToolRuns &tool = m_tools[fields.at(0)];
    ++tool.runs;
    // Exactly one flag is true here, so each run counts under one outcome.
    tool.completed += completed;
    tool.failed += failed;
    tool.cancelled += cancelled;
    tool.seconds += seconds;
    // lastRun keeps the latest start date seen for the tool.
    if (!tool.lastRun.isValid() || start.date() > tool.lastRun)
        tool.lastRun = start.date();
    return true;
}

QString RunRecords::htmlTable() const
{
    if (m_tools.isEmpty())
        return QString();
    QString html = QStringLiteral(
        "<table>\n<TR BGCOLOR='#FFFF99'><TD>Tool</TD><TD>Runs</TD><TD>Completed</TD>"
        "<TD>Failed</TD><TD>Cancelled</TD><TD>Total Time (s)</TD><TD>Average Time (s)</TD>"
        "<TD>Last Run</TD></TR>\n");
    for (auto it = m_tools.cbegin(); it != m_tools.cend(); ++it) {
        const ToolRuns &t = it.value();
        html += QLatin1String("<TR>");
        appendCell(html, "dtag-run-tool", escaped(it.key()));
        appendCell(html, "dtag-run-count", QString::number(t.runs));
        appendCell(html, "dtag-run-completed", QString::number(t.completed));
        appendCell(html, "dtag-run-failed", QString::number(t.failed));
        appendCell(html, "dtag-run-cancelled", QString::number(t.cancelled));
        appendCell(html, "dtag-run-total-seconds", QString::number(t.seconds));
        // An entry exists only after a counted run, so runs is at least one; for example, 25
        // seconds over 2 runs shows 12.5.
        appendCell(html, "dtag-run-average-seconds",
                   QString::number(double(t.seconds) / double(t.runs), 'f', 1));
        appendCell(html, "dtag-run-last-date", t.lastRun.toString(Qt::ISODate));
        html += QLatin1String("</TR>\n");
    }
    html += QLatin1String("</table>");
    return html;
}

} // namespace UtilC
