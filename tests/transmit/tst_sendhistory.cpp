// The send history: retention, which failed uploads the start of a cycle
// sends again, and corvid-history on good, empty and damaged histories.

#include "common/TestEnvironment.h"

#include "common/TestServer.h"
#include "host/Settings.h"
#include "project/CorvidSettings.h"
#include "report/PageStore.h"
#include "transmit/SendHistory.h"
#include "transmit/SendRetry.h"

#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>

using namespace CorvidTest;
using Method = CrvC_SendHistory::Method;
using State = CrvC_SendHistory::State;

// Each test starts with cleared settings and no history directory; the Environment is created once
// in initTestCase and kept for the whole run.
class TestSendHistory : public QObject
{
    Q_OBJECT
    std::unique_ptr<Environment> m_env;

    // Uniformly random bytes make each page distinct, so the stored SHA-256 and the page read back
    // show which page was kept.
    static QByteArray randomPage(int size)
    {
        // The buffer is left unfilled because the loop below overwrites every byte.
        QByteArray page(size, Qt::Uninitialized);
        for (char &c : page)
            c = char(QRandomGenerator::global()->bounded(256));
        return page;
    }

    // An entry whose attempts all ended in `last` (the earlier ones failed).
    // (From a file when `file` is given.)
    static qint64 add(CrvC_SendHistory &history, Method method, const QDateTime &time, int tries, State last,
                      const QByteArray &page = "<HTML>Ä</HTML>\n", const QString &file = QString())
    {
        // Each call adds one new entry; the store assigns the id, and retention expects ids to
        // rise from 1 in the order entries were added.
        CrvC_SendHistory::Entry entry;
        entry.time = time;
        entry.method = method;
        entry.destination = method == Method::Upload ? "https://h.example/upload" : "usage@v.example";
        qint64 attempt = 0;
        // A page is stored from a file only when a file is named and writing it succeeds;
        // otherwise it is stored from memory. An id of zero stops the loop below and is returned
        // unchanged, which makes the QVERIFY2 in retention fail.
        const qint64 id = file.isEmpty() || !writeFile(file, page) ? history.addEntry(entry, page, &attempt)
                                                                   : history.addEntry(entry, file, &attempt);
        // Traces: tries 1 with Sent finishes the single attempt as Sent; tries 3 with Failed
        // finishes attempts 1 and 2 as Failed, then the third as Failed; tries 1 with Sending
        // finishes nothing, so the entry looks like a send still in progress.
        for (int i = 1; i <= tries && id; ++i) {
            if (last != State::Sending || i < tries)
                history.finishAttempt(attempt, i < tries ? State::Failed : last,
                                      last == State::Handed ? "/usr/bin/thunderbird" : "refused", 4);
            if (i < tries)
                attempt = history.addAttempt(id, true);
        }
        return id;
    }

    // Runs `sql` on the history file behind the store's back.
    static QVariant sql(const QString &statement)
    {
        // The result stays an invalid QVariant if the open, the statement or the first row fails,
        // so toInt() then gives 0.
        QVariant result;
        {
            // A separate connection named "raw" reads and alters the file without going through
            // the store; a default-constructed store is used only to learn the file's path.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "raw");
            db.setDatabaseName(CrvC_SendHistory().fileName());
            QSqlQuery query(db);
            if (db.open() && query.exec(statement) && query.next())
                result = query.value(0);
        }
        // The inner scope destroys db and query first, so the named connection is no longer in use
        // when it is removed.
        QSqlDatabase::removeDatabase("raw");
        return result;
    }

private Q_SLOTS:
    void initTestCase() { m_env.reset(new Environment); }
    void init()
    {
        m_env->clearSettings();
        // Removing the default directory starts every test with no history file and no stored
        // pages.
        QDir(CrvC_SendHistory::defaultDirectory()).removeRecursively();
    }

    void retention_data()
    {
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<int>("pageSize");
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("kept"); // the newest
        QTest::addColumn<int>("pages");
        // The byte limit stays at MaxBytes and pages are small, so only the entry count limit
        // applies: 101 added, the oldest dropped.
        QTest::newRow("the 101st entry removes the oldest")
            << CrvC_SendHistory::MaxBytes << 300 << 101 << 100 << 100;
        // Three 10000-byte pages (30000) exceed 25000 but two (20000) fit, so the older entries go
        // along with their pages and 2 remain.
        QTest::newRow("stored bytes") << qint64(25000) << 10000 << 4 << 2 << 2;
        // A 10000-byte page never fits under 5000: both entries stay, but no page row is stored.
        QTest::newRow("a page too large to keep") << qint64(5000) << 10000 << 2 << 2 << 0;
    }

    void retention()
    {
        QFETCH(qint64, maxBytes);
        QFETCH(int, pageSize);
        QFETCH(int, added);
        QFETCH(int, kept);
        // The limits pair gives the entry count first, then the byte budget under test.
        CrvC_SendHistory history(CrvC_SendHistory::defaultDirectory(),
                                 {CrvC_SendHistory::MaxEntries, maxBytes});
        QList<QByteArray> pages;
        for (int i = 0; i < added; ++i) {
            pages << randomPage(pageSize);
            // Pages are written to a file under home first, so the store's file path of addEntry
            // is what this test exercises.
            QVERIFY2(add(history, Method::Upload, QDateTime::currentDateTimeUtc(), 1, State::Sent,
                         pages.last(), m_env->home() + "/page.html"),
                     qPrintable(history.error()));
        }
        QList<CrvC_SendHistory::Entry> entries;
        QVERIFY(history.entries(&entries));
        QCOMPARE(entries.size(), kept);
        // Entries come newest first: with 101 added and 100 kept, the ids run from 101 down to 2.
        QCOMPARE(entries.first().id, qint64(added));
        QCOMPARE(entries.last().id, qint64(added - kept + 1));
        QTEST(sql("SELECT count(*) FROM pages").toInt(), "pages");
        // SQLite auto_vacuum mode 2 is incremental.
        QCOMPARE(sql("PRAGMA auto_vacuum").toInt(), 2); // removed pages leave the file
        // Each remaining entry still has attempt rows, and the dropped entries have none.
        QCOMPARE(sql("SELECT count(DISTINCT entry) FROM attempts").toInt(), kept);
        QByteArray page;
        // page() succeeds only when the page was kept; in the too-large row it fails and leaves
        // the buffer empty.
        QCOMPARE(history.page(added, &page), entries.first().pageKept);
        QCOMPARE(page, entries.first().pageKept ? pages.last() : QByteArray());
        // Size and hash are recorded even when the page itself was not kept.
        QCOMPARE(entries.first().bytes, qint64(pageSize));
        QCOMPARE(entries.first().sha256,
                 QCryptographicHash::hash(pages.last(), QCryptographicHash::Sha256).toHex());
    }

    void claimRetry_data()
    {
        QTest::addColumn<int>("method");
        QTest::addColumn<double>("ageDays");
        QTest::addColumn<int>("last");
        QTest::addColumn<bool>("again");
        QTest::addColumn<QString>("refusal"); // empty: claimed
        const int upload = int(Method::Upload), failed = int(State::Failed);
        QTest::newRow("failed upload") << upload << 0.0 << failed << false << QString();
        QTest::newRow("old failed upload") << upload << 30.0 << failed << false << QString();
        // Only uploads are claimed: an e-mail is refused even when the second argument is true.
        QTest::newRow("e-mail") << int(Method::Email) << 0.0 << failed << true << "not an upload";
        QTest::newRow("sent") << upload << 0.0 << int(State::Sent) << false << "has left already";
        // A sent upload is claimed only when the second argument is true; without it the claim is
        // refused.
        QTest::newRow("sent, confirmed") << upload << 0.0 << int(State::Sent) << true << QString();
        QTest::newRow("handed to a mail program after it failed")
            << upload << 0.0 << int(State::Handed) << false << "has left already";
        // 0.1 days (8640 s) without a finished attempt counts as cut off and is claimed; at 0.01
        // days (864 s) the send still counts as under way.
        QTest::newRow("cut off while sending") << upload << 0.1 << int(State::Sending) << false << QString();
        QTest::newRow("still sending")
            << upload << 0.01 << int(State::Sending) << true << "being sent already";
    }

    void claimRetry()
    {
        QFETCH(int, method);
        QFETCH(double, ageDays);
        QFETCH(int, last);
        QFETCH(bool, again);
        QFETCH(QString, refusal);
        CrvC_SendHistory history;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // The age in days is turned into seconds back from now, for example 0.1 → 8640.
        const qint64 id = add(history, Method(method), now.addSecs(qint64(-ageDays * 86400)), 1, State(last));
        const qint64 attempt = history.claimRetry(id, again);
        // A nonzero attempt id means claimed, which must happen exactly when no refusal is
        // expected.
        QCOMPARE(attempt != 0, refusal.isEmpty());
        // For claimed rows the refusal is empty and contains("") always holds, so this really
        // checks only refused rows.
        QVERIFY2(history.error().contains(refusal), qPrintable(history.error()));
        // Claimed means under way: a second retry, in any process, is refused.
        if (attempt) {
            QVERIFY(!history.claimRetry(id, true));
            QVERIFY2(history.error().contains("being sent already"), qPrintable(history.error()));
        }
    }

    void retryNeedsCollection_data()
    {
        QTest::addColumn<bool>("collect");
        QTest::newRow("collection on: retried") << true;
        QTest::newRow("collection off: left alone") << false;
    }

    void retryNeedsCollection()
    {
        QFETCH(bool, collect);
        CrvC_Settings::setValue(CrvC_Settings::CollectDeviceUsage, collect);
        CrvC_Settings::setValue(CrvC_Settings::CorvidTimeStamp,
                                QDateTime::currentDateTime().toString(Qt::ISODate));
        // A local Settings group value is written before the retry runs.
        Gui::Clip::Settings("WebUpdate", true, true, true).setValue("ProxyChoice", 0);
        TestServer::putStageBinFirstInPath();
        // Port 1 on the loopback address makes the retry fail at connect time rather than deliver.
        qputenv("CORVID_SERVER", "https://127.0.0.1:1"); // nobody listens
        CrvC_SendHistory history;
        const qint64 id = add(history, Method::Upload, QDateTime::currentDateTimeUtc(), 1, State::Failed);
        QString message;
        bool done = false;
        // The callback only records its text; QTRY_VERIFY_WITH_TIMEOUT runs the event loop until
        // it has fired, or 30 s pass.
        CrvC_SendRetry::retry(id, false, [&](bool, const QString &text) {
            message = text;
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
        CrvC_SendHistory::Entry entry;
        QVERIFY(history.entry(id, &entry));
        // With collection on, the retry adds a second attempt; with it off, the entry keeps only
        // its original one.
        QCOMPARE(entry.attempts.size(), collect ? 2 : 1);
        if (collect)
            QVERIFY2(entry.outcome().startsWith("failed: Could not connect to 127.0.0.1:1."),
                     qPrintable(entry.outcome()));
        else
            QVERIFY2(message.contains("switched off"), qPrintable(message));
    }

    void commandLine_data()
    {
        QTest::addColumn<QString>("history"); // "two sends", "none", or the damage done
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output");   // a regular expression
        QTest::addColumn<int>("entriesAfter"); // -1: not checked
        const QString two = "two sends";
        // Newest first: id 2, the upload sent now, listed as "1 KB"; then id 1, the e-mail handed
        // a minute earlier.
        QTest::newRow("list, newest first")
            << two << QStringList{"list"} << 0
            << "^ +2  \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  upload  h.example +1 KB  sent\\n"
               " +1  .*e-mail  usage@v.example .*handed to /usr/bin/thunderbird\\n$"
            << 2;
        QTest::newRow("list --json")
            << two << QStringList{"list", "--json"} << 0
            << "\"design\": \"led\",\\n *\"destination\": \"https://h.example/upload\","
               "(.|\\n)*\"sha256\": \"[0-9a-f]{64}\",(.|\\n)*\"time\": \"\\d{4}-\\d\\d-\\d\\dT"
            << 2;
        QTest::newRow("show") << two << QStringList{"show", "2"} << 0 << "^<HTML>Ä</HTML>\\n$" << 2;
        // Exit codes in these rows: 0 for success, 1 for a failed command, 2 for a usage error.
        QTest::newRow("show, no such entry") << two << QStringList{"show", "7"} << 1 << "has no entry 7" << 2;
        QTest::newRow("no history") << "none" << QStringList{"list"} << 0 << "no report has been sent" << 0;
        QTest::newRow("not a database") << "not a database" << QStringList{"list"} << 1
                                        << "history.sqlite is damaged: file is not a database" << -1;
        QTest::newRow("newer version")
            << "newer version" << QStringList{"list"} << 1 << "is damaged: written by a newer version" << -1;
        QTest::newRow("page altered") << "page altered" << QStringList{"show", "2"} << 1
                                      << "corvid-history: .* does not match its SHA-256\\n$" << -1;
        QTest::newRow("clear") << two << QStringList{"clear"} << 0 << "cleared" << 0;
        // clear succeeds even when the file is not a database, and leaves an empty history.
        QTest::newRow("clear a damaged history")
            << "not a database" << QStringList{"clear"} << 0 << "cleared" << 0;
        QTest::newRow("usage error") << two << QStringList{"list", "--xml"} << 2 << "unknown option .xml."
                                     << 2;
        QTest::newRow("retry an e-mail") << two << QStringList{"retry", "1"} << 1 << "not an upload" << 2;
        QTest::newRow("retry a sent report unasked")
            << two << QStringList{"retry", "2"} << 1 << "has left already" << 2;
    }

    void commandLine()
    {
        QFETCH(QString, history);
        QFETCH(QStringList, arguments);
        QFETCH(int, entriesAfter);
        if (history != "none") {
            CrvC_SendHistory store; // closed before the damage is done
            const QDateTime now = QDateTime::currentDateTimeUtc();
            // The e-mail entry is added first, so it gets id 1 and the upload gets id 2, the ids
            // the show and retry rows use.
            add(store, Method::Email, now.addSecs(-60), 1, State::Handed);
            CrvC_SendHistory::Entry entry;
            QVERIFY(store.entry(add(store, Method::Upload, now, 1, State::Sent), &entry));
            // The recorded domain and registration id go with the upload entry, for the list and
            // JSON output.
            QVERIFY(store.setDestination(entry.id, entry.destination, "example.org", "REG-1"));
            sql("UPDATE entries SET design = 'led'");
        }
        if (history == "page altered")
            sql("UPDATE pages SET data = x'0000000a3c48544d4c3e41'");
        if (history == "newer version")
            sql("PRAGMA user_version = 9");
        if (history == "not a database")
            QVERIFY(writeFile(CrvC_SendHistory().fileName(), QByteArray(4096, 'x')));
        // clear also removes the report copies kept for sending, but not one
        // of the last minutes, which may still be on its way.
        const QString oldCopy = CrvC_PageStore::newFolder(), youngCopy = CrvC_PageStore::newFolder();
        // utimensat takes the access time, then the modification time; both are set an hour back,
        // so only oldCopy is old enough for clear to remove.
        const timespec hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
        QVERIFY(utimensat(AT_FDCWD, QFile::encodeName(oldCopy).constData(), hourAgo, 0) == 0);
        const ToolRun run = runStaged("corvid-history", arguments, m_env->home(), Environment::locations());
        // Only a clear that exits with 0 may remove the old copy; the young one must survive every
        // command.
        const bool cleared = arguments.first() == "clear" && run.exitCode == 0;
        QCOMPARE(QFileInfo::exists(oldCopy), !cleared);
        QVERIFY(QFileInfo::exists(youngCopy));
        QTEST(run.exitCode, "exitCode");
        QFETCH(QString, output);
        QVERIFY2(QRegularExpression(output).match(run.output).hasMatch(), qPrintable(run.output));
        if (arguments.first() == "show" && run.exitCode == 0)
            QCOMPARE(run.standardOutput, QByteArray("<HTML>Ä</HTML>\n"));
        QList<CrvC_SendHistory::Entry> entries;
        if (entriesAfter >= 0) {
            // A fresh store opened after the tool has exited reads what the tool left on disk.
            CrvC_SendHistory after;
            QVERIFY2(after.entries(&entries), qPrintable(after.error()));
            QCOMPARE(entries.size(), entriesAfter);
        }
    }
};

QTEST_GUILESS_MAIN(TestSendHistory)
#include "tst_sendhistory.moc"
