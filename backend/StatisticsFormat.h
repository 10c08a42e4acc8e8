#pragma once

#include "Statistics.h"

#include <QByteArray>
#include <QJsonArray>
#include <QString>

// Writes answers of CrvB_Statistics in one of corvid-stats' formats.
//
// Texts come from pages sent over the internet. So the table and csv formats
// show control characters (and the characters that reorder a line) escaped,
// "\x1b", "\u202e", never raw to a terminal; csv starts a text that a
// spreadsheet would take for a formula (=, +, -, @, tab, carriage return)
// with a single quote; html escapes every text.
class CrvB_StatisticsFormat
{
public:
    // What the answers were asked of, for the html page's head.
    struct Context
    {
        CrvB_Statistics::Range range;
        CrvB_Statistics::Extent extent;
    };

    // table, csv, json, html
    static QStringList formats();
    // Whether `format` can hold several answers (all but csv).
    static bool holdsSeveral(const QString &format);
    // The answers in `format` (one of formats()), UTF-8; a final newline.
    // Several answers: the table format one after the other, json an object
    // of arrays by question, html one page.
    static QByteArray write(const QVector<CrvB_Statistics::Table> &tables, const QString &format,
                            const Context &context);

    // `text` with control and line-reordering characters escaped.
    static QString escaped(const QString &text);
    // A csv cell for `text` (quoted when needed, formulas neutralised).
    static QString csvText(const QString &text);

private:
    static QByteArray text(const CrvB_Statistics::Table &table);
    static QByteArray csv(const CrvB_Statistics::Table &table);
    static QJsonArray json(const CrvB_Statistics::Table &table);
    static QByteArray html(const QVector<CrvB_Statistics::Table> &tables, const Context &context);
    static QString htmlTable(const CrvB_Statistics::Table &table);
    static QString svgChart(const CrvB_Statistics::Table &table);
};
