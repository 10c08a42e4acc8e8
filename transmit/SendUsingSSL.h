#pragma once

#include "transmit/ProxyLogins.h"
#include "transmit/ProxyRoute.h"
#include "transmit/SendFailure.h"
#include "transmit/SendRecorder.h"

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

class QEventLoopLocker;
class QIODevice;

// Sends the report to the maker over HTTPS through the transfer tool vancurl:
// a lookup of the current upload address at the maker's redirect service,
// then the form upload. Create it with new, call SendFile once and forget it:
// it deletes itself when the send has ended. A send goes through its stages
// in order, each started by the one before it:
//
//   FindProxy    the proxy is found in the background (CrvC_ProxyDiscovery);
//                skipped when the constructor was given one
//   FindLogin    the login kept for the proxy, else the keyring's
//                (CrvC_ProxyLogins); skipped without a proxy, when the proxy
//                came with a login, or when the ticket's notice has no logins
//   LookUp       vancurl asks the redirect service for the upload address
//   AwaitDomain  the machine's domain (CrvC_DomainName, looked up since
//                SendFile) has not answered yet; skipped when it has
//   Upload       vancurl uploads the page with the form's fields
//   AskLogin     the proxy answered LookUp or Upload with 407: the user is
//                asked for its login (once per send, when the ticket's
//                logins have a prompt), then that stage runs again with it;
//                Cancel ends the send with the proxy's cause
//   Done         the attempt has ended: recorded, the user told, deleted
//
// Every send is recorded in the send history (CrvC_SendRecorder) from before
// the proxy is found to its outcome, and every way out of a stage goes
// through end(), the one place that settles the attempt. The report's
// consent is asked once more each time the upload starts. A lookup or
// upload that fails warns the user and offers the e-mail method
// (CrvC_UserNotice), with the cause beneath the warning (CrvC_SendFailure),
// unless it was a retry of a recorded failure. The application is kept
// running (QEventLoopLocker) until the send has ended.
class CrvC_SendUsingSSL : public QObject
{
    Q_OBJECT
public:
    static const char *const ProgramName;    // "vancurl", found through PATH
    static const char *const AccessCode;     // the upload form's fixed access code
    static const char *const RedirectPath;   // path and query of the redirect service
    static const char *const CaBundle;       // data file with the trusted authorities
    static const char *const SystemCaBundle; // the system's trust store (Debian's ca-certificates)
    static const char *const FailureText;    // the warning after a failed send

    // Finds the proxy with CrvC_ProxyDiscovery when SendFile is called, in
    // the background; the lookup starts with its answer.
    CrvC_SendUsingSSL();
    // Uses `proxy` ("host:port", empty for none) without any discovery.
    explicit CrvC_SendUsingSSL(const QString &proxy);
    ~CrvC_SendUsingSSL() override;

    // Makes this send a further attempt of a history entry instead of a new
    // entry (retries); call before SendFile.
    void setTicket(CrvC_SendRecorder::Ticket ticket) { m_ticket = std::move(ticket); }

    enum class Stage { Idle, FindProxy, FindLogin, LookUp, AwaitDomain, Upload, AskLogin, Done };
    Stage stage() const { return m_stage; }

    // Starts the send of the report at the absolute path `file`; call once.
    void SendFile(const QString &file);

    QString proxy() const { return m_proxy; }
    // The authorities the server's certificate is checked against: the
    // installation's CaBundle when it exists, else the system's trust store
    // (the file that SSL_CERT_FILE names, else SystemCaBundle). Empty when
    // there is none of them: vancurl then uses libcurl's built-in default.
    // Verification is never switched off.
    static QString caBundlePath();
    // The lookup's arguments: [--proxy P] [--cacert BUNDLE] REDIRECT_URL.
    QStringList redirectArguments() const;
    // The upload's arguments: [--proxy P] [--cacert BUNDLE], the four -F fields
    // (file_loc, domain, regid, access), then `url`. The domain is this send's
    // lookup's answer once it has come, before that CrvC_DomainName::known().
    QStringList uploadArguments(const QString &url) const;

    // The redirect service's address: always https, on the maker's server.
    static QString redirectUrl();
    // The upload address in the lookup's output: taken from the first line
    // holding "URL=http", up to the next quotation mark (or the line's end).
    // Empty when there is none or it is not a valid https address, so that a
    // report never travels unencrypted.
    static QString uploadAddress(QIODevice *output);
    static QString uploadAddress(const QByteArray &output);

    // The host's registration text, else the build value "Registration_ID".
    static QString registrationId();

public Q_SLOTS:
    // The lookup has finished (the end of LookUp): goes on to AwaitDomain or
    // Upload with the address it answered, else ends the send as failed.
    void LaunchSSLProcess();

private:
    // How a send ends: its state in the history, the text recorded with it,
    // and for a failure the run the user is told about.
    struct Ending
    {
        CrvC_SendHistory::State state = CrvC_SendHistory::State::Failed;
        QString detail;
        int exitStatus = -1;
        int httpStatus = 0;
        bool warn = false; // a failure the user is warned of (with the e-mail offer)
        CrvC_SendFailure::Run run;
    };

    void findProxy();
    void findLogin();
    void lookUp();
    void domainFound(const QString &domain);
    void upload();
    void uploadFinished();
    // After a 407 in `failed`: asks the user for the proxy's login once the
    // event loop is back, then runs `again` (LookUp or Upload) with it. False
    // when nobody is to be asked: the send then fails as it would have.
    bool askForLogin(const CrvC_SendFailure::Run &failed, Stage again);
    // The vancurl run with the typed login got past the proxy.
    void loginPassed();
    void toolFailedToStart(QProcess *process, CrvC_SendFailure::Run run);
    // Ends the send: records the outcome, warns the user of a failure they
    // started, releases the application and deletes this object. Only the
    // first call counts; each stage leaves through here.
    void end(const Ending &ending);
    static Ending failure(const CrvC_SendFailure::Run &run);
    CrvC_SendFailure::Run run(CrvC_SendFailure::Step step, const QString &url) const;
    static int exitStatusOf(const QProcess *process);

    Stage m_stage = Stage::Idle;
    QString m_proxy;
    CrvC_ProxyRoute m_route; // the proxy's login and origin
    bool m_askedLogin = false;
    std::unique_ptr<CrvC_ProxyLogins::Answer> m_typedLogin; // until the proxy has let it pass
    bool m_findProxy = false;                               // no proxy was given: FindProxy runs
    QString m_domain;
    bool m_domainKnown = false;
    QString m_uploadAddress;
    QString m_reportFile;
    QProcess *m_process = nullptr; // the lookup's, then the upload's vancurl
    QByteArray m_answerStart;      // the start of the upload's answer
    std::unique_ptr<QEventLoopLocker> m_keepAlive;
    CrvC_SendRecorder::Ticket m_ticket;
};
