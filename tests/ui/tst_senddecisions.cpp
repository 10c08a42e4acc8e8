/*
 * Tests CrvC_SendDispatcher and CrvC_PreferenceValues directly, without opening any dialog. Each
 * row writes only the settings it gives through store, which skips invalid values, and reads
 * results through stored, where invalid means never written. init clears the settings before each
 * row. sendStep calls sendWithoutAsking and then sendReport with contexts built from the same
 * recorder, clearing the recorded sends in between, so each call's effect is checked on its own.
 */
#include "DialogTestSupport.h"
#include "common/TestEnvironment.h"
#include "project/PreferenceValues.h"

#include <QtTest>

using CorvidTest::store;
using CorvidTest::stored;
using Values = CrvC_PreferenceValues::Values;

// The decisions behind the dialogs, without widgets: whether the send step
// asks, what it starts, what the send method dialog's OK and the preference
// page's apply store, and the order of the page's mail list.
class TestSendDecisions : public QObject
{
    Q_OBJECT
    std::unique_ptr<CorvidTest::Environment> m_env;

private Q_SLOTS:
    // One environment serves every row. Only its settings are cleared between rows.
    void initTestCase() { m_env.reset(new CorvidTest::Environment); }
    void init() { m_env->clearSettings(); }

    void sendStep_data()
    {
        QTest::addColumn<QVariant>("useSsl"); // invalid: not stored
        QTest::addColumn<QVariant>("dontShow");
        QTest::addColumn<QVariant>("tool");
        QTest::addColumn<bool>("withoutAsking");
        QTest::addColumn<QString>("sendReport"); // what sendReport starts; empty: nothing
        const QVariant none, yes(true), no(false), mutt("/usr/bin/mutt");
        // With nothing stored, both calls start the upload, and sendWithoutAsking returns true.
        QTest::newRow("nothing stored") << none << none << none << true << "upload";
        QTest::newRow("upload, asking on") << yes << no << none << true << "upload";
        // E-mail without the flag stored makes sendWithoutAsking return false and start nothing.
        // sendReport still starts the mail program.
        QTest::newRow("e-mail, flag not stored") << no << none << mutt << false << "email /usr/bin/mutt";
        QTest::newRow("e-mail, automatic") << no << yes << mutt << true << "email /usr/bin/mutt";
        // Automatic e-mail with no program, or an empty one, starts nothing from either call, and
        // sendReport returns false.
        QTest::newRow("e-mail, automatic, no program") << no << yes << none << false << "";
        QTest::newRow("e-mail, automatic, empty program") << no << yes << QVariant("") << false << "";
    }

    void sendStep()
    {
        QFETCH(QVariant, useSsl);
        QFETCH(QVariant, dontShow);
        QFETCH(QVariant, tool);
        QFETCH(bool, withoutAsking);
        QFETCH(QString, sendReport);
        store(CrvC_Settings::UseSSL, useSsl);
        store(CrvC_Settings::DontShowSendToDlg, dontShow);
        store(CrvC_Settings::SelectedEmailTool, tool);
        const QString report = "/p/device_usage_statistics.html";
        // An empty sendReport column stands for an empty list, so the comparisons below also cover
        // the rows that start nothing.
        const QStringList started = sendReport.isEmpty() ? QStringList() : QStringList{sendReport};

        CorvidTest::SendRecorder recorder;
        QCOMPARE(CrvC_SendDispatcher::sendWithoutAsking(report, recorder.context()), withoutAsking);
        QCOMPARE(recorder.sends, withoutAsking ? started : QStringList());
        recorder.sends.clear();
        QCOMPARE(CrvC_SendDispatcher::sendReport(report, recorder.context()), !started.isEmpty());
        QCOMPARE(recorder.sends, started);
        // count(report) equals size only when every start received this same report path, and both
        // are 0 when nothing started.
        QVERIFY(recorder.files.size() == recorder.files.count(report));
    }

    void storeChoice()
    {
        // The dialog opened with the upload and program "a": of the method
        // and the program only a change is written, the box always.
        for (const QString &tool : {QString("b"), QString()}) {
            // initial is a default Choice with tool "a", and chosen differs only in the tool. So
            // UseSSL stays unwritten, while the changed tool is stored even when it becomes empty.
            CrvC_SendDispatcher::Choice initial, chosen;
            initial.emailTool = "a";
            chosen.emailTool = tool;
            CrvC_SendDispatcher::storeChoice(initial, chosen);
            QCOMPARE(stored(CrvC_Settings::SelectedEmailTool), QVariant(tool));
            QVERIFY(!stored(CrvC_Settings::UseSSL).isValid());
            // The don't-show box is written true in both rounds. Settings are not cleared between
            // rounds, so the second round shows the tool "b" being overwritten by an empty one.
            QCOMPARE(stored(CrvC_Settings::DontShowSendToDlg), QVariant(true));
        }
    }

    void preferenceApply_data()
    {
        // The page opened with the defaults; the user's choices, and what
        // is stored afterwards (invalid: not written).
        QTest::addColumn<QByteArray>("installFile");
        QTest::addColumn<bool>("collect");
        QTest::addColumn<bool>("useSsl");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QVariant>("storedSsl");
        QTest::addColumn<QVariant>("storedTool");
        const QVariant none;
        // Only this row chooses e-mail with a program. Both UseSSL false and the tool "b" are
        // written, while the upload rows with an empty tool write neither.
        QTest::newRow("e-mail with a program")
            << QByteArray() << true << false << "b" << QVariant(false) << QVariant("b");
        // The user's apply is newer than the installation's switch either way.
        QTest::newRow("installation off, user on")
            << QByteArray("collectusagestatistics=false\n") << true << true << "" << none << none;
        QTest::newRow("installation on, user off")
            << QByteArray("collectusagestatistics=true\ntimestamp=2020-01-01T00:00:00\n") << false << true
            << "" << none << none;
    }

    void preferenceApply()
    {
        QFETCH(QByteArray, installFile);
        QFETCH(bool, collect);
        QFETCH(bool, useSsl);
        QFETCH(QString, tool);
        // The installation's switch file is written before apply, so apply and load both see it.
        QVERIFY(m_env->writeDataFile("reports/corvidsettings", installFile));
        Values shown;
        shown.collect = collect;
        shown.dontShowProgress = true;
        shown.useSsl = useSsl;
        shown.emailTool = tool;
        // apply gets a fixed time, which must come back as the CorvidTimeStamp setting in ISO form
        // without a zone.
        CrvC_PreferenceValues::apply(Values(), shown, QDateTime(QDate(2026, 3, 17), QTime(14, 5, 9)));

        QCOMPARE(stored(CrvC_Settings::CollectDeviceUsage), QVariant(collect));
        QCOMPARE(stored(CrvC_Settings::CorvidTimeStamp), QVariant("2026-03-17T14:05:09"));
        QCOMPARE(stored(CrvC_Settings::DontShowSendProgressDlg), QVariant(true));
        QTEST(stored(CrvC_Settings::UseSSL), "storedSsl");
        QTEST(stored(CrvC_Settings::SelectedEmailTool), "storedTool");
        // load must return the user's collect choice whether the installation file switches
        // collection on or off.
        QCOMPARE(CrvC_PreferenceValues::load().collect, collect);
        // The installation file is emptied so later rows and tests do not see its switch.
        QVERIFY(m_env->writeDataFile("reports/corvidsettings", QByteArray()));
    }

    void mailListOrder_data()
    {
        QTest::addColumn<QStringList>("tools"); // the preferred one first
        QTest::addColumn<QStringList>("order");
        // The first, preferred name moves to the end and the rest are reversed: {def, a, b} gives
        // {b, a, def}.
        QTest::newRow("preferred last") << QStringList{"def", "a", "b"} << QStringList{"b", "a", "def"};
        QTest::newRow("empty preferred name") << QStringList{"", "a"} << QStringList{"a", ""};
        // A name listed twice appears once: {a, b, a} gives {b, a}.
        QTest::newRow("each name once") << QStringList{"a", "b", "a"} << QStringList{"b", "a"};
    }

    void mailListOrder()
    {
        QFETCH(QStringList, tools);
        QTEST(CrvC_PreferenceValues::mailListOrder(tools), "order");
    }
};

// No widgets are created here, so a non-GUI application is enough.
QTEST_GUILESS_MAIN(TestSendDecisions)
#include "tst_senddecisions.moc"
