/*
 * Checks how CrvC_Settings::isCollectionEnabled weighs the installation file
 * reports/corvidsettings against the user's CollectDeviceUsage value and CorvidTimeStamp. After
 * init empties both sources, each row writes the file, the user value and the stamp, skipping the
 * empty ones. The rows fix the file's syntax and the order of the stamps: exact lower-case keys
 * and values, and a later line overriding an earlier one. They also show that the installation's
 * value holds when the user has no stamp or an older one. firstRootWins calls readInstallSettings
 * directly with a second root added to VANTOR.
 */
#include "common/TestEnvironment.h"

#include "project/CorvidSettings.h"

#include <QDir>
#include <QtTest>

class TestCorvidSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { m_env.reset(new CorvidTest::Environment); }
    void init();
    void collectionSwitch_data();
    void collectionSwitch();
    void firstRootWins();

private:
    std::unique_ptr<CorvidTest::Environment> m_env;
};

// Both sources start empty for every row: user settings are cleared and the installation file is
// removed.
void TestCorvidSettings::init()
{
    m_env->clearSettings();
    QFile::remove(m_env->installRoot() + QLatin1String("/data/reports/corvidsettings"));
}

void TestCorvidSettings::collectionSwitch_data()
{
    // What the plug-in's own preference tests do not reach: the file's syntax and the stamps' order.
    QTest::addColumn<QByteArray>("installFile"); // empty: no file at all
    QTest::addColumn<QString>("userCollect");    // empty: never applied
    // Empty: no user stamp is stored.
    QTest::addColumn<QString>("userStamp");
    QTest::addColumn<bool>("expected");

    // Two fixed ISO stamps with a known order, so no result depends on the current time.
    const QString earlier = QStringLiteral("2009-03-17T14:05:09");
    const QString later = QStringLiteral("2010-01-02T08:00:00");
    // install builds the file text: the collect line, then a timestamp line only when a stamp is
    // given, so install("false", earlier) yields collectusagestatistics=false followed by
    // timestamp=<earlier>.
    const auto install = [](const char *collect, const QString &stamp = QString()) {
        QByteArray file = QByteArray("collectusagestatistics=") + collect + '\n';
        if (!stamp.isEmpty())
            file += "timestamp=" + stamp.toLatin1() + '\n';
        return file;
    };

    // With no user stamp, the user's true is ignored and the file's false holds.
    QTest::newRow("no user stamp: user value ignored") << install("false") << "true"
                                                       << "" << false;
    // Only the exact value true turns collection on; True, a trailing blank and a leading blank
    // all count as off.
    QTest::newRow("capital True is off") << install("True") << ""
                                         << "" << false;
    QTest::newRow("value with trailing blank is off") << install("true ") << ""
                                                      << "" << false;
    QTest::newRow("equal stamps: install wins") << install("false", earlier) << "true" << earlier << false;
    QTest::newRow("install newer wins") << install("true", later) << "false" << earlier << true;
    // The second line overrides the first, and the text after its second = is dropped, which
    // leaves true.
    QTest::newRow("extra parts ignored, later line wins")
        << install("false") + "collectusagestatistics=true=x\n"
        << ""
        << "" << true;
    QTest::newRow("blanks round the key and =: off")
        << QByteArray(" collectusagestatistics\t= false\n") << "true"
        << "" << false;
    QTest::newRow("blank before the value of true: off") << install(" true") << ""
                                                         << "" << false;
    // Blanks around = and after the stamp still let it be read, and the file's later stamp beats
    // the user's earlier one.
    QTest::newRow("spaced stamp: install newer wins")
        << QByteArray("collectusagestatistics=false\ntimestamp = " + later.toLatin1() + " \n") << "true"
        << earlier << false;
    // Capitalised keys are not read, so the file sets nothing and the user's stamped true applies.
    QTest::newRow("keys in capitals are not the file's keys")
        << QByteArray("CollectUsageStatistics=false\nTimeStamp=" + later.toLatin1() + "\n") << "true"
        << earlier << true;
    // A privacy switch fails closed.
    QTest::newRow("off with a stamp that does not parse: install wins")
        << install("false", QStringLiteral("yesterday")) << "true" << later << false;
    QTest::newRow("on with a stamp that does not parse: the user's newer choice")
        << install("true", QStringLiteral("yesterday")) << "false" << later << false;
    QTest::newRow("line without = ignored") << install("false") + "collectusagestatistics\n"
                                            << ""
                                            << "" << false;
    // The explicit length of 8 keeps the embedded zero byte and the bytes after it in the file.
    QTest::newRow("unknown keys and binary junk ignored")
        << QByteArray("colour=blue\n") + QByteArray("\x01\x02\xff=\0zz\n", 8) + install("false") << ""
        << "" << false;
}

void TestCorvidSettings::collectionSwitch()
{
    QFETCH(QByteArray, installFile);
    QFETCH(QString, userCollect);
    QFETCH(QString, userStamp);
    // An empty column means that source is never written, not that it is written empty.
    if (!installFile.isEmpty())
        QVERIFY(m_env->writeDataFile(QStringLiteral("reports/corvidsettings"), installFile));
    if (!userCollect.isEmpty())
        CrvC_Settings::setValue(CrvC_Settings::CollectDeviceUsage, userCollect == QLatin1String("true"));
    if (!userStamp.isEmpty())
        CrvC_Settings::setValue(CrvC_Settings::CorvidTimeStamp, userStamp);
    QTEST(CrvC_Settings::isCollectionEnabled(), "expected");
}

void TestCorvidSettings::firstRootWins()
{
    // Only the first installation root counts, even when it has no stamp.
    QTemporaryDir second;
    QVERIFY(CorvidTest::writeFile(second.path() + QLatin1String("/data/reports/corvidsettings"),
                                  "collectusagestatistics=true\ntimestamp=2001-01-01T00:00:00\n"));
    QVERIFY(m_env->writeDataFile(QStringLiteral("reports/corvidsettings"), "collectusagestatistics=false\n"));
    const QByteArray saved = qgetenv("VANTOR");
    // The second root is appended after a colon, so the environment's own root stays first in the
    // list.
    qputenv("VANTOR", saved + ':' + QFile::encodeName(second.path()));
    QString stamp = QStringLiteral("unchanged");
    bool collect = true;
    // Only the first root's file is read: collect becomes false, and since that file has no
    // timestamp line, the stamp keeps its earlier text.
    CrvC_Settings::readInstallSettings(stamp, collect);
    // Restored right after the call so later tests see the original root list.
    qputenv("VANTOR", saved);
    QCOMPARE(collect, false);
    QCOMPARE(stamp, QStringLiteral("unchanged"));
}

QTEST_GUILESS_MAIN(TestCorvidSettings)
#include "tst_corvidsettings.moc"
