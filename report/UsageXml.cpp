#include "UsageXml.h"
#include "SectionBuffer.h"
#include "SynthesisReport.h"
#include "UsageXmlReading.h"

namespace {

// A group's head line and, when it has a name and items, its list line.
void appendGroupHead(CrvC_Lines &lines, const QString &name, const CrvC_UsageItems &items)
{
    lines << CrvC_Markup::groupHead(name);
    if (!name.isEmpty() && !items.isEmpty())
        lines << CrvC_Markup::itemList(items);
}

const QLatin1String CellBreak("</TD><TD>");

// The Configuration Data and Pin Data tables: the groups are spread over
// cells, aiming at four columns of about count / 4 items each.
void appendSpreadTable(const char *title, const QMap<QString, CrvC_UsageItems> &table, qint32 count,
                       CrvC_Lines &lines)
{
    lines << QLatin1String("&nbsp;<BR><TABLE BORDER CELLSPACING=0 WIDTH='100%'>")
          << QLatin1String("<TR ALIGN=CENTER BGCOLOR='#99CCFF'><TD COLSPAN=4><B>") % QLatin1String(title)
                 % QLatin1String("</B></TD></TR><TR VALIGN=TOP>")
          << QStringLiteral("<dtag-section name=\"ReportConfigData\">") << QStringLiteral("<TD>");
    const qint32 limit = count / 4;
    qint64 running = 0;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        if (it.key().isEmpty())
            continue;
        appendGroupHead(lines, it.key(), it.value());
        if (!it.value().isEmpty()) {
            running += it.value().count;
            if (running >= limit) {
                lines << CellBreak;
                running = 0;
            }
        }
        lines << CrvC_Markup::groupEnd();
    }
    lines << QStringLiteral("</TD>") << QStringLiteral("</dtag-section>") << QStringLiteral("</TR></TABLE>");
}

} // namespace

void CrvC_UsageXml::write(const CrvC_SectionContext &context, CrvC_SectionBuffer &out)
{
    CrvC_ReportData tables;
    CrvC_SynthesisReport::readMacroStatistics(context.designInput(QStringLiteral(".snx")), tables);
    readUsageXml(context.designInput(QStringLiteral("_usage.xml")), tables);
    bool first = true;
    const auto next = [&out, &first] {
        if (!first)
            out += '\n';
        first = false;
    };
    CrvC_Lines lines(
        [&](const QString &line) {
            next();
            out += QStringView(line);
        },
        [&](const QByteArray &line) {
            next();
            out += QByteArrayView(line);
        });
    appendTables(tables, lines);
}

bool CrvC_UsageXml::readUsageXml(const QString &path, CrvC_ReportData &data)
{
    CrvC_UsageXmlReading reading(path);
    reading.readStart();
    return reading.finish(data);
}

void CrvC_UsageXml::appendTables(const CrvC_ReportData &data, QStringList &lines)
{
    CrvC_Lines out(lines);
    appendTables(data, out);
}

void CrvC_UsageXml::appendTables(const CrvC_ReportData &data, CrvC_Lines &lines)
{
    lines << QStringLiteral("&nbsp;<BR><TABLE BORDER CELLSPACING=0 WIDTH='100%'>")
          << QStringLiteral(
                 "<TR ALIGN=CENTER BGCOLOR='#99CCFF'><TD COLSPAN=4><B>Device Usage "
                 "Statistics</B></TD></TR>")
          << QStringLiteral(
                 "<TR ALIGN=CENTER BGCOLOR='#FFFF99'><TD><B>Macro Statistics</B></TD>"
                 "<TD><B>Miscellaneous Statistics</B></TD><TD><B>Net Statistics</B>"
                 "</TD><TD><B>Site Usage</B></TD></TR><TR VALIGN=TOP>")
          << CrvC_SynthesisReport::macroStatisticsCell(data);

    // Miscellaneous and net statistics: every "NetStatistics..." group opens
    // a further cell.
    if (data.designStatistics.isEmpty()) {
        lines << QStringLiteral("<TD>&nbsp;</TD><TD>&nbsp;</TD>");
    } else {
        lines << QStringLiteral("<dtag-section name=\"DesignStatistics\">") << QStringLiteral("<TD>");
        for (auto it = data.designStatistics.cbegin(); it != data.designStatistics.cend(); ++it) {
            if (it.key().startsWith(QLatin1String("NetStatistics"), Qt::CaseInsensitive))
                lines << CellBreak;
            appendGroupHead(lines, it.key(), it.value());
            lines << CrvC_Markup::groupEnd();
        }
        lines << QStringLiteral("</TD>") << QStringLiteral("</dtag-section>");
    }

    if (data.deviceUsage.isEmpty()) {
        lines << QStringLiteral("<TD>&nbsp;</TD>");
    } else {
        lines << QStringLiteral("<dtag-section name=\"DeviceUsage\">") << QStringLiteral("<TD>");
        for (auto it = data.deviceUsage.cbegin(); it != data.deviceUsage.cend(); ++it) {
            appendGroupHead(lines, it.key(), it.value());
            lines << CrvC_Markup::groupEnd();
        }
        lines << QStringLiteral("</TD>") << QStringLiteral("</dtag-section>");
    }
    lines << QStringLiteral("</TR></TABLE>");

    if (!data.reportConfigData.isEmpty())
        appendSpreadTable("Configuration Data", data.reportConfigData, data.reportConfigDataCount, lines);
    // The pin data carry the configuration data's section name.
    if (!data.reportPinData.isEmpty())
        appendSpreadTable("Pin Data", data.reportPinData, data.reportPinDataCount, lines);
}
