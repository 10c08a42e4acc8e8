/*
 * Drives the proxy login dialog through CrvC_ProxyLoginDialog::ask. A modal hook reads the
 * dialog's label, fills in the user, password and remember box from the row's typed string, and
 * then accepts or rejects. Each row sets the application's interactive flag first. For the
 * non-interactive row, the test expects ask to return false, the label text it read to stay empty
 * and the answer to stay empty. The hook's timer is deleted once ask returns, so it cannot act on
 * a later modal.
 */
#include "ModalDialogs.h"
#include "ui/ProxyLoginDialog.h"

#include "host/gui/ApplicationBase.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

// The login dialog of a proxy that asks for one: what it names, what OK and
// Cancel answer, and that nobody is asked where nobody can answer.
class TestProxyLoginDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void asks_data()
    {
        QTest::addColumn<bool>("interactive");
        QTest::addColumn<QString>("typed"); // "user password [remember]", then OK; empty: Cancel
        QTest::addColumn<bool>("answered");
        QTest::newRow("OK") << true << "me s3cret" << true;
        QTest::newRow("OK, remembered") << true << "me s3cret remember" << true;
        QTest::newRow("Cancel") << true << "" << false;
        QTest::newRow("nobody to answer") << false << "me s3cret" << false;
    }

    void asks()
    {
        QFETCH(bool, interactive);
        QFETCH(QString, typed);
        QFETCH(bool, answered);
        // The flag is set before ask runs. The row with nobody to answer still carries a typed
        // answer, yet it expects false.
        static_cast<Gui::Clip::ApplicationBase *>(qApp)->setInteractive(interactive);
        QString text;
        QPointer<QTimer> user =
            CorvidTest::onNextModal<CrvC_ProxyLoginDialog>([&](CrvC_ProxyLoginDialog *dialog) {
                text = dialog->findChild<QLabel *>()->text();
                QCOMPARE(dialog->passwordEdit()->echoMode(), QLineEdit::Password);
                // section splits on single spaces: "me s3cret remember" gives user "me" and
                // password "s3cret". An empty string gives both fields empty.
                dialog->userEdit()->setText(typed.section(' ', 0, 0));
                dialog->passwordEdit()->setText(typed.section(' ', 1, 1));
                dialog->rememberBox()->setChecked(typed.endsWith(" remember"));
                typed.isEmpty() ? dialog->reject() : dialog->accept();
            });
        CrvC_ProxyLogins::Answer answer;
        // The second field comes back word for word at the end of the label text checked below.
        const bool result = CrvC_ProxyLoginDialog::ask(
            nullptr, {"127.0.0.1:3128", "It comes from the environment variable https_proxy.", ""}, &answer);
        // Deleting the timer after ask matters most when no dialog opened, because then the hook
        // never ran.
        delete user;
        QCOMPARE(result, answered);
        QCOMPARE(text, interactive
                           ? QString("The proxy 127.0.0.1:3128 asks for a user name and password before "
                                     "the report can be sent. It comes from the environment variable "
                                     "https_proxy.")
                           : QString());
        // The answer is rebuilt in the typed format. When not answered, user and password must
        // both be empty and remember false, which joins to a single space.
        QCOMPARE(answer.login.user + ' ' + answer.login.password + (answer.remember ? " remember" : ""),
                 answered ? typed : " ");
    }
};

int main(int argc, char **argv)
{
    // The application object is the qApp that asks casts to ApplicationBase, so setInteractive can
    // be reached.
    Gui::Clip::ApplicationBase app(argc, argv);
    TestProxyLoginDialog test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_proxylogindialog.moc"
