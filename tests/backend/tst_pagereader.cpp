// The page reader and the sorting of its values into the store's rows: what
// comes out of a page, and every kind of page that is turned down.

#include "backend/PageReader.h"
#include "backend/ReportRecord.h"
#include "common/TestEnvironment.h"

#include <QtTest>

namespace {

// "tag[name]=value@path" per value, one a line.
QString rendered(const QVector<CrvB_PageReader::Value> &values)
{
    // Each value becomes one line. The bracketed name appears whenever hasName is set, so an empty
    // name still shows "[]". The path follows '@' joined with '/', and is empty for a top-level
    // value.
    QStringList lines;
    for (const auto &v : values)
        lines.append(v.tag + (v.hasName ? "[" + v.name + "]" : QString()) + "=" + v.value + "@"
                     + v.path.join('/'));
    return lines.join('\n');
}

} // namespace

class TestPageReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs a raw page with the exact rendering expected from read(). The rows cover
    // entity decoding, dropping of other mark-up, stray '<' in text, attribute forms, comments and
    // declarations.
    void values_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("expected");
        // Entities decode once ("&amp;amp;" gives "&amp;"), an unknown entity stays literal, and
        // the zero and surrogate references each become U+FFFD.
        QTest::newRow("entities") << QByteArray(
            "<dtag-cmdline>a &lt;b&gt; &amp;amp; &#65;&#x42; &nbsp;&bogus; "
            "&#0;&#xD800;</dtag-cmdline>")
                                  << QString::fromUtf8(
                                         "dtag-cmdline=a <b> &amp; AB \u00a0&bogus; \ufffd\ufffd@");
        // Only innermost dtag elements give values. The named section appears in the path as
        // "dtag-section:S", and the unnamed group as plain "dtag-group". Text of nested HTML such
        // as B stays in the value ("a=1"), while loose text in the group ("x", "y") gives nothing.
        QTest::newRow("other mark-up dropped, path")
            << QByteArray(
                   "<dtag-section name='S'><TD><dtag-group>x<dtag-group-name name=\"g\">g</dtag-group-name>"
                   "<LI><dtag-item1><B>a</B>=1</dtag-item1></LI>y</dtag-group></TD></dtag-section>")
            << "dtag-group-name[g]=g@dtag-section:S/dtag-group\ndtag-item1=a=1@dtag-section:S/dtag-group";
        // A '<' that starts no tag stays text, whether a letter or a space follows it.
        QTest::newRow("unescaped < in values")
            << QByteArray("<dtag-item1>a<b=1</dtag-item1><dtag-item1>1 < 2</dtag-item1>")
            << "dtag-item1=a<b=1@\ndtag-item1=1 < 2@";
        // The name attribute may be quoted or unquoted, its key matches in any case, and its value
        // is entity-decoded. Tag names fold to lower case, and a '>' inside quotes does not end a
        // tag.
        QTest::newRow("attribute forms") << QByteArray(
            "<dtag-property name=Foo>v</dtag-property><DTAG-X other='q>' NAME=\"a&amp;b\">w</dtag-x>")
                                         << "dtag-property[Foo]=v@\ndtag-x[a&b]=w@";
        // A leading byte-order mark, comments with dtag mark-up in them and a DOCTYPE produce
        // nothing; a self-closing element gives an empty value.
        QTest::newRow("comments, byte-order mark, empty element")
            << QByteArray("\xEF\xBB\xBF<!-- <dtag-a>no</dtag-a> --><!DOCTYPE x><dtag-a>yes</dtag-a><dtag-b/>")
            << "dtag-a=yes@\ndtag-b=@";
    }

    void values()
    {
        QFETCH(QByteArray, page);
        QFETCH(QString, expected);
        const CrvB_PageReader::Result result = CrvB_PageReader::read(page);
        // On failure the reader's rejection text is printed.
        QVERIFY2(result.ok(), qPrintable(result.rejection));
        QCOMPARE(rendered(result.values), expected);
    }

    // Turned down by the reader or when sorted into rows; a forged value
    // that closes its element early never reaches a column.
    void rejected_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("reason");
        // Seventeen nested elements, one past the depth of 16 the expected reason names.
        const QByteArray deep = QByteArray("<dtag-a>").repeated(17) + QByteArray("</dtag-a>").repeated(17);
        QTest::newRow("not UTF-8") << QByteArray("<dtag-a>\xff</dtag-a>") << "not UTF-8";
        // An overlong encoding counts as invalid UTF-8, just like a stray 0xFF byte.
        QTest::newRow("overlong UTF-8") << QByteArray("<dtag-a>\xc0\xbc</dtag-a>") << "not UTF-8";
        // The explicit length keeps bytes past the embedded NUL, which the bare literal would stop
        // at.
        QTest::newRow("NUL byte") << QByteArray("<dtag-a>a\0b</dtag-a>", 19) << "not UTF-8";
        QTest::newRow("no dtag values") << QByteArray("<HTML><BODY>text</BODY></HTML>") << "no dtag values";
        // An empty page gets the same reason as a page without dtag elements.
        QTest::newRow("empty") << QByteArray() << "no dtag values";
        // Expected reasons are substrings; rejected() checks them with contains().
        QTest::newRow("element never closed")
            << QByteArray("<dtag-s><dtag-a>x</dtag-a>") << "<dtag-s> is never";
        // Truncation inside a closing tag, a quoted attribute, a comment or an HTML tag is
        // reported as cut off rather than read as text.
        QTest::newRow("cut in a closing tag") << QByteArray("<dtag-a>x</dtag-a") << "cut off";
        QTest::newRow("cut in an attribute") << QByteArray("<dtag-a>x</dtag-a><dtag-b name=\"T") << "cut off";
        QTest::newRow("comment never closed") << QByteArray("<dtag-a>x</dtag-a><!-- y") << "cut off";
        QTest::newRow("HTML tag cut") << QByteArray("<dtag-a>x</dtag-a><TD") << "cut off";
        QTest::newRow("closes another element")
            << QByteArray("<dtag-a>x</dtag-b>") << "</dtag-b> closes <dtag-a>";
        QTest::newRow("closes nothing") << QByteArray("<dtag-a>x</dtag-a></dtag-a>") << "closes no open";
        QTest::newRow("too deep") << deep << "deeper than 16";
        // 1001 values, one past the maxValues of 1000 set in rejected().
        QTest::newRow("too many values") << QByteArray("<dtag-a/>").repeated(1001) << "more than 1000 values";
        // The 4000-byte name stays under the 4096-byte cap. Carried in each of 30 paths as
        // "dtag-s:" plus the name, 4007 characters, it totals 120210, past the 100000 set in
        // rejected().
        const QByteArray named = "<dtag-s name=\"" + QByteArray(4000, 'n') + "\">";
        QTest::newRow("long name") << "<dtag-s name=\"" + QByteArray(4097, 'n') + "\"><dtag-a/></dtag-s>"
                                   << "name attribute longer than 4096 bytes";
        QTest::newRow("long paths together") << named + QByteArray("<dtag-a/>").repeated(30) + "</dtag-s>"
                                             << "longer than 100000 characters together";
        // The extra closing tag is refused by the reader itself, before any column is filled.
        QTest::newRow("forged: value closed early") << QByteArray(
            "<dtag-property name=\"TargetDevice\">xc6</dtag-property><dtag-property name=\"TargetFamily\">"
            "Y</dtag-property></dtag-property>") << "</dtag-property> closes no";
        // The page reads fine; fromValues() refuses a repeated property, so a later value cannot
        // override the first.
        QTest::newRow("forged: property given again") << QByteArray(
            "<dtag-property name=\"TargetFamily\">Xc6</dtag-property><dtag-property name=\"TargetDevice\">"
            "a</dtag-property><dtag-property name=\"TargetFamily\">Y</dtag-property>")
                                                      << "\"TargetFamily\" is given twice";
        // Each parameter name must be followed directly by its value; two names in a row fail.
        QTest::newRow("forged: parameter name without value") << QByteArray(
            "<dtag-core-param-name>a</dtag-core-param-name><dtag-core-param-name>b</dtag-core-param-name>="
            "<dtag-core-param-value>1</dtag-core-param-value>")
                                                              << "not followed by <dtag-core-param-value>";
        QTest::newRow("forged: count without term")
            << QByteArray("<dtag-count-property>3</dtag-count-property>")
            << "does not follow <dtag-search-item>";
        // Each run field may come once per tool, and only after a dtag-run-tool.
        QTest::newRow("forged: run field twice") << QByteArray(
            "<dtag-run-tool>map</dtag-run-tool><dtag-run-count>1</dtag-run-count>"
            "<dtag-run-count>5</dtag-run-count>") << "<dtag-run-count> out of place";
        QTest::newRow("forged: run field before a tool")
            << QByteArray("<dtag-run-failed>1</dtag-run-failed>") << "out of place";
    }

    void rejected()
    {
        QFETCH(QByteArray, page);
        QFETCH(QString, reason);
        // The limits are set explicitly so that the rows above (1001 values, 120210 path
        // characters) lie just past them.
        CrvB_PageReader::Limits limits;
        limits.maxValues = 1000;
        limits.maxPathChars = 100000;
        const CrvB_PageReader::Result result = CrvB_PageReader::read(page, limits);
        // why starts as the reader's rejection. When the reader accepts, fromValues() must fail,
        // and its reason replaces why.
        QString why = result.rejection;
        CrvB_ReportRecord record;
        if (result.ok())
            QVERIFY(!CrvB_ReportRecord::fromValues(result.values, record, &why));
        QVERIFY2(why.contains(reason), qPrintable(why));
        // A rejected read carries no values, so nothing partial reaches the rows.
        QVERIFY(result.ok() || result.values.isEmpty());
    }

    // The sample page: every value lands in its table.
    void samplePageRows()
    {
        const CrvB_PageReader::Result result = CrvB_PageReader::read(CorvidTest::readFile(
            CorvidTest::Environment::sourceDir() + "/tests/samplereport/ledctrl_page.html"));
        QVERIFY(result.ok());
        CrvB_ReportRecord r;
        QString why;
        QVERIFY2(CrvB_ReportRecord::fromValues(result.values, r, &why), qPrintable(why));
        QCOMPARE(r.properties.value("target_family"), QStringLiteral("Xc6"));
        QCOMPARE(r.properties.value("product_configuration"), QStringLiteral("(Professional)"));
        QCOMPARE(r.properties.size(), 12);
        const QVector<qsizetype> counts{
            r.groups.size(),      r.items.size(), r.commandLines.size(),   r.runs.size(),
            r.helpEntries.size(), r.cores.size(), r.coreParameters.size(), r.projectProperties.size(),
            r.sourceTypes.size(), r.others.size()};
        // The counts follow the order of the vector above, from groups through others.
        QCOMPARE(counts, (QVector<qsizetype>{18, 33, 10, 6, 8, 3, 16, 14, 3, 9}));
        // An item names its group by index into groups; the last item belongs to Bank2.
        QCOMPARE(r.groups.at(r.items.last().group).name, QStringLiteral("Bank2"));
        QCOMPARE(r.commandLines.at(1).options, QStringList({"-ifn", "-top"}));
        QCOMPARE(r.runs.at(5).averageSeconds.toDouble(), 41.3);
        QCOMPARE(r.helpEntries.at(3).list, QStringLiteral("SearchNotFoundList"));
        QCOMPARE(r.coreParameters.last().core, 2);
    }

    // A line of endless options keeps the first 256 distinct ones, once each.
    void optionsPerLine()
    {
        // 20000 pairs in which i % 5000 gives 5000 distinct -o options and a repeated -x. Keeping
        // first occurrences, 256 options are -x plus -o0 through -o254.
        QByteArray line = "tool";
        for (int i = 0; i < 20000; ++i)
            line += " -o" + QByteArray::number(i % 5000) + " -x";
        const CrvB_PageReader::Result result =
            CrvB_PageReader::read("<dtag-cmdline>" + line + "</dtag-cmdline>");
        CrvB_ReportRecord r;
        QString why;
        QVERIFY2(result.ok() && CrvB_ReportRecord::fromValues(result.values, r, &why), qPrintable(why));
        const QStringList options = r.commandLines.value(0).options;
        QCOMPARE(options.size(), 256);
        QCOMPARE(options.mid(0, 3), QStringList({"-o0", "-x", "-o1"}));
    }
};

// QTEST_GUILESS_MAIN builds main() on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestPageReader)
#include "tst_pagereader.moc"
