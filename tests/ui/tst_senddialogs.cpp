/*
 * Tests the send method dialog CrvC_SendToClipDlg and the countdown window CrvC_SendClipDlg, each
 * wired to a SendRecorder so that sends are recorded rather than started. HeldBuilds hands a
 * countdown a Doubles whose beforeBuild hook blocks the build thread on a semaphore. That lets a
 * test choose whether the page is ready before, during or after the countdown and review. Modal
 * dialogs are answered from onNextModal hooks while the code under test runs, and settings are
 * cleared before each row, so stored values come only from the dialogs. The working directory is a
 * folder under the environment's home, and mailFolders(true) points the dialog at home/bin, which
 * holds the script written in initTestCase.
 */
#include "DialogTestSupport.h"
#include "ModalDialogs.h"
#include "common/TestEnvironment.h"
#include "report/BackgroundBuild.h"
#include "report/PageStore.h"
#include "transmit/DataCollectionEmail.h"
#include "ui/DataCollectionDialog.h"
#include "ui/DataCollectionHtmlViewer.h"
#include "ui/SendClipDlg.h"
#include "ui/SendClipDlgImp.h"
#include "ui/SendToClipDlg.h"
#include "ui/SendToClipDlgImp.h"

#include "host/StatusLine.h"

#include <QDir>
#include <QPointer>
#include <QSemaphore>
#include <QtTest>

using CorvidTest::store;
using CorvidTest::stored;

// Holds the report builds of the dialogs given doubles() on their threads
// until released.
class HeldBuilds
{
public:
    // Releasing every build in the destructor keeps a test that returns early from leaving build
    // threads blocked.
    ~HeldBuilds() { finish(); }
    CrvC_ReportSession::Doubles doubles(CrvC_SendDispatcher::Starter starter = {})
    {
        // The starter goes into the Doubles, so the session sends through the recorder.
        CrvC_ReportSession::Doubles doubles(std::move(starter));
        // Each build takes one permit before it runs. The semaphore starts at zero, so every build
        // waits for release or finish.
        doubles.beforeBuild = [this] { m_gate.acquire(); };
        return doubles;
    }
    // Lets one build go and waits, events running, until `review` has its page.
    bool release(CrvC_DataCollectionDialog *review)
    {
        // One permit lets one waiting build through. Builds that arrive later still wait.
        m_gate.release();
        // A review that sends once its page is ready goes away right after.
        const QPointer<CrvC_DataCollectionDialog> guard(review);
        // qWaitFor processes events between polls for up to 20000 ms and returns false on timeout.
        return QTest::qWaitFor([&guard] { return !guard || guard->reportReady(); }, 20000);
    }
    // Lets every build go and waits for their threads (also a build whose window is gone).
    void finish()
    {
        // 100 permits free every build these tests hold, since no test here starts more than two.
        m_gate.release(100);
        CrvC_BackgroundBuild::waitForAll();
        // After all threads are done, the leftover permits are taken back, so the gate is zero
        // again for any later build.
        m_gate.acquire(m_gate.available());
    }

private:
    QSemaphore m_gate;
};

// The dialogs pass this path to the starter as the file to send. The recorder stores empty bytes
// for it when it cannot be read.
const QString Report = QStringLiteral("/p/device_usage_statistics.html");

// The send method dialog (how it opens, what OK and Cancel store and send,
// when it is shown at all) and the countdown (five ticks then the send,
// Details and Cancel open the review, closing sends nothing). Ticks are
// driven by hand.
class TestSendDialogs : public QObject
{
    Q_OBJECT
    std::unique_ptr<CorvidTest::Environment> m_env;

    // The folders the dialog searches for mail programs: one holding a mail
    // program, or none at all.
    QStringList mailFolders(bool present) const
    {
        // With no folders, the dialog has nowhere to find a mail program.
        return present ? QStringList{m_env->home() + QLatin1String("/bin")} : QStringList();
    }
    QString mailProgram(bool present) const
    {
        // The path of the script from initTestCase. Expected stored tools and e-mail starts are
        // built from it.
        return present ? m_env->home() + QLatin1String("/bin/thunderbird") : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_env.reset(new CorvidTest::Environment);
        QDir().mkpath(m_env->home() + QLatin1String("/work"));
        QVERIFY(QDir::setCurrent(m_env->home() + QLatin1String("/work")));
        // The script's path is the mail program the dialog finds through mailFolders(true).
        QVERIFY(CorvidTest::writeFile(m_env->home() + QLatin1String("/bin/thunderbird"), "#!/bin/sh\n"));
    }
    void init() { m_env->clearSettings(); }

    void methodDialogOpens_data()
    {
        QTest::addColumn<QVariant>("useSsl");
        QTest::addColumn<QVariant>("dontShow");
        QTest::addColumn<QVariant>("tool");
        QTest::addColumn<QString>("entry"); // "ask": showSendMethodDialog; "email": ...ForEmail
        QTest::addColumn<bool>("programs");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("emailChecked");
        QTest::addColumn<bool>("boxChecked");

        const QVariant none, yes(true), no(false);
        // With nothing stored, showSendMethodDialog starts the upload at once and shows no dialog.
        QTest::newRow("nothing stored: no dialog")
            << none << none << none << "ask" << true << false << false << false;
        QTest::newRow("e-mail stored")
            << no << none << QVariant("mutt") << "ask" << true << true << true << true;
        // DontShowSendToDlg true with e-mail but no stored tool still opens the dialog, with
        // e-mail and the box checked.
        QTest::newRow("automatic, no program") << no << yes << none << "ask" << true << true << true << true;
        // After a failure the choice is for this report: the box starts cleared.
        QTest::newRow("after a failed upload")
            << none << yes << none << "email" << true << true << true << false;
        // Without mail folders, e-mail is not checked even when stored, and the e-mail button is
        // disabled with a note.
        QTest::newRow("e-mail stored, no mail program")
            << no << none << none << "ask" << false << true << false << true;
        QTest::newRow("after a failed upload, no mail program")
            << none << none << none << "email" << false << true << false << false;
    }

    void methodDialogOpens()
    {
        QFETCH(QVariant, useSsl);
        QFETCH(QVariant, dontShow);
        QFETCH(QVariant, tool);
        QFETCH(QString, entry);
        QFETCH(bool, programs);
        store(CrvC_Settings::UseSSL, useSsl);
        store(CrvC_Settings::DontShowSendToDlg, dontShow);
        store(CrvC_Settings::SelectedEmailTool, tool);
        CorvidTest::SendRecorder recorder;

        bool shown = false, email = false, listEnabled = false, box = false, explained = false;
        // The hook records the state as the dialog opens, then picks the upload to check the
        // program list follows it, and cancels.
        QPointer<QTimer> poll = CorvidTest::onNextModal<CrvC_SendToClipDlg>([&](CrvC_SendToClipDlg *dialog) {
            shown = true;
            // explained is true only when the no-program note exists and the e-mail button is
            // disabled.
            explained = dialog->noEmailToolNote() && !dialog->imp()->emailRadioButton->isEnabled();
            email = dialog->imp()->emailRadioButton->isChecked();
            listEnabled = dialog->imp()->selectEmailTool->isEnabled();
            box = dialog->imp()->dontShowAgain->isChecked();
            // The program list follows the method.
            dialog->imp()->sslRadioButton->setChecked(true);
            // listEnabled ends true only if the list was enabled at first and disabled after the
            // upload was chosen, so comparing it with email checks both.
            listEnabled = listEnabled && !dialog->imp()->selectEmailTool->isEnabled();
            dialog->reject();
        });
        if (entry == QLatin1String("ask")) {
            CrvC_SendToClipDlg::showSendMethodDialog(nullptr, Report, recorder.context(),
                                                     mailFolders(programs));
        } else {
            // A failed upload attempt that has only its report file set. The e-mail entry offers
            // the method dialog for that report.
            auto failed = std::make_shared<CrvC_SendRecorder::Attempt>();
            failed->reportFile = Report;
            CrvC_SendToClipDlg::showSendMethodDialogForEmail(nullptr, failed, recorder.context(),
                                                             mailFolders(programs));
        }
        // The timer is deleted after the call, which matters in the row where no dialog opens.
        delete poll;

        QTEST(shown, "shown");
        // A shown and cancelled dialog sends nothing. When no dialog is shown, the upload starts
        // straight away.
        QCOMPARE(recorder.sends, shown ? QStringList() : QStringList{QStringLiteral("upload")});
        if (!shown)
            return;
        QTEST(email, "emailChecked");
        QCOMPARE(listEnabled, email);
        QTEST(box, "boxChecked");
        QCOMPARE(explained, !programs);
    }

    void methodDialogEnds_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("afterFailure"); // the offer after a failed upload, e-mail preselected
        QTest::addColumn<bool>("programs");
        QTest::addColumn<bool>("tick");       // "Send Corvid file automatically"
        QTest::addColumn<QVariant>("useSsl"); // stored afterwards
        QTest::addColumn<QVariant>("dontShow");
        QTest::addColumn<bool>("toolStored");
        QTest::addColumn<QString>("started"); // "email" stands for the e-mail through the program

        const QVariant none;
        // The program shown differs from the none remembered: it is stored too.
        QTest::newRow("OK, unchanged")
            << "ok" << false << true << true << none << QVariant(true) << true << "upload";
        // After a failure with the box clear, OK sends by e-mail through the found program and
        // writes nothing.
        QTest::newRow("failure offer, OK")
            << "ok" << true << true << false << none << none << false << "email";
        // Ticked after a failure, the e-mail choice is written: UseSSL false, the box and the
        // program path.
        QTest::newRow("failure offer, ticked, OK")
            << "ok" << true << true << true << QVariant(false) << QVariant(true) << true << "email";
        // No mail program: the upload is the one choice left, for this report.
        QTest::newRow("failure offer, no mail program, OK")
            << "ok" << true << false << false << none << none << false << "upload";
        QTest::newRow("Cancel") << "cancel" << true << true << true << none << none << false << "";
        QTest::newRow("closed") << "close" << true << true << true << none << none << false << "";
    }

    void methodDialogEnds()
    {
        QFETCH(QString, button);
        QFETCH(bool, afterFailure);
        QFETCH(bool, programs);
        QFETCH(bool, tick);
        QFETCH(QString, started);
        const QString tool = mailProgram(programs);
        CorvidTest::SendRecorder recorder;
        // The mail folders go to the constructor, so the program list is filled from home/bin or
        // left empty.
        CrvC_SendToClipDlg dialog(nullptr, Report, recorder.context(), mailFolders(programs));
        if (afterFailure)
            dialog.offerAfterFailure();
        // The box is set before exec, so the hook only has to end the dialog.
        dialog.imp()->dontShowAgain->setChecked(tick);
        CorvidTest::onNextModal<CrvC_SendToClipDlg>([&](CrvC_SendToClipDlg *open) {
            if (button == QLatin1String("ok"))
                open->imp()->okButton->click();
            else if (button == QLatin1String("cancel"))
                open->imp()->cancelButton->click();
            else
                open->close();
        });
        // Only OK accepts. Cancel and closing the window both reject.
        QCOMPARE(dialog.exec(), int(button == QLatin1String("ok") ? QDialog::Accepted : QDialog::Rejected));
        QTEST(stored(CrvC_Settings::UseSSL), "useSsl");
        QTEST(stored(CrvC_Settings::DontShowSendToDlg), "dontShow");
        QFETCH(bool, toolStored);
        QCOMPARE(stored(CrvC_Settings::SelectedEmailTool), toolStored ? QVariant(tool) : QVariant());
        // The data's "email" becomes "email " plus the program path, the form in which the
        // recorder writes it.
        const QString expected = started == QLatin1String("email") ? QLatin1String("email ") + tool : started;
        QCOMPARE(recorder.sends, expected.isEmpty() ? QStringList() : QStringList{expected});
    }

    // The build is held on its thread until `built`: "at once" (before the ticks), "late" (after
    // the fifth tick), "in review" (while the review dialog is open), "after" (the window gone).
    void countdown_data()
    {
        QTest::addColumn<QString>("end"); // "ticks", "details", "cancel", "close"
        QTest::addColumn<QString>("built");
        QTest::addColumn<bool>("sendInReview");
        QTest::addColumn<int>("sends");
        QTest::addColumn<bool>("boxStored");
        // Collection switched off: "" never, "counting" after four ticks,
        // "waiting" after the fifth while the page is still being built.
        QTest::addColumn<QString>("off");

        // Five ticks with the page ready send once and store the box.
        QTest::newRow("five ticks") << "ticks"
                                    << "at once" << false << 1 << true << "";
        QTest::newRow("five ticks, page late: sent once written") << "ticks"
                                                                  << "late" << false << 1 << true << "";
        // Details opens the review. Declining there sends nothing and leaves the box unstored,
        // although it was ticked.
        QTest::newRow("Details, declined") << "details"
                                           << "at once" << false << 0 << false << "";
        QTest::newRow("Details during the build, declined") << "details"
                                                            << "in review" << false << 0 << false << "";
        // Cancel also opens the review, and sending from the review makes the one send.
        QTest::newRow("Cancel, sent in the review") << "cancel"
                                                    << "at once" << true << 1 << false << "";
        QTest::newRow("Cancel during the build, sent once shown") << "cancel"
                                                                  << "in review" << true << 1 << false << "";
        // Closing the window sends nothing, even with the page ready.
        QTest::newRow("window closed") << "close"
                                       << "at once" << false << 0 << false << "";
        QTest::newRow("window closed during the build") << "close"
                                                        << "after" << false << 0 << false << "";
        QTest::newRow("switched off while counting") << "ticks"
                                                     << "at once" << false << 0 << false << "counting";
        // Switched off while the page is still being built after the fifth tick, nothing is sent,
        // yet the box is stored.
        QTest::newRow("switched off while the page is built") << "ticks"
                                                              << "late" << false << 0 << true << "waiting";
    }

    void countdown()
    {
        QFETCH(QString, end);
        QFETCH(QString, built);
        QFETCH(bool, sendInReview);
        CorvidTest::SendRecorder recorder;
        HeldBuilds held;
        QPointer<CrvC_SendClipDlg> dialog =
            new CrvC_SendClipDlg(nullptr, m_env->home() + QLatin1String("/p.orb"), QStringLiteral("top"),
                                 QString(), held.doubles(recorder.starter()));
        // The countdown timer is already running after construction, before show().
        QVERIFY(dialog->timer()->isActive());
        dialog->show();
        // The build is held, so the review has no page yet.
        QVERIFY(!dialog->reviewDialog()->reportReady());
        const QString reportPath = dialog->reviewDialog()->reportPath();
        // For "at once", one release lets this build finish before any tick.
        if (built == QLatin1String("at once"))
            QVERIFY(held.release(dialog->reviewDialog()));
        // The box is ticked before the last tick, so a countdown that runs out stores
        // DontShowSendProgressDlg.
        dialog->imp()->dontShowAgain->setChecked(true);
        // Each of the first four ticks moves the progress bar by one and sends nothing. The row's
        // end supplies the fifth step below.
        for (int tick = 1; tick <= 4; ++tick) {
            dialog->OnTimeOut();
            QCOMPARE(dialog->imp()->progressBar->value(), tick);
        }
        QVERIFY(recorder.sends.isEmpty());
        QFETCH(QString, off);
        // Collection is switched off by writing the flag false with the current time as its
        // timestamp.
        const auto switchOff = [] {
            store(CrvC_Settings::CollectDeviceUsage, false);
            store(CrvC_Settings::CorvidTimeStamp, QDateTime::currentDateTime().toString(Qt::ISODate));
        };
        if (off == QLatin1String("counting")) {
            switchOff();
            // The report ends with the next look at the switch: the window goes.
            QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull() || !dialog->isVisible(), 5000);
            // The status line must report the switch-off. The held build is let go before the
            // final check that nothing was sent.
            QVERIFY(Port::StatusLine::lastText().contains(QLatin1String("switched off")));
            held.finish();
            QVERIFY(recorder.sends.isEmpty());
            return;
        }

        // shownWhenReady stays true for rows that do not build during the review.
        bool reviewed = false, shownWhenReady = true;
        CrvC_SendClipDlg *countdown = dialog;
        QPointer<QTimer> poll =
            CorvidTest::onNextModal<CrvC_DataCollectionDialog>([&](CrvC_DataCollectionDialog *review) {
                // The review that opens must be this countdown's own, and the countdown timer must
                // already be stopped.
                reviewed = review == countdown->reviewDialog() && !countdown->timer()->isActive();
                if (built == QLatin1String("in review")) {
                    // In review, the page text must be absent and the send button disabled before
                    // release, and the page text must appear after held.release returns.
                    const auto page = [review] { return review->contentsViewer()->toPlainText(); };
                    shownWhenReady = !page().contains(QLatin1String("Device Usage Page"))
                                     && !review->sendButton()->isEnabled() && held.release(review)
                                     && page().contains(QLatin1String("Device Usage Page"));
                }
                (sendInReview ? review->sendButton() : review->declineButton())->click();
            });
        // The fifth tick, Details, Cancel or closing ends the countdown. The review hook above
        // runs only on the Details and Cancel paths.
        if (end == QLatin1String("ticks"))
            dialog->OnTimeOut();
        else if (end == QLatin1String("details"))
            dialog->imp()->detailsButton->click();
        else if (end == QLatin1String("cancel"))
            dialog->imp()->cancelButton->click();
        else
            dialog->close();
        // The hook is dropped here, because ticks and close open no review.
        delete poll;
        // A late page is released only now, after the fifth tick, and nothing may have been sent
        // before that. The "waiting" row switches collection off just before the release.
        if (built == QLatin1String("late")) {
            QVERIFY(recorder.sends.isEmpty());
            if (off == QLatin1String("waiting"))
                switchOff();
            QVERIFY(held.release(dialog->reviewDialog()));
        }
        // The report file is read before the remaining builds are released and waited for.
        const QByteArray page = CorvidTest::readFile(reportPath);
        held.finish();

        QVERIFY(shownWhenReady);
        QCOMPARE(reviewed, end == QLatin1String("details") || end == QLatin1String("cancel"));
        QTEST(int(recorder.sends.size()), "sends");
        // When something was sent, the sent bytes must equal the report file.
        if (!recorder.pages.isEmpty())
            QCOMPARE(recorder.pages.first(), page);
        QFETCH(bool, boxStored);
        QCOMPARE(stored(CrvC_Settings::DontShowSendProgressDlg), boxStored ? QVariant(true) : QVariant());
        // Running deferred deletes must delete the countdown in every row, which leaves the
        // QPointer null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(dialog.isNull());
    }

    // Without a project each report reads the folder that was current when
    // it was opened, however the current folder changes before its build
    // thread runs.
    void inputsFromTheOpenedFolder()
    {
        HeldBuilds held;
        const QString start = QDir::currentPath();
        QList<QPointer<CrvC_SendClipDlg>> cycles;
        for (const QString &tool : {QStringLiteral("firsttool"), QStringLiteral("secondtool")}) {
            const QString folder = m_env->home() + QLatin1Char('/') + tool;
            // Each folder gets a top.cmd_log naming its own tool, so the page shows which folder
            // was read.
            QVERIFY(CorvidTest::writeFile(folder + QLatin1String("/top.cmd_log"), tool.toLatin1() + " -x\n"));
            // The current folder is set just before each countdown is constructed.
            QVERIFY(QDir::setCurrent(folder));
            cycles << new CrvC_SendClipDlg(nullptr, QString(), QStringLiteral("top"), QString(),
                                           held.doubles());
            // The timer is stopped, so only the builds matter in this test.
            cycles.last()->timer()->stop();
        }
        // The current folder moves elsewhere while both builds are still held, and finish then
        // lets them run.
        QVERIFY(QDir::setCurrent(m_env->home()));
        held.finish();
        // The original working directory is restored for later tests.
        QVERIFY(QDir::setCurrent(start));
        for (const QPointer<CrvC_SendClipDlg> &cycle : cycles)
            QTRY_VERIFY(cycle->reviewDialog()->reportReady());
        const QByteArray first = CorvidTest::readFile(cycles.first()->reviewDialog()->builder().pagePath());
        const QByteArray second = CorvidTest::readFile(cycles.last()->reviewDialog()->builder().pagePath());
        QVERIFY(first.contains("firsttool") && !first.contains("secondtool"));
        QVERIFY(second.contains("secondtool") && !second.contains("firsttool"));
        qDeleteAll(cycles);
    }

    // A cache that cannot hold the report's own copy: a private temporary
    // folder holds it; with no folder at all, nothing is sent and the user
    // is told.
    void unusableCache_data()
    {
        QTest::addColumn<bool>("tempUsable");
        QTest::newRow("cache unusable: temporary folder") << true;
        QTest::newRow("cache and temporary folder unusable") << false;
    }

    void unusableCache()
    {
        QFETCH(bool, tempUsable);
        // A file where the page store's folder belongs.
        const QString pages = CrvC_PageStore::root();
        // The store folder is removed and a plain file is written at its path, so the store cannot
        // create its folder there.
        QDir(pages).removeRecursively();
        QVERIFY(CorvidTest::writeFile(pages, "x"));
        // TMPDIR is saved so it can be restored right after construction.
        const QByteArray temp = qgetenv("TMPDIR");
        const QString tempDir = m_env->home() + QLatin1String("/tmp");
        QDir().mkpath(tempDir);
        // TMPDIR points either at a usable folder or at that same file, in which case the
        // temporary folder fails as well.
        qputenv("TMPDIR", QFile::encodeName(tempUsable ? tempDir : pages));
        CorvidTest::SendRecorder recorder;
        QPointer<CrvC_SendClipDlg> dialog =
            new CrvC_SendClipDlg(nullptr, QString(), QStringLiteral("top"), QString(), recorder.starter());
        // The test expects reportStarted to be settled by construction, so TMPDIR and the store
        // path are restored at once.
        qputenv("TMPDIR", temp);
        QFile::remove(pages);
        // reportStarted is true only when the temporary folder could take the copy.
        QCOMPARE(dialog->reportStarted(), tempUsable);
        if (!tempUsable) {
            QVERIFY(Port::StatusLine::lastText().contains(QLatin1String("could not be written")));
            delete dialog;
            return;
        }
        // Steps ticks complete the countdown. QTRY_COMPARE then waits with events running for the
        // send to be recorded.
        for (int tick = 0; tick < CrvC_SendClipDlg::Steps; ++tick)
            dialog->OnTimeOut();
        QTRY_COMPARE(recorder.files.size(), 1);
        // The sent file must lie in the temporary folder and begin with the corvid-page prefix.
        QVERIFY2(recorder.files.first().startsWith(tempDir + QLatin1String("/corvid-page")),
                 qPrintable(recorder.files.first()));
    }

    // A second report started during the first's countdown does not change what the first
    // sends, even from another working directory; declined, it sends nothing, keeps no copy.
    void twoCycles_data()
    {
        QTest::addColumn<bool>("declineSecond");
        QTest::newRow("both sent") << false;
        QTest::newRow("second declined") << true;
    }

    void twoCycles()
    {
        QFETCH(bool, declineSecond);
        CorvidTest::SendRecorder recorder;
        QList<QPointer<CrvC_SendClipDlg>> cycles;
        QList<QByteArray> built;
        for (const QByteArray &device : {QByteArray("first"), QByteArray("second")}) {
            // Each report's map file names a different device, and the file is overwritten before
            // the second countdown is built.
            CorvidTest::writeFile(QStringLiteral("top_map.ktp"), "Target Device : " + device + '\n');
            cycles << new CrvC_SendClipDlg(nullptr, QString(), QStringLiteral("top"), QString(),
                                           recorder.starter());
            cycles.last()->timer()->stop();
            // Each build finishes before the map file changes, so each page holds its own device.
            QTRY_VERIFY(cycles.last()->reviewDialog()->reportReady());
            built << CorvidTest::readFile(cycles.last()->reviewDialog()->reportPath());
            QVERIFY(built.last().contains(device));
        }
        // The working directory is saved so it can be restored after the ticks.
        const QString project = QDir::currentPath();
        // The path of the second report's own copy, whose existence is checked at the end.
        const QString secondCopy = cycles.last()->reviewDialog()->builder().pagePath();
        if (declineSecond) {
            CorvidTest::onNextModal<CrvC_DataCollectionDialog>(
                [](CrvC_DataCollectionDialog *review) { review->declineButton()->click(); });
            // Details opens the second review, and the hook declines it.
            cycles.last()->imp()->detailsButton->click();
            // Deferred deletes remove the declined countdown, so its QPointer is null and the loop
            // below skips it.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // Ticking from another directory checks that each countdown sends the page it already
        // built.
        QVERIFY(QDir::setCurrent(m_env->home()));
        for (const QPointer<CrvC_SendClipDlg> &cycle : cycles) {
            // The cycle check before each tick skips a countdown that has already been deleted.
            for (int tick = 0; cycle && tick < CrvC_SendClipDlg::Steps; ++tick)
                cycle->OnTimeOut();
        }
        QVERIFY(QDir::setCurrent(project));
        // The first page is always sent. The second is sent only when not declined, so the pages
        // equal built or just its first entry.
        QCOMPARE(recorder.pages, declineSecond ? built.mid(0, 1) : built);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A sent second report keeps its copy until here. A declined one has none left.
        QCOMPARE(QFileInfo::exists(secondCopy), !declineSecond);
    }
};

QTEST_MAIN(TestSendDialogs)
#include "tst_senddialogs.moc"
