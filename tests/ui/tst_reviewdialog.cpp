/*
 * Exercises CrvC_DataCollectionDialog inside a test Environment that writes the installed
 * introduction and help pages and gives a working directory under its home. Each row of exits
 * creates a fresh project file and a report in a dialog wired to a SendRecorder, then answers the
 * modal dialog from onNextModal while exec() runs. Afterwards it checks the exec result, the tab
 * shown, what was started and the project's send counter in ProjectRepositoryValues. The desktop
 * URL handlers for http, https and file are routed to openUrl, so m_opened lists every URL that
 * would reach the browser. init clears that list and the settings before every test row.
 */
#include "DialogTestSupport.h"
#include "ModalDialogs.h"
#include "common/TestEnvironment.h"
#include "project/ProjectRepositoryValues.h"
#include "transmit/MakerServer.h"
#include "transmit/SendUsingSSL.h"
#include "ui/DataCollectionDialog.h"
#include "ui/DataCollectionHtmlViewer.h"

#include <QDesktopServices>
#include <QDir>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

namespace {

// links() emits this exact URL from the introduction viewer and expects it in m_opened.
const char IntroductionPage[] =
    "<html><body><h1>Introduction</h1><a href='https://www.vantor.example/corvid'>more</a></body></html>";
// An in-page anchor, so the help viewer has a link it can follow inside its own tab.
const char HelpPage[] = "<html><body><h1>Help</h1><a href='#off'>off</a><a name='off'>Off</a></body></html>";

} // namespace

// The review dialog: how each way out ends exec() and whether it sends and
// counts, the tab buttons, the links of each tab, the design-name prompt and
// the cut of a page too large for the viewer.
class TestReviewDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The environment is created once for the class. The pages are written before any dialog
        // is built, since dialogs load them.
        m_env.reset(new CorvidTest::Environment);
        QVERIFY(m_env->writeDataFile(QStringLiteral("reports/corvid_introduction.html"), IntroductionPage));
        QVERIFY(m_env->writeDataFile(QStringLiteral("reports/corvid_help.html"), HelpPage));
        // Registering all three schemes keeps every test from reaching a real browser.
        // cleanupTestCase unregisters the same list.
        for (const char *scheme : {"http", "https", "file"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "openUrl");
        // Without a project the page goes to the working directory.
        QDir().mkpath(m_env->home() + QLatin1String("/work"));
        // Later tests write inputs such as led_map.ktp and par_usage_statistics.html by relative
        // path, so they land in this folder as well.
        QVERIFY(QDir::setCurrent(m_env->home() + QLatin1String("/work")));
    }

    void init()
    {
        // init runs before each data row too, so rows of one function do not see each other's
        // settings or opened URLs.
        m_env->clearSettings();
        m_opened.clear();
    }

    void cleanupTestCase()
    {
        for (const char *scheme : {"http", "https", "file"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }

    void exits_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("counter"); // the project's send counter afterwards
        QTest::addColumn<int>("tab");         // the tab shown at the end

        const int intro = CrvC_DataCollectionDialog::IntroductionTab;
        // One send leaves the counter at "2" in a fresh project. Every other row expects the
        // counter unset, shown as a null string.
        QTest::newRow("send") << "send" << int(QDialog::Accepted) << "2" << intro;
        QTest::newRow("decline") << "decline" << int(QDialog::Rejected) << QString() << intro;
        QTest::newRow("close") << "close" << int(QDialog::Rejected) << QString() << intro;
        // Return is pressed on the contents viewer and then on the send button. The row still
        // expects Rejected and no send, so Return must not act as a default send.
        QTest::newRow("Enter, then close") << "enter" << int(QDialog::Rejected) << QString() << intro;
        // These two only change the tab; the dialog is then declined.
        QTest::newRow("Verify Contents")
            << "verify" << int(QDialog::Rejected) << QString() << int(CrvC_DataCollectionDialog::ContentsTab);
        QTest::newRow("Help") << "help" << int(QDialog::Rejected) << QString()
                              << int(CrvC_DataCollectionDialog::HelpTab);
    }

    void exits()
    {
        QFETCH(QString, action);
        // Naming the project after the data tag gives each row its own project file and therefore
        // its own counter.
        const QString project = newProject(QLatin1String(QTest::currentDataTag()));
        CorvidTest::SendRecorder recorder;
        // With the recorder's starter, recorder.sends and pages hold what the dialog started, and
        // nothing is really sent.
        CrvC_DataCollectionDialog dialog(nullptr, nullptr, true, Qt::WindowFlags(), recorder.starter());
        dialog.createReport(project, QStringLiteral("top"), QStringLiteral("Kestrel"));

        QStringList sentWhileOpen;
        int tab = -1;
        // The hook runs inside exec(). tab stays -1 unless verify or help reads it, and -2 records
        // that the dialog was already hidden at that point.
        CorvidTest::onNextModal<CrvC_DataCollectionDialog>([&](CrvC_DataCollectionDialog *open) {
            if (action == QLatin1String("verify") || action == QLatin1String("help")) {
                (action == QLatin1String("verify") ? open->verifyButton() : open->helpButton())->click();
                tab = open->isVisible() ? open->tabWidget()->currentIndex() : -2;
                open->declineButton()->click();
            } else if (action == QLatin1String("send")) {
                open->sendButton()->click();
                // Copying sends while the dialog is still open shows that the upload was started
                // before exec returned.
                sentWhileOpen = recorder.sends;
            } else if (action == QLatin1String("decline")) {
                open->declineButton()->click();
            } else {
                if (action == QLatin1String("enter")) {
                    for (QWidget *focus : QWidgetList{open->contentsViewer(), open->sendButton()}) {
                        focus->setFocus();
                        QTest::keyClick(focus, Qt::Key_Return);
                    }
                }
                open->close();
            }
        });
        // Before exec, this small report is neither cut nor shown as plain text.
        QVERIFY(!dialog.contentsCut() && !dialog.contentsAsText());
        QTEST(dialog.exec(), "result");
        // Rows that did not record a tab compare the dialog's current tab after exec instead.
        QTEST(tab < 0 ? dialog.tabWidget()->currentIndex() : tab, "tab");

        const bool sends = action == QLatin1String("send");
        QCOMPARE(sentWhileOpen, sends ? QStringList{QStringLiteral("upload")} : QStringList());
        QCOMPARE(recorder.sends.size(), sends ? 1 : 0);
        if (sends)
            QCOMPARE(recorder.pages.first(), CorvidTest::readFile(dialog.reportPath()));
        QTEST(ProjectRepositoryValues::instance().getValue(
                  project, QLatin1String(ProjectRepositoryValues::SendIterationKey)),
              "counter");
    }

    void links()
    {
        CrvC_DataCollectionDialog dialog;
        // The source is taken before the click, so the later comparison shows the viewer did not
        // navigate away.
        const QUrl introduction = dialog.introductionViewer()->source();
        QVERIFY(introduction.isLocalFile());

        // Introduction: the link opens in the browser, the page stays.
        Q_EMIT dialog.introductionViewer()->anchorClicked(
            QUrl(QStringLiteral("https://www.vantor.example/corvid")));
        QCOMPARE(m_opened, QStringList{QStringLiteral("https://www.vantor.example/corvid")});
        QCOMPARE(dialog.introductionViewer()->source(), introduction);

        // Help: links are followed inside the tab, nothing opens outside.
        QVERIFY(dialog.helpViewer()->openLinks());
        // openLinks lets the help viewer follow links itself. m_opened still holding one URL shows
        // that nothing went to the desktop handler.
        QCOMPARE(m_opened.size(), 1);
        // No override cursor may be left behind after link handling.
        QVERIFY(!QApplication::overrideCursor());
    }

    void missingInstalledPages()
    {
        // Folders in place of the pages, in the first installation root: no page
        // to show, and the dialog still opens.
        const QString intro = m_env->installRoot() + QLatin1String("/data/reports/corvid_introduction.html");
        const QString help = m_env->installRoot() + QLatin1String("/data/reports/corvid_help.html");
        for (const QString &page : {intro, help}) {
            // Each page is moved aside and a folder of the same name takes its place, so the path
            // exists but cannot be read as a page.
            QVERIFY(QFile::rename(page, page + QLatin1String(".off")));
            QVERIFY(QDir().mkdir(page));
        }
        // The files are restored right after construction, and the viewers are still expected to
        // show the missing-page text, so the pages are read while the dialog is built.
        CrvC_DataCollectionDialog dialog;
        for (const QString &page : {intro, help}) {
            // Putting the pages back leaves the installation whole for the tests that follow.
            QVERIFY(QDir().rmdir(page));
            QVERIFY(QFile::rename(page + QLatin1String(".off"), page));
        }

        QVERIFY(dialog.introductionViewer()->toPlainText().startsWith(
            QLatin1String("The HTML page containing the Introduction for the Corvid feature is missing.")));
        QVERIFY(dialog.helpViewer()->toPlainText().startsWith(
            QLatin1String("The HTML page containing the Help for the Corvid feature is missing.")));
    }

    void designNamePrompt_data()
    {
        QTest::addColumn<QString>("typed"); // null: the prompt is cancelled
        QTest::addColumn<QString>("design");

        // Surrounding blanks are trimmed, so the design name becomes led and the led_map.ktp
        // written below is the file read.
        QTest::newRow("typed with blanks") << "  led  "
                                           << "led";
        QTest::newRow("cancelled: nothing written, sent or counted") << QString() << QString();
    }

    void designNamePrompt()
    {
        QFETCH(QString, typed);
        QFETCH(QString, design);
        // A design "led" with a synthesis report that names its device.
        CorvidTest::writeFile(QStringLiteral("led_map.ktp"),
                              "Target Device  : ks3s500\nTarget Package : fg320\n");
        // createReport below receives no design name, and this QInputDialog supplies it or is
        // cancelled.
        CorvidTest::onNextModal<QInputDialog>([&](QInputDialog *prompt) {
            if (typed.isNull()) {
                prompt->reject();
            } else {
                prompt->setTextValue(typed);
                prompt->accept();
            }
        });
        CorvidTest::SendRecorder recorder;
        CrvC_DataCollectionDialog dialog(nullptr, nullptr, true, Qt::WindowFlags(), recorder.starter());
        // Removing a report left by earlier tests makes the isFile check depend only on this row.
        QFile::remove(dialog.reportPath());
        const QString project = newProject(QLatin1String(QTest::currentDataTag()));
        dialog.createReport(project, QString(), QStringLiteral("Kestrel"));
        // sendData goes through the prompt. When the prompt is cancelled, the test expects no
        // report file, no device, no send and no counter.
        dialog.sendData();

        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(QFileInfo(dialog.reportPath()).isFile(), !design.isEmpty());
        // A filled targetDevice shows that the trimmed name found led_map.ktp and read the device
        // from it.
        QCOMPARE(dialog.builder().data().targetDevice.isEmpty(), design.isEmpty());
        QCOMPARE(recorder.sends.size(), design.isEmpty() ? 0 : 1);
        const QString counter = ProjectRepositoryValues::instance().getValue(
            project, QLatin1String(ProjectRepositoryValues::SendIterationKey));
        QCOMPARE(counter.isEmpty(), design.isEmpty());
    }

    // What the line above the buttons says is what the upload sends.
    void destination_data()
    {
        QTest::addColumn<bool>("useSsl");
        QTest::addColumn<QVariant>("tool");
        QTest::addColumn<QString>("start"); // how the line begins

        // The upload line names the host from CrvC_MakerServer. The e-mail line names the
        // recipient from CrvC_SendDispatcher and the stored program path.
        QTest::newRow("upload") << true << QVariant() << "HTTPS upload to " + CrvC_MakerServer::host() + ",";
        QTest::newRow("e-mail") << false << QVariant("/usr/bin/mutt")
                                << "E-mail to " + CrvC_SendDispatcher::emailRecipient()
                                       + " with /usr/bin/mutt";
        QTest::newRow("no mail program: asked") << false << QVariant() << "You choose how";
    }

    void destination()
    {
        QFETCH(bool, useSsl);
        QFETCH(QVariant, tool);
        QFETCH(QString, start);
        CrvC_Settings::setValue(CrvC_Settings::UseSSL, useSsl);
        // Every row sets DontShowSendToDlg true, so only UseSSL and the stored program vary
        // between rows.
        CrvC_Settings::setValue(CrvC_Settings::DontShowSendToDlg, true);
        // store writes nothing for an invalid tool, so the upload row and the no-program row leave
        // SelectedEmailTool unset.
        CorvidTest::store(CrvC_Settings::SelectedEmailTool, tool);
        CrvC_DataCollectionDialog dialog;
        // The line is read after show(), as the user would see it.
        dialog.show();
        const QString line = dialog.destinationLabel()->text();
        QVERIFY2(line.startsWith(start), qPrintable(line));
        // The identifiers the upload sends beside the page, and only for an upload.
        const QRegularExpression fields(QStringLiteral("^(domain|regid)=."));
        // The no-program row counts as an upload here, because only the e-mail row's line begins
        // with E-mail.
        const bool upload = !start.startsWith(QLatin1String("E-mail"));
        for (const QString &field : CrvC_SendUsingSSL(QString()).uploadArguments(QString()).filter(fields))
            QCOMPARE(line.contains(field.section(QLatin1Char('='), 1)), upload);
    }

    // Where the view would hide text that is sent, the tab shows the page's exact text.
    void contents_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("shown");

        // Names and values are entity-escaped and must show decoded. The value "<!--" would start
        // an HTML comment and hide the item after it, so "after=7" shows it did not.
        QTest::newRow("usage values") << "top_usage.xml"
                                      << QByteArray(
                                             "<DeviceUsageReport><DeviceUsage><group name='G'>"
                                             "<item name='count&lt;3&gt;' value='1'/><item name='n' "
                                             "value='&lt;!--'/><item name='after' value='7'/>"
                                             "</group></DeviceUsage></DeviceUsageReport>")
                                      << QStringList{"count<3>=1", "n=<!--", "after=7"};
        // A TITLE tag inside a page does not show in an HTML view. In text mode it must appear as
        // written.
        QTest::newRow("title in a page") << "par_usage_statistics.html" << QByteArray("<TITLE>kept</TITLE>")
                                         << QStringList{"<TITLE>kept</TITLE>"};
    }

    void contents()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QStringList, shown);
        QVERIFY(CorvidTest::writeFile(file, content));
        CrvC_DataCollectionDialog dialog;
        // With no project, the report reads its input from the working directory. The input is
        // removed right after, so the check relies only on what createReport captured.
        dialog.createReport(QString(), QStringLiteral("top"), QString());
        QFile::remove(file);
        // Both rows switch the tab to text mode, unlike the small report in exits.
        QVERIFY(dialog.contentsAsText());
        for (const QString &value : shown)
            QVERIFY2(dialog.contentsViewer()->toPlainText().contains(value), qPrintable(value));
    }

    void largeReportInDialog()
    {
        // A usage page of the design tools well above the viewer's limit lands
        // in the report whole; the tab shows its beginning and the link opens
        // the whole report in the browser.
        QByteArray big = "<HTML><BODY><TABLE>\n";
        // Each appended row is 53 bytes, and rows are added until the page is at least twice
        // ContentsLimit, so the cut always happens.
        while (big.size() < CrvC_DataCollectionDialog::ContentsLimit * 2)
            big += "<TR><TD>net_0001</TD><TD>12</TD><TD>routed</TD></TR>\n";
        big += "</TABLE></BODY></HTML>\n";
        CorvidTest::writeFile(QStringLiteral("par_usage_statistics.html"), big);

        CrvC_DataCollectionDialog dialog;
        // The project is named "large", and its input file is removed once the report has read it.
        dialog.createReport(newProject(QStringLiteral("large")), QStringLiteral("large"), QString());
        QFile::remove(QStringLiteral("par_usage_statistics.html"));
        const QString page = dialog.builder().pageText();
        // The builder keeps the whole page above the limit, while the viewer holds less than the
        // limit.
        QVERIFY(page.size() > CrvC_DataCollectionDialog::ContentsLimit);
        QVERIFY(dialog.contentsCut());
        QVERIFY(dialog.contentsViewer()->toPlainText().size() < CrvC_DataCollectionDialog::ContentsLimit);

        // The notice with the link comes right after the body tag; the page
        // follows in whole lines.
        const QString text = CrvC_DataCollectionDialog::contentsText(page);
        // notice is where the inserted notice begins, and adding 4 skips the four characters of
        // <HR>, so noticeEnd lies just past the notice.
        const qsizetype notice = text.indexOf(QLatin1String("<P><B>"));
        const qsizetype noticeEnd = text.indexOf(QLatin1String("<HR>"), notice) + 4;
        // The text before the notice includes the opening BODY tag and ends on '>', so the notice
        // follows a complete tag.
        QVERIFY(text.left(notice).endsWith(QLatin1Char('>'))
                && text.left(notice).contains(QLatin1String("<BODY")));
        // The notice must carry BrowseContentsUrl, the link that opens the whole report.
        QVERIFY(text.mid(notice, noticeEnd - notice)
                    .contains(QLatin1String(CrvC_DataCollectionDialog::BrowseContentsUrl)));
        // With the notice removed, what is shown must be a prefix of the page, and the page's next
        // character must be '\n', so the cut falls at a line end.
        const QString shown = text.left(notice) + text.mid(noticeEnd);
        QVERIFY(page.startsWith(shown));
        QCOMPARE(page.at(shown.size()), QLatin1Char('\n'));

        // Only that link leaves the tab: a link in a value opens nothing.
        for (const char *link : {"https://x.example/", "file:///etc/passwd", "corvid:browse-contents"})
            Q_EMIT dialog.contentsViewer()->anchorClicked(QUrl(QLatin1String(link)));
        // Only one URL reaches openUrl: the file URL of builder().pagePath(). The web and file
        // links emitted above open nothing.
        QCOMPARE(m_opened, QStringList{QUrl::fromLocalFile(dialog.builder().pagePath()).toString()});
        // Link handling must not leave an override cursor behind.
        QVERIFY(!QApplication::overrideCursor());
    }

public Q_SLOTS:
    // Stands in for the desktop's web browser.
    void openUrl(const QUrl &url) { m_opened << url.toString(); }

private:
    // Writes a minimal project file under home/projects and returns its path. Calling it twice
    // with the same name rewrites the same file.
    QString newProject(const QString &name)
    {
        const QString file = m_env->home() + QLatin1String("/projects/") + name + QLatin1String(".orb");
        CorvidTest::writeFile(file, "<project/>");
        return file;
    }

    // Created once in initTestCase and kept until the class ends, so its installation root and
    // home outlive each test.
    std::unique_ptr<CorvidTest::Environment> m_env;
    // URLs received by openUrl, in order. init clears the list.
    QStringList m_opened;
};

// QTEST_MAIN creates a QApplication, which the dialogs and widgets here need.
QTEST_MAIN(TestReviewDialog)
#include "tst_reviewdialog.moc"
