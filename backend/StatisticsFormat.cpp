/*
 * Turns the tables that CrvB_Statistics answers into the table, csv, json and html outputs.
 * write() picks the route by format name: json() builds one array per table, html() builds one
 * page with a head from the Context and, per table, htmlTable() with its svgChart(), and text() or
 * csv() are simply joined table after table. Each cell passes through cell() or shownCell() and
 * then escaped() or csvText(), so a text the page left out (null) and a text it gave empty stay
 * apart in every format.
 */
#include "StatisticsFormat.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

using Kind = CrvB_Statistics::Kind;
using Table = CrvB_Statistics::Table;

// A text the page did not give at all (SQL NULL), as the table and html
// formats show it; csv leaves the cell empty and json writes null, while a
// given empty text is "" in both.
const char notGiven[] = "(not given)";

// A null value gives the null QString, which csv writes as an empty cell. A decimal always gets
// exactly one digit after the point, so 3 gives "3.0" and 1.26 gives "1.3". Integers and texts go
// through toString().
QString cell(const QVariant &value, Kind kind)
{
    if (value.isNull())
        return QString();
    return kind == Kind::Decimal ? QString::number(value.toDouble(), 'f', 1) : value.toString();
}

// A cell as the table and html formats show it.
QString shownCell(const QVariant &value, Kind kind)
{
    // Only a null text reads "(not given)"; a null number stays empty, because a count column has
    // no such wording.
    return kind == Kind::Text && value.isNull() ? QLatin1String(notGiven) : cell(value, kind);
}

// The Unicode bidirectional formatting characters: the Arabic letter mark, the left-to-right and
// right-to-left marks, the embeddings and overrides U+202A to U+202E, and the isolates U+2066 to
// U+2069. Left raw, one of them in a cell could reverse how the rest of a terminal line or a page
// reads.
bool reorders(char16_t c)
{
    return c == 0x061c || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e)
           || (c >= 0x2066 && c <= 0x2069);
}

// A row's label in the chart: its texts.
QString label(const Table &table, const QVariantList &row)
{
    // Numbers are left out of the label and only texts are joined. A null text shows "(not given)"
    // and a given empty text "(empty)", so no bar gets a blank name. For example, a row ("Linux",
    // "", 12) gives "Linux / (empty)".
    QStringList parts;
    for (int i = 0; i < row.size(); ++i)
        if (table.kinds.at(i) == Kind::Text)
            parts.append(row.at(i).isNull()               ? QLatin1String(notGiven)
                         : row.at(i).toString().isEmpty() ? QStringLiteral("(empty)")
                                                          : row.at(i).toString());
    return parts.join(QLatin1String(" / "));
}

} // namespace

// write() compares the format against exactly these names.
QStringList CrvB_StatisticsFormat::formats()
{
    return {QStringLiteral("table"), QStringLiteral("csv"), QStringLiteral("json"), QStringLiteral("html")};
}

// csv() gives each table its own header line and puts nothing between tables, so several tables in
// one csv output would not read as one file.
bool CrvB_StatisticsFormat::holdsSeveral(const QString &format)
{
    return format != QLatin1String("csv");
}

QString CrvB_StatisticsFormat::escaped(const QString &text)
{
    // Works on UTF-16 units, so a surrogate pair is copied unchanged.
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u < 0xa0))
            out += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'));
        else if (reorders(u))
            out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// The quote is put in front before escaping, so a leading tab gives "'\x09…" and "=1+1" gives
// "'=1+1".
QString CrvB_StatisticsFormat::csvText(const QString &text)
{
    // A spreadsheet takes these first characters for a formula.
    static const QString formulaStart = QStringLiteral("=+-@\t\r");
    QString value =
        escaped(!text.isEmpty() && formulaStart.contains(text.at(0)) ? QLatin1Char('\'') + text : text);
    // An empty text is quoted ("") so that it differs from a null cell, which stays empty. A
    // comma, a double quote, or blanks at either end also force quotes, with inner quotes doubled,
    // so a"b gives "a""b". Newlines need no quoting because escaped() has already turned them into
    // \x0a.
    if (value.isEmpty() || value.contains(QLatin1Char(',')) || value.contains(QLatin1Char('"'))
        || value != value.trimmed())
        value = QLatin1Char('"') + value.replace(QLatin1Char('"'), QLatin1String("\"\"")) + QLatin1Char('"');
    return value;
}

// With json, one table gives a bare array and several tables give an object keyed by query name,
// so two tables with the same query keep only the last one. The table and csv formats fall through
// to the loop below.
QByteArray CrvB_StatisticsFormat::write(const QVector<Table> &tables, const QString &format,
                                        const Context &context)
{
    if (format == QLatin1String("html"))
        return html(tables, context);
    if (format == QLatin1String("json")) {
        if (tables.size() == 1)
            return QJsonDocument(json(tables.first())).toJson(QJsonDocument::Indented);
        QJsonObject answers;
        for (const Table &table : tables)
            answers.insert(table.query, json(table));
        return QJsonDocument(answers).toJson(QJsonDocument::Indented);
    }
    QByteArray out;
    for (const Table &table : tables) {
        if (format == QLatin1String("csv")) {
            out += csv(table);
            continue;
        }
        // In the table format with several answers, each answer gets a "query: title" line, and a
        // blank line goes before every answer but the first.
        if (tables.size() > 1)
            out += (out.isEmpty() ? QByteArray() : QByteArray("\n")) + table.query.toUtf8() + ": "
                   + table.title.toUtf8() + "\n";
        out += text(table);
    }
    return out;
}

// The header line holds the column names, not the headings. Widths are measured in QString units
// after escaping, so an escaped cell is as wide as its escape sequence.
QByteArray CrvB_StatisticsFormat::text(const Table &table)
{
    QVector<QStringList> lines{table.columns};
    for (const QVariantList &row : table.rows) {
        QStringList cells;
        for (int i = 0; i < row.size(); ++i)
            cells.append(escaped(shownCell(row.at(i), table.kinds.at(i))));
        lines.append(cells);
    }
    QVector<int> widths(table.columns.size(), 0);
    for (const QStringList &cells : lines)
        for (int i = 0; i < cells.size(); ++i)
            widths[i] = qMax(widths[i], int(cells.at(i).size()));
    QStringList rules;
    for (int width : widths)
        rules.append(QString(width, QLatin1Char('-')));
    // The dashes go in only after the widths are known, right under the header line.
    lines.insert(1, rules);
    QString out;
    for (const QStringList &cells : lines) {
        QStringList padded;
        // Texts are left-aligned and numbers right-aligned, with two blanks between columns.
        for (int i = 0; i < cells.size(); ++i)
            padded.append(table.kinds.at(i) == Kind::Text ? cells.at(i).leftJustified(widths.at(i))
                                                          : cells.at(i).rightJustified(widths.at(i)));
        // Trailing blanks go; leading ones keep an empty first cell's place.
        QString line = padded.join(QLatin1String("  "));
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        out += line + QLatin1Char('\n');
    }
    return out.toUtf8();
}

// Lines end in CRLF. The header holds the column names as they are, without going through
// csvText().
QByteArray CrvB_StatisticsFormat::csv(const Table &table)
{
    QString out = table.columns.join(QLatin1Char(',')) + QLatin1String("\r\n");
    for (const QVariantList &row : table.rows) {
        QStringList cells;
        for (int i = 0; i < row.size(); ++i)
            cells.append(table.kinds.at(i) == Kind::Text && !row.at(i).isNull()
                             ? csvText(row.at(i).toString())
                             : cell(row.at(i), table.kinds.at(i)));
        out += cells.join(QLatin1Char(',')) + QLatin1String("\r\n");
    }
    return out.toUtf8();
}

// Keys are the column names. QJsonObject keeps its keys sorted, so the order of fields in each
// object is alphabetical rather than the column order. Doubles are written as stored, not rounded
// to one decimal by cell(), and a null value becomes JSON null.
QJsonArray CrvB_StatisticsFormat::json(const Table &table)
{
    QJsonArray rows;
    for (const QVariantList &row : table.rows) {
        QJsonObject object;
        for (int i = 0; i < row.size(); ++i)
            object.insert(table.columns.at(i), QJsonValue::fromVariant(row.at(i)));
        rows.append(object);
    }
    return rows;
}

QString CrvB_StatisticsFormat::svgChart(const Table &table)
{
    // The largest rows only: the table below holds them all.
    const int shown = int(qMin<qsizetype>(table.rows.size(), 40));
    const int labelWidth = 320, barWidth = 400, rowHeight = 22, top = 24;
    // Starts at 1 so that all-zero counts never divide by zero below.
    qlonglong largest = 1;
    for (int i = 0; i < shown; ++i)
        largest = qMax(largest, table.rows.at(i).at(table.chartColumn).toLongLong());
    const QString axis = table.headings.at(table.chartColumn).toHtmlEscaped();
    QStringList labels;
    for (int i = 0; i < table.columns.size(); ++i)
        if (table.kinds.at(i) == Kind::Text)
            labels.append(table.headings.at(i));
    // The canvas is 320 + 400 + 100 = 820 wide and 24 + 22 per row + 6 high, so 40 rows give 910.
    // %3, the chart column's heading, serves as both the aria label and the bar axis title.
    QString svg =
        QStringLiteral(
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
            "role=\"img\" aria-label=\"%3\">\n"
            "<text x=\"%4\" y=\"16\" text-anchor=\"end\" class=\"axis\">%5</text>"
            "<text x=\"%6\" y=\"16\" class=\"axis\">%3</text>\n")
            .arg(QString::number(labelWidth + barWidth + 100), QString::number(top + shown * rowHeight + 6),
                 axis, QString::number(labelWidth - 8), labels.join(QLatin1String(" / ")).toHtmlEscaped(),
                 QString::number(labelWidth));
    for (int i = 0; i < shown; ++i) {
        const QVariantList &row = table.rows.at(i);
        const qlonglong value = row.at(table.chartColumn).toLongLong();
        const int y = top + i * rowHeight;
        // The label is escaped for control characters here and escaped for HTML at the arg() call.
        // Past 48 units it is cut to 47 and an ellipsis is added.
        QString name = escaped(label(table, row));
        if (name.size() > 48)
            name = name.left(47) + QChar(0x2026);
        // Bars scale to the largest shown count over 400 px: 25 out of 100 gives 100 px. A zero
        // count still gets a 1 px bar.
        const qlonglong bar = qMax<qlonglong>(1, value * barWidth / largest);
        // One arg() call: a label must not be searched for further markers.
        svg += QStringLiteral(
                   "<text x=\"%1\" y=\"%2\" text-anchor=\"end\">%3</text>"
                   "<rect x=\"%4\" y=\"%5\" width=\"%6\" height=\"%7\" fill=\"#3f7fbf\"/>"
                   "<text x=\"%8\" y=\"%2\">%9</text>\n")
                   .arg(QString::number(labelWidth - 8), QString::number(y + 15), name.toHtmlEscaped(),
                        QString::number(labelWidth), QString::number(y + 3), QString::number(bar),
                        QString::number(rowHeight - 6), QString::number(labelWidth + bar + 6),
                        QString::number(value));
    }
    return svg + QLatin1String("</svg>\n");
}

QString CrvB_StatisticsFormat::htmlTable(const Table &table)
{
    // The section's id is the query name, which is what the page's list links to with "#query".
    QString out =
        QStringLiteral("<section id=\"%1\">\n<h2>%2</h2>\n<p class=\"rule\">Counted: %3.</p>\n")
            .arg(table.query.toHtmlEscaped(), table.title.toHtmlEscaped(), table.rule.toHtmlEscaped());
    // An empty table gets neither a chart nor a table, only "No reports.".
    if (table.rows.isEmpty()) {
        out += QLatin1String("<p>No reports.</p>\n</section>\n");
        return out;
    }
    out += svgChart(table);
    out += QLatin1String("<table>\n<tr>");
    for (const QString &heading : table.headings)
        out += QLatin1String("<th>") + heading.toHtmlEscaped() + QLatin1String("</th>");
    out += QLatin1String("</tr>\n");
    for (const QVariantList &row : table.rows) {
        out += QLatin1String("<tr>");
        for (int i = 0; i < row.size(); ++i) {
            const bool missing = table.kinds.at(i) == Kind::Text && row.at(i).isNull();
            // Numbers get class n (right-aligned); texts the page left out get class none (grey
            // italic) and read "(not given)". Each cell is escaped for control characters first
            // and then for HTML.
            out += (table.kinds.at(i) != Kind::Text ? QLatin1String("<td class=\"n\">")
                    : missing                       ? QLatin1String("<td class=\"none\">")
                                                    : QLatin1String("<td>"))
                   + escaped(shownCell(row.at(i), table.kinds.at(i))).toHtmlEscaped()
                   + QLatin1String("</td>");
        }
        out += QLatin1String("</tr>\n");
    }
    return out + QLatin1String("</table>\n</section>\n");
}

QByteArray CrvB_StatisticsFormat::html(const QVector<Table> &tables, const Context &context)
{
    const QString title = tables.size() == 1
                              ? QStringLiteral("Corvid usage statistics: %1").arg(tables.first().title)
                              : QStringLiteral("Corvid usage statistics");
    const CrvB_Statistics::Range &range = context.range;
    const CrvB_Statistics::Extent &extent = context.extent;
    // A side the range leaves open falls back to the extent's first or last generation date. A
    // side that is still empty reads "the first" or "the last". When both are empty, the page says
    // no report had a generation date.
    const QString from = range.since.isNull() ? extent.first : range.since.toString(Qt::ISODate);
    const QString to = range.until.isNull() ? extent.last : range.until.toString(Qt::ISODate);
    QString dates;
    if (!from.isEmpty() || !to.isEmpty())
        dates = QStringLiteral("Reports generated from %1 to %2")
                    .arg(from.isEmpty() ? QStringLiteral("the first") : from,
                         to.isEmpty() ? QStringLiteral("the last") : to);
    else
        dates = QStringLiteral("No report with a generation date");
    QString out = QStringLiteral(
                      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>%1</title>\n"
                      "<style>body{font-family:sans-serif;margin:1em 2em}table{border-collapse:collapse}"
                      "td,th{border:1px solid #999;padding:2px 6px}th{background:#eee}td.n{text-align:right}"
                      "td.none{color:#777;font-style:italic}p.rule{color:#444}"
                      "svg text{font-size:12px}svg text.axis{font-weight:bold}</style></head>\n<body>\n"
                      "<h1>%1</h1>\n<p class=\"extent\">%2: %3 reports from %4 projects.</p>\n")
                      .arg(title.toHtmlEscaped(), dates.toHtmlEscaped(), QString::number(extent.reports),
                           QString::number(extent.projects));
    // A list of links to the sections is added only when the page holds several answers.
    if (tables.size() > 1) {
        out += QLatin1String("<ul>\n");
        for (const Table &table : tables)
            out += QStringLiteral("<li><a href=\"#%1\">%2</a></li>\n")
                       .arg(table.query.toHtmlEscaped(), table.title.toHtmlEscaped());
        out += QLatin1String("</ul>\n");
    }
    for (const Table &table : tables)
        out += htmlTable(table);
    return (out + QLatin1String("</body></html>\n")).toUtf8();
}
