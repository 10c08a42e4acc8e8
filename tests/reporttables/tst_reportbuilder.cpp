/*
 * Runs CrvC_ReportBuilder under Qt Test, each case in a fresh temporary working directory with no
 * project around it. init creates that directory and makes it current, and cleanup switches back.
 * environment() supplies a fixed clock and fixed identifiers, plus a design-name prompt that
 * counts its calls in m_asked. Each case builds a builder from such an environment and calls
 * build(project file, design, family). It then checks the builder's data(), pageText(), written(),
 * pageCut(), reportPath() and pagePath(), together with the files left on disk.
 */
#include "common/TestEnvironment.h"
#include "project/CorvidSettings.h"
#include "report/PageStore.h"
#include "report/ReportBuilder.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <new>

class tst_ReportBuilder : public QObject
{
    Q_OBJECT

    CorvidTest::Environment m_env;
    // Replaced in every init, so the previous QTemporaryDir is destroyed first, and its directory
    // with it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Captured when the object is constructed, before any init changes the current directory;
    // cleanup returns to this path.
    const QString m_oldCurrent = QDir::currentPath();
    int m_asked = 0; // times the design name was asked for

    // Fixed clock and identifiers; the design name prompt answers `answer`
    // with `typed`.
    CrvC_ReportBuilder::Environment environment(bool answer = false, const QString &typed = QString())
    {
        CrvC_ReportBuilder::Environment env;
        env.now = [] { return QDateTime(QDate(2009, 3, 17), QTime(14, 5, 9)); };
        env.newIdentifier = [] { return QStringLiteral("0123456789abcdef0123456789abcdef"); };
        env.randomId = [] { return QStringLiteral("5eed5eed5eed5eed5eed5eed5eed5eed"); };
        // Captures this so that tests can compare m_asked with the number of prompts they expect.
        // A false return is the cancelled case: designName expects nothing to be built then.
        env.askDesignName = [this, answer, typed](QString &name) {
            ++m_asked;
            name = typed;
            return answer;
        };
        return env;
    }

private Q_SLOTS:
    // Every test builds in an empty working directory of its own: without a
    // project the builder reads and writes there.
    void init()
    {
        // Creates the fresh directory that the builder's relative paths resolve against once it is
        // current.
        m_dir.reset(new QTemporaryDir);
        QVERIFY(QDir::setCurrent(m_dir->path()));
        m_asked = 0;
        // Set in every init, so each test starts from the same random identifier, whatever an
        // earlier test stored in the settings.
        CrvC_Settings::setValue(CrvC_Settings::RandomID, QStringLiteral("fedcba9876543210fedcba9876543210"));
    }

    void cleanup() { QDir::setCurrent(m_oldCurrent); }

    // The project file gets its extension when it has none; files named after
    // the project are read only when there is one: without it nothing named
    // ".orb..." in the working directory is opened.
    void projectFile_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("used");
        // Only a final ".orb" counts, matched regardless of case. "top.ORB" is kept as given,
        // while "top.orb.bak" becomes "top.orb.bak.orb". An empty name becomes just ".orb".
        QTest::newRow("upper-case extension kept") << "top.ORB"
                                                   << "top.ORB";
        QTest::newRow("extension appended") << "top"
                                            << "top.orb";
        QTest::newRow("only a final extension counts") << "top.orb.bak"
                                                       << "top.orb.bak.orb";
        QTest::newRow("no project file") << ""
                                         << ".orb";
    }

    void projectFile()
    {
        QFETCH(QString, given);
        QFETCH(QString, used);
        // Writes a runs file under the name the builder is expected to use. With an empty project
        // name this is ".orb.runs", which must stay unread.
        QVERIFY(
            CorvidTest::writeFile(used + QLatin1String(".runs"), "synth 2025-03-03T09:12:40 41 completed\n"));
        CrvC_ReportBuilder builder(environment());
        builder.build(given, QStringLiteral("top"), QStringLiteral("Xc6"));
        QCOMPARE(builder.data().projectFile, used);
        // The RunStatistics section is the sign that the runs file was read, so it must appear
        // exactly when a project name was given.
        QCOMPARE(builder.pageText().contains(QLatin1String("<dtag-section name=\"RunStatistics\">")),
                 !given.isEmpty());
    }

    void designName_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("asked");
        QTest::addColumn<QString>("device"); // tells which map report was read

        // The three rows are told apart by the map report that was read. A given name is used
        // untrimmed without a prompt, so "  top  _map.ktp" yields "untrimmed". An empty name
        // prompts once and trims the answer, so "top_map.ktp" yields "trimmed". A cancelled prompt
        // leaves the device empty.
        QTest::newRow("caller's name used with its blanks")
            << "  top  " << true << "other" << 0 << "untrimmed";
        QTest::newRow("typed name trimmed") << "" << true << "  top  " << 1 << "trimmed";
        QTest::newRow("cancelled: nothing built") << "" << false << "top" << 1 << "";
    }

    void designName()
    {
        QFETCH(QString, given);
        QFETCH(bool, accept);
        QFETCH(QString, typed);
        QFETCH(int, asked);
        QFETCH(QString, device);
        CorvidTest::writeFile(QStringLiteral("top_map.ktp"), "Target Device : trimmed\n");
        CorvidTest::writeFile(QStringLiteral("  top  _map.ktp"), "Target Device : untrimmed\n");
        // A build that went on with an empty design name would read this file and report
        // "nameless".
        CorvidTest::writeFile(QStringLiteral("_map.ktp"), "Target Device : nameless\n");
        CrvC_ReportBuilder builder(environment(accept, typed));
        builder.build(QStringLiteral("top.orb"), given, QString());
        QCOMPARE(m_asked, asked);
        QCOMPARE(builder.data().targetDevice, device);
        // An empty device means a cancelled build, and that must leave both the written() flag and
        // the report file absent.
        QCOMPARE(builder.written(), !device.isEmpty());
        QCOMPARE(QFile::exists(builder.reportPath()), !device.isEmpty());
    }

    // Each build's own copy, in a folder of its own, goes when a later build finds it old.
    void ownCopies()
    {
        CrvC_ReportBuilder::Environment env = environment();
        QDateTime when = QDateTime::currentDateTime();
        // Captures when by reference, so moving it forward after each build moves the page store's
        // clock for the next build.
        env.pageFolder = [&when] { return CrvC_PageStore::newFolder(when); };
        const QString outside = m_dir->filePath(QStringLiteral("outside"));
        QVERIFY(CorvidTest::writeFile(outside + QLatin1String("/kept"), "x"));
        QVERIFY(QDir().mkpath(CrvC_PageStore::root()));
        // A link inside the page store root points at a folder outside it; the check below expects
        // pruning to leave the file behind the link in place.
        QVERIFY(QFile::link(outside, CrvC_PageStore::root() + QLatin1String("/link")));
        QStringList copies;
        for (int build = 0; build < 2; ++build) {
            CrvC_ReportBuilder builder(env);
            builder.build(QStringLiteral("top"), QStringLiteral("top"), QString());
            copies << builder.pagePath();
            QCOMPARE(QFileInfo(copies.last()).fileName(), QStringLiteral("device_usage_statistics.html"));
            // Puts the next build more than KeepDays later, so it finds the first build's copy old
            // and removes it.
            when = when.addDays(CrvC_PageStore::KeepDays + 1);
        }
        // The first copy is gone and the second, from the latest build, remains.
        QVERIFY(!QFile::exists(copies.at(0)) && QFile::exists(copies.at(1)));
        QVERIFY(QFile::exists(outside + QLatin1String("/kept")));
    }

    void noInputFiles()
    {
        CrvC_ReportBuilder builder(environment());
        builder.build(QStringLiteral("top"), QStringLiteral("top"), QStringLiteral("Xc6"));

        QVERIFY(builder.written());
        QVERIFY(!builder.pageCut());
        // reportPath() may be relative; resolving it against the current directory must give the
        // page file in the test's own directory.
        QCOMPARE(QDir::current().absoluteFilePath(builder.reportPath()),
                 m_dir->filePath(QStringLiteral("device_usage_statistics.html")));
        // The file on disk must hold exactly pageText() encoded as UTF-8.
        QCOMPARE(CorvidTest::readFile(builder.reportPath()), builder.pageText().toUtf8());
    }

    // A page larger than the review shows goes whole to the file; the
    // builder keeps its beginning.
    void largePageKeepsBeginning()
    {
        QByteArray xml = "<DeviceUsageReport><DeviceUsage>\n";
        // About one item per 40 characters of the limit, plus 1000 more, so the page text cannot
        // fit within PageTextLimit. A group closes and a new one opens every 50 items, and the
        // first group has no closing tag before it.
        const qsizetype items = CrvC_ReportBuilder::PageTextLimit / 40 + 1000;
        for (qsizetype i = 0; i < items; ++i) {
            if (i % 50 == 0)
                xml +=
                    (i ? "</group>\n" : "") + QByteArray("<group name=\"G") + QByteArray::number(i) + "\">\n";
            // The item name holds a two-byte UTF-8 character, so the text must be decoded
            // correctly on the way in and out.
            xml +=
                "<item name=\"Sl\xc3\xaf"
                "ce\" value=\""
                + QByteArray::number(i) + "\"/>\n";
        }
        xml += "</group></DeviceUsage></DeviceUsageReport>\n";
        QVERIFY(CorvidTest::writeFile(QStringLiteral("top_usage.xml"), xml));

        CrvC_ReportBuilder builder(environment());
        builder.build(QStringLiteral("top"), QStringLiteral("top"), QString());
        QVERIFY(builder.written());
        QVERIFY(builder.pageCut());
        // The kept text is cut at exactly PageTextLimit characters, while the file holds the whole
        // page.
        QCOMPARE(builder.pageText().size(), CrvC_ReportBuilder::PageTextLimit);
        const QString file = QString::fromUtf8(CorvidTest::readFile(builder.reportPath()));
        QVERIFY(file.size() > CrvC_ReportBuilder::PageTextLimit);
        QVERIFY(file.startsWith(builder.pageText()));
        // The last item, items - 1, must reach the file, which shows that nothing past the limit
        // was dropped from it.
        QVERIFY(file.contains(QStringLiteral("Sl\u00efce=") + QString::number(items - 1)));
        QVERIFY(file.endsWith(QLatin1String("\n</BODY></HTML>")));
    }

    // The page is written whole or not at all: the previous file, or the
    // file a link points to, stays as it was.
    void pageNotWritten_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("report path is a symbolic link") << "link";
        QTest::newRow("folder of the report path missing") << "missing";
        QTest::newRow("memory runs out") << "memory";
    }

    void pageNotWritten()
    {
        QFETCH(QString, how);
        const QByteArray old = "previous page";
        QVERIFY(CorvidTest::writeFile(QStringLiteral("target.html"), old));
        CrvC_ReportBuilder::Environment env = environment();
        // A clock that throws std::bad_alloc stands for running out of memory; the build must come
        // back from it with nothing written.
        if (how == QLatin1String("memory"))
            env.now = []() -> QDateTime { throw std::bad_alloc(); };
        CrvC_ReportBuilder builder(env);
        if (how == QLatin1String("link"))
            QVERIFY(QFile::link(QStringLiteral("target.html"), builder.reportPath()));
        else
            builder.setReportPath(how == QLatin1String("missing") ? QStringLiteral("gone/page.html")
                                                                  : QStringLiteral("target.html"));

        builder.build(QStringLiteral("top"), QStringLiteral("top"), QString());
        QVERIFY(!builder.written());
        QCOMPARE(CorvidTest::readFile(QStringLiteral("target.html")), old);
        if (how == QLatin1String("link"))
            QVERIFY(QFileInfo(builder.reportPath()).isSymLink());
        // Hidden files are counted too. Only target.html, plus the link in the link case, may
        // remain, so a leftover temporary file of any name fails this check.
        QCOMPARE(QDir::current().entryList(QDir::Files | QDir::Hidden).size(),
                 how == QLatin1String("link") ? 2 : 1); // no temporary file left
    }
};

QTEST_GUILESS_MAIN(tst_ReportBuilder)
#include "tst_reportbuilder.moc"
