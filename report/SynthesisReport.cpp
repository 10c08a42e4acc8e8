/*
 * Reads two text reports of the design tools into CrvC_ReportData and renders the macro statistics
 * cell. readTargetInfo takes the device, package and speed from the head of the map report.
 * readMacroStatistics collects the category lines, and the items below them, from the "Advanced
 * HDL Synthesis Report" block of the synthesis report. macroStatisticsCell turns that list into
 * the dtag mark-up of the usage table. Both readers gather into locals and store into data only
 * when the input file was not refused. They return true even when the file cannot be opened, and
 * data is then left unchanged.
 */
#include "SynthesisReport.h"

#include "common/InputFile.h"

#include <QFile>
#include <QTextStream>

namespace {

// Only the head of the map report names the target.
constexpr int TargetInfoLines = 20;

const QLatin1String BlockHeader("Advanced HDL Synthesis Report");
// A line starting with sixteen '=' ends the block. Every line before the header is skipped.
const QLatin1String BlockEnd("================"); // sixteen

// The text after the first ':' up to the next one, trimmed.
QString secondField(const QString &line)
{
    // Example: "Target Device : xc3s : x" gives "xc3s".
    return line.section(QLatin1Char(':'), 1, 1).trimmed();
}

} // namespace

bool CrvC_SynthesisReport::readTargetInfo(const QString &path, CrvC_ReportData &data)
{
    CrvC_InputFile file;
    if (file.open(path, CrvC_InputFile::MapReport) != CrvC_InputFile::Status::Opened)
        return true;
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    // Starts from the current values, so a line the head lacks keeps the earlier target.
    QString device = data.targetDevice, package = data.targetPackage, speed = data.targetSpeed;
    QString line;
    // Prefixes are matched case-insensitively, and a later matching line overrides an earlier one.
    for (int i = 0; i < TargetInfoLines && in.readLineInto(&line); ++i) {
        if (line.startsWith(QLatin1String("Target Device"), Qt::CaseInsensitive))
            device = secondField(line);
        else if (line.startsWith(QLatin1String("Target Package"), Qt::CaseInsensitive))
            package = secondField(line);
        else if (line.startsWith(QLatin1String("Target Speed"), Qt::CaseInsensitive))
            speed = secondField(line);
    }
    if (!file.refused()) {
        data.targetDevice = device;
        data.targetPackage = package;
        data.targetSpeed = speed;
    }
    return true;
}

bool CrvC_SynthesisReport::readMacroStatistics(const QString &path, CrvC_ReportData &data)
{
    CrvC_InputFile file;
    if (file.open(path, CrvC_InputFile::SynthesisReport) != CrvC_InputFile::Status::Opened)
        return true;
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);

    static const QLatin1String separator(" : ");
    static const QLatin1String equals("=");
    bool inside = false;
    bool inCategory = false; // items go to the latest entry
    QList<QPair<QString, QStringList>> statistics;
    QString line;
    while (in.readLineInto(&line)) {
        if (line.startsWith(BlockHeader, Qt::CaseInsensitive)) {
            inside = true;
        } else if (!inside) {
            continue;
        } else if (line.startsWith(BlockEnd)) {
            break;
        } else if (line.startsWith(QLatin1Char('#'))) {
            // Example: "#  Adders/Subtractors : 3" simplifies to "# Adders/Subtractors : 3", and
            // then becomes " Adders/Subtractors=3".
            QString name = line.simplified();
            name.remove(QLatin1Char('#')).replace(separator, equals);
            statistics.append(qMakePair(name, QStringList()));
            inCategory = true;
        } else if (!line.isEmpty() && inCategory) {
            QString item = line.simplified();
            item.replace(separator, equals);
            // Example: "  8-bit adder  : 2" becomes "<dtag-item1>8-bit adder=2</dtag-item1>".
            statistics.last().second.append(QLatin1String("<dtag-item1>") % item
                                            % QLatin1String("</dtag-item1>"));
        }
    }
    // Appended, so entries from an earlier call are kept.
    if (!file.refused())
        data.macroStatistics += statistics;
    return true;
}

QString CrvC_SynthesisReport::macroStatisticsCell(const CrvC_ReportData &data)
{
    if (data.macroStatistics.isEmpty())
        return QStringLiteral("<TD>&nbsp;</TD>");
    QStringList lines;
    // Up to three lines per entry, plus the four that wrap the cell.
    lines.reserve(3 * data.macroStatistics.size() + 4);
    lines << QStringLiteral("<dtag-section name=\"MacroStatistics\">") << QStringLiteral("<TD>");
    for (const auto &entry : data.macroStatistics) {
        lines << CrvC_Markup::groupHead(entry.first);
        // An entry with no name or no items gets only its head and closing lines.
        if (!entry.first.isEmpty() && !entry.second.isEmpty())
            lines << CrvC_Markup::itemList(entry.second);
        lines << CrvC_Markup::groupEnd();
    }
    lines << QStringLiteral("</TD>") << QStringLiteral("</dtag-section>");
    return lines.join(QLatin1Char('\n'));
}
