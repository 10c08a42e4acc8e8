/*
 * Uploads a report by running an external program twice, driven by signals through a chain of
 * stages held in m_stage. SendFile records the attempt (unless a ticket was already set) and
 * starts a domain name lookup alongside the rest. It optionally finds a proxy, then a stored proxy
 * login, and runs the address lookup at the redirect URL. The upload waits for both the address
 * and the domain, asks for consent once more, and posts the page with form fields. A proxy login
 * refusal can prompt the user once and repeat the step that failed. end() records the outcome
 * once, warns only for interactive tickets, and deletes the object; each handler checks m_stage so
 * a signal arriving after the send has moved on does nothing.
 */
#include "SendUsingSSL.h"

#include "transmit/DomainName.h"
#include "transmit/MakerServer.h"
#include "transmit/ProxyDiscovery.h"
#include "transmit/SendDispatcher.h"
#include "transmit/SendFailure.h"
#include "transmit/UserNotice.h"

#include "host/Env.h"
#include "host/Version.h"
#include "report/CorvidLogging.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QEventLoopLocker>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

const char *const CrvC_SendUsingSSL::ProgramName = "vancurl";
const char *const CrvC_SendUsingSSL::AccessCode = "v9orn";
const char *const CrvC_SendUsingSSL::RedirectPath =
    "/cgi-bin/SW_Docs_Redirect/sw_docs_redirect?topic=corvidupload";
// A data-file path relative to the install, resolved by caBundlePath through Port_Env.
const char *const CrvC_SendUsingSSL::CaBundle = "reports/ca-cert-bundle.crt";
const char *const CrvC_SendUsingSSL::SystemCaBundle = "/etc/ssl/certs/ca-certificates.crt";
const char *const CrvC_SendUsingSSL::FailureText = QT_TRANSLATE_NOOP(
    "CrvC_SendUsingSSL",
    "Failed to send data through SSL. Please make sure your proxy settings are correct under "
    "Edit->Preferences->VantorUpdate. If your proxy settings are correct, but you still see this "
    "error, please select an e-mail method to send data instead.");

namespace {

QStringList connectionArguments(const QString &proxy)
{
    QStringList arguments;
    if (!proxy.isEmpty())
        arguments << QStringLiteral("--proxy") << proxy;
    const QString bundle = CrvC_SendUsingSSL::caBundlePath();
    if (!bundle.isEmpty())
        arguments << QStringLiteral("--cacert") << bundle;
    return arguments;
}

// One line for the debug output: line ends folded, long answers cut.
QByteArray forDebug(const QByteArray &text)
{
    // Trimmed first, then cut to 500 bytes, so a long HTML answer logs only its start, on a single
    // line.
    QByteArray line = text.trimmed().left(500);
    line.replace('\r', ' ').replace('\n', ' ');
    return line;
}

// A redirect page is a few hundred bytes; a lookup that answers more than
// this is stopped rather than buffered in the host's memory.
const qint64 MaxLookupAnswer = 1024 * 1024;
// Of the upload's answer only the start is kept, for the debug output.
const int MaxUploadAnswer = 4096;
// vancurl's exit status when the proxy asks for a login (or refused the one given).
const int ProxyLoginStatus = 10;

// The HTTP status in vancurl's reason line, 0 when it names none.
int httpStatusIn(const QString &reason)
{
    // "... HTTP status 503 ..." gives 503. With no match the captured text is empty and toInt
    // gives 0, which the history takes as no HTTP status.
    static const QRegularExpression status(QStringLiteral("\\bHTTP status (\\d{3})\\b"));
    return status.match(reason).captured(1).toInt();
}

} // namespace

// Used for sends the user starts: SendFile runs proxy discovery before the lookup.
CrvC_SendUsingSSL::CrvC_SendUsingSSL()
    : QObject(nullptr), m_findProxy(true), m_domain(CrvC_DomainName::known())
{
}

// The proxy is taken as given, and its route is built from that address with no origin.
CrvC_SendUsingSSL::CrvC_SendUsingSSL(const QString &proxy)
    : QObject(nullptr)
    , m_proxy(proxy)
    , m_route(CrvC_ProxyRoute::fromAddress(proxy, CrvC_ProxyRoute::Origin::None))
    , m_domain(CrvC_DomainName::known())
{
}

CrvC_SendUsingSSL::~CrvC_SendUsingSSL() = default;

// The first file that exists wins: the installed bundle, then SSL_CERT_FILE, then the system
// bundle. An empty result means no --cacert argument is passed.
QString CrvC_SendUsingSSL::caBundlePath()
{
    const QString installed = QString::fromUtf8(Port_Env::GetDataFileName(CaBundle).c_str());
    if (QFileInfo(installed).isFile())
        return installed;
    const QString named = qEnvironmentVariable("SSL_CERT_FILE");
    if (!named.isEmpty() && QFileInfo(named).isFile())
        return named;
    return QFileInfo(QLatin1String(SystemCaBundle)).isFile() ? QString::fromLatin1(SystemCaBundle)
                                                             : QString();
}

QString CrvC_SendUsingSSL::redirectUrl()
{
    // Whatever scheme the server setting names, the lookup is made over
    // https: whoever answers it chooses where the report goes.
    QUrl url(CrvC_MakerServer::baseUrl());
    url.setScheme(QStringLiteral("https"));
    return url.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
           + QLatin1String(RedirectPath);
}

QStringList CrvC_SendUsingSSL::redirectArguments() const
{
    return connectionArguments(m_proxy) << redirectUrl();
}

QStringList CrvC_SendUsingSSL::uploadArguments(const QString &url) const
{
    // Connection arguments first, then the four form fields, with the upload URL as the last
    // argument.
    return connectionArguments(m_proxy)
           << QStringLiteral("-F") << QLatin1String("file_loc=@") + m_reportFile << QStringLiteral("-F")
           << QLatin1String("domain=") + m_domain << QStringLiteral("-F")
           << QLatin1String("regid=") + registrationId() << QStringLiteral("-F")
           << QLatin1String("access=") + QLatin1String(AccessCode) << url;
}

void CrvC_SendUsingSSL::SendFile(const QString &file)
{
    // An object sends once; a second call is logged and ignored, leaving the first send untouched.
    Q_ASSERT_X(m_stage == Stage::Idle, "CrvC_SendUsingSSL::SendFile", "call once");
    if (m_stage != Stage::Idle) {
        CRVC_LOG(corvidSend, "Corvid ERROR: a send is already under way for %s\n",
                 qUtf8Printable(m_reportFile));
        return;
    }
    m_reportFile = file;
    // Held until the object is destroyed, so the event loop does not quit while the processes are
    // still running.
    if (QCoreApplication::instance())
        m_keepAlive = std::make_unique<QEventLoopLocker>();
    // Recorded before anything is looked up or sent.
    if (!m_ticket)
        m_ticket =
            CrvC_SendRecorder::begin(CrvC_SendHistory::Method::Upload, file, CrvC_MakerServer::baseUrl());
    // The domain lookup runs alongside proxy discovery and the address lookup; domainFound records
    // its result whenever it arrives.
    auto *domainLookup = new CrvC_DomainName(this);
    connect(domainLookup, &CrvC_DomainName::finished, this, &CrvC_SendUsingSSL::domainFound);
    domainLookup->start();
    if (m_findProxy)
        findProxy();
    else
        findLogin();
}

void CrvC_SendUsingSSL::findProxy()
{
    // The proxy may take seconds to find (a script to fetch and run).
    m_stage = Stage::FindProxy;
    auto *discovery = new CrvC_ProxyDiscovery(this);
    connect(discovery, &CrvC_ProxyDiscovery::finished, this, [this, discovery](const QString &proxy) {
        m_proxy = proxy;
        m_route = discovery->route();
        findLogin();
    });
    discovery->start();
}

void CrvC_SendUsingSSL::findLogin()
{
    CrvC_ProxyLogins *logins = m_ticket->notice.proxyLogins.get();
    // The stored-login step is skipped when there are no logins, when the route goes direct, or
    // when the route already carries a login.
    if (!logins || m_route.isDirect() || m_route.hasLogin()) {
        lookUp();
        return;
    }
    m_stage = Stage::FindLogin;
    logins->find(m_route.display(), this, [this](const CrvC_ProxyLogin &login) {
        // The answer may come after the send has moved on or ended; it is ignored then.
        if (m_stage != Stage::FindLogin)
            return;
        if (!login.isEmpty())
            m_route.setLogin(login.user, login.password);
        // An empty answer still continues: the lookup runs without a login, and a refusal can
        // still lead to askForLogin.
        lookUp();
    });
}

void CrvC_SendUsingSSL::lookUp()
{
    m_stage = Stage::LookUp;
    const QStringList arguments = redirectArguments();
    for (const QString &argument : arguments)
        CRVC_LOG(corvidSend, "Redirect Args: %s\n", qUtf8Printable(argument));

    m_process = new QProcess(this);
    connect(m_process, &QProcess::finished, this, &CrvC_SendUsingSSL::LaunchSSLProcess);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            toolFailedToStart(m_process, run(CrvC_SendFailure::Step::Lookup, redirectUrl()));
    });
    connect(m_process, &QProcess::readyReadStandardOutput, this, [this] {
        // Output past MaxLookupAnswer while the process still runs kills it, so the lookup ends as
        // failed instead of being buffered.
        if (m_process->bytesAvailable() > MaxLookupAnswer && m_process->state() == QProcess::Running) {
            CRVC_LOG(corvidSend, "Corvid ERROR: the address lookup answered more than %lld bytes.\n",
                     static_cast<long long>(MaxLookupAnswer));
            m_process->kill(); // finished follows, as a failed lookup
        }
    });
    // The login is handed to the process before it starts, so the lookup and the upload both use
    // the current route login.
    m_route.passLogin(m_process);
    m_process->start(QLatin1String(ProgramName), arguments, QIODevice::ReadWrite);
}

void CrvC_SendUsingSSL::LaunchSSLProcess()
{
    // A finished signal after end() or after the stage moved on is ignored.
    if (m_stage != Stage::LookUp)
        return;
    CrvC_SendFailure::Run lookup = run(CrvC_SendFailure::Step::Lookup, redirectUrl());
    lookup.exitStatus = exitStatusOf(m_process);
    if (lookup.exitStatus == 0) {
        m_process->setReadChannel(QProcess::StandardOutput);
        // Reads the buffered standard output line by line for the redirect address; an invalid
        // address gives an empty string.
        m_uploadAddress = uploadAddress(m_process);
        // The lookup succeeded through the proxy, so a login the user typed is reported as
        // accepted.
        loginPassed();
    } else {
        // An error page or a half-read answer names no address to trust.
        lookup.reason = QString::fromUtf8(forDebug(m_process->readAllStandardError()));
        CRVC_LOG(corvidSend, "Corvid ERROR: the address lookup failed (exit status %d): %s\n",
                 lookup.exitStatus, qUtf8Printable(lookup.reason));
    }
    // Deleted later rather than now, because this runs inside the process's own finished signal.
    m_process->deleteLater();
    m_process = nullptr;
    // Exit status 10 can lead to a login prompt and a repeat of the lookup; exit 0 never does.
    if (askForLogin(lookup, Stage::LookUp))
        return;
    // A failed lookup also arrives here with an empty address, so every lookup failure ends
    // through failure(lookup).
    if (m_uploadAddress.isEmpty()) {
        CRVC_LOG(corvidSend, "Corvid ERROR: Redirected URL is empty.\n");
        end(failure(lookup));
    } else if (m_domainKnown) {
        upload();
    } else {
        // The domain lookup is still running; domainFound calls upload when it ends.
        m_stage = Stage::AwaitDomain; // domainFound() goes on
    }
}

void CrvC_SendUsingSSL::domainFound(const QString &domain)
{
    // Called before the lookup has ended, this only stores the domain; LaunchSSLProcess sees
    // m_domainKnown and goes straight on.
    m_domain = domain;
    m_domainKnown = true;
    if (m_stage == Stage::AwaitDomain)
        upload();
}

void CrvC_SendUsingSSL::upload()
{
    m_stage = Stage::Upload;
    // The page leaves here: the report's consent is asked once more.
    if (!CrvC_SendRecorder::consentHolds(m_ticket)) {
        CRVC_LOG(corvidSend, "Corvid: consent withdrawn; %s not uploaded\n", qUtf8Printable(m_reportFile));
        Ending withdrawn;
        withdrawn.detail = CrvC_SendDispatcher::consentWithdrawnText();
        end(withdrawn);
        return;
    }
    CRVC_LOG(corvidSend, "Corvid: SSL process to %s has started.\n", qUtf8Printable(m_uploadAddress));
    // The history gets the final address and form fields before the process starts.
    CrvC_SendRecorder::uploadStarted(m_ticket, m_uploadAddress, m_domain, registrationId());
    m_answerStart.clear();
    m_process = new QProcess(this);
    connect(m_process, &QProcess::readyReadStandardOutput, this, [this] {
        const QByteArray chunk = m_process->readAllStandardOutput();
        // Output is kept only up to MaxUploadAnswer bytes; further chunks are still read, so the
        // pipe drains, but are dropped.
        if (m_answerStart.size() < MaxUploadAnswer)
            m_answerStart.append(chunk.left(MaxUploadAnswer - m_answerStart.size()));
    });
    connect(m_process, &QProcess::finished, this, &CrvC_SendUsingSSL::uploadFinished);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            toolFailedToStart(m_process, run(CrvC_SendFailure::Step::Upload, m_uploadAddress));
    });
    m_route.passLogin(m_process);
    m_process->start(QLatin1String(ProgramName), uploadArguments(m_uploadAddress), QIODevice::ReadWrite);
}

void CrvC_SendUsingSSL::uploadFinished()
{
    if (m_stage != Stage::Upload)
        return;
    const QByteArray rest = m_process->readAllStandardOutput();
    // qMax keeps the length from going negative once the kept start is full.
    m_answerStart.append(rest.left(qMax(0, MaxUploadAnswer - int(m_answerStart.size()))));
    const QByteArray answer = forDebug(m_answerStart);
    CrvC_SendFailure::Run upload = run(CrvC_SendFailure::Step::Upload, m_uploadAddress);
    upload.exitStatus = exitStatusOf(m_process);
    upload.reason = QString::fromUtf8(forDebug(m_process->readAllStandardError()));
    CRVC_LOG(corvidSend, "Corvid: SSL upload ended with exit status %d: %s\n", upload.exitStatus,
             answer.constData());
    if (upload.exitStatus != 0) {
        CRVC_LOG(corvidSend, "Corvid ERROR: SSL upload failed: %s\n", qUtf8Printable(upload.reason));
        // Disconnected before deletion, so no late signal from this process reaches a handler
        // after a login prompt or end.
        m_process->disconnect(this);
        m_process->deleteLater();
        m_process = nullptr;
        if (!askForLogin(upload, Stage::Upload))
            end(failure(upload));
        return;
    }
    // Reaching here means exit status 0, so a typed login is reported as accepted before the
    // outcome is recorded.
    loginPassed();
    Ending sent;
    sent.state = CrvC_SendHistory::State::Sent;
    sent.detail = QString::fromUtf8(answer);
    sent.exitStatus = 0;
    end(sent);
}

bool CrvC_SendUsingSSL::askForLogin(const CrvC_SendFailure::Run &failed, Stage again)
{
    const std::shared_ptr<CrvC_ProxyLogins> logins = m_ticket->notice.proxyLogins;
    // The user is prompted at most once per send. A prompt needs exit status 10, a logins object
    // that can ask, and a route through a proxy.
    if (failed.exitStatus != ProxyLoginStatus || m_askedLogin || !logins || !logins->canAsk()
        || m_route.isDirect())
        return false;
    m_askedLogin = true;
    m_stage = Stage::AskLogin;
    CrvC_ProxyLogins::Request request;
    request.proxy = m_route.display();
    request.origin = m_route.originText();
    request.user = m_route.user();
    // Asked once control is back in the event loop, outside QProcess's signal.
    QTimer::singleShot(0, this, [this, logins, request, failed, again] {
        auto answer = std::make_unique<CrvC_ProxyLogins::Answer>();
        if (!logins->ask(request, answer.get())) {
            CRVC_LOG(corvidSend, "Corvid: no login given for the proxy %s\n", qUtf8Printable(request.proxy));
            end(failure(failed));
            return;
        }
        m_route.setLogin(answer->login.user, answer->login.password);
        // Kept until a later step succeeds, so only a login that worked is passed to accepted().
        m_typedLogin = std::move(answer);
        if (again == Stage::LookUp)
            lookUp();
        else
            upload();
    });
    return true;
}

void CrvC_SendUsingSSL::loginPassed()
{
    if (!m_typedLogin)
        return;
    m_ticket->notice.proxyLogins->accepted(m_route.display(), *m_typedLogin);
    m_typedLogin.reset();
}

void CrvC_SendUsingSSL::toolFailedToStart(QProcess *process, CrvC_SendFailure::Run run)
{
    // A tool that cannot be started sends no finished signal.
    CRVC_LOG(corvidSend, "Corvid ERROR: cannot start %s: %s\n", ProgramName,
             qUtf8Printable(process->errorString()));
    // With started false, failure() records exit status -1, not the process's exit code.
    run.started = false;
    run.reason = process->errorString();
    // Ended once control is back in the event loop, outside QProcess's signal.
    QTimer::singleShot(0, this, [this, run] { end(failure(run)); });
}

CrvC_SendUsingSSL::Ending CrvC_SendUsingSSL::failure(const CrvC_SendFailure::Run &run)
{
    Ending ending;
    ending.detail = CrvC_SendFailure::cause(run);
    // A tool that never started has no exit code, so -1 is recorded.
    ending.exitStatus = run.started ? run.exitStatus : -1;
    ending.httpStatus = httpStatusIn(run.reason);
    ending.warn = true;
    ending.run = run;
    return ending;
}

void CrvC_SendUsingSSL::end(const Ending &ending)
{
    // end() may be reached twice, for example by a failed start and a withdrawn login prompt; only
    // the first call records an outcome.
    if (m_stage == Stage::Done)
        return;
    m_stage = Stage::Done;
    // A running process is a child of this object and goes with it; disconnecting keeps its last
    // signals out of the handlers.
    if (m_process)
        m_process->disconnect(this);
    CrvC_SendRecorder::finish(m_ticket, ending.state, ending.detail, ending.exitStatus, ending.httpStatus);
    // A retry's failure is in the history and on the status line; only a
    // send the user started gets the warning and the other method offered.
    if (ending.warn && m_ticket->interactive) {
        m_ticket->notice.warn(tr(FailureText), CrvC_SendFailure::details(ending.run, m_reportFile));
        m_ticket->notice.offerEmail(m_ticket);
    }
    // The object owns itself; deleteLater lets the handler that called end() return first.
    deleteLater();
}

CrvC_SendFailure::Run CrvC_SendUsingSSL::run(CrvC_SendFailure::Step step, const QString &url) const
{
    CrvC_SendFailure::Run run;
    run.step = step;
    run.url = url;
    // Through a proxy the route's display form is recorded; a direct route records m_proxy as it
    // stands.
    run.proxy = m_route.isDirect() ? m_proxy : m_route.display();
    run.proxyOrigin = m_route.originText();
    return run;
}

int CrvC_SendUsingSSL::exitStatusOf(const QProcess *process)
{
    // A crashed process has no usable exit code and counts as -1.
    return process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
}

QString CrvC_SendUsingSSL::uploadAddress(QIODevice *output)
{
    static const QLatin1String marker("URL=http");
    // The first line containing the marker decides; lines without it are skipped, and the loop
    // ends when readLine gives an empty result.
    for (QByteArray bytes = output->readLine(); !bytes.isEmpty(); bytes = output->readLine()) {
        const QString line = QString::fromUtf8(bytes);
        const qsizetype p = line.indexOf(marker);
        if (p < 0)
            continue;
        const qsizetype q = line.indexOf(QLatin1Char('"'), p + 3);
        QString address = q < 0 ? line.mid(p + 4) : line.mid(p + 4, q - (p + 4));
        while (address.endsWith(QLatin1Char('\n')) || address.endsWith(QLatin1Char('\r')))
            address.chop(1);
        const QUrl url(address, QUrl::StrictMode);
        // Only a strictly parsed https URL with a host is accepted. Anything else gives an empty
        // address, so the lookup fails rather than sending elsewhere.
        if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
            CRVC_LOG(corvidSend, "Corvid ERROR: not an https upload address: %s\n", qUtf8Printable(address));
            return QString();
        }
        return address;
    }
    return QString();
}

QString CrvC_SendUsingSSL::uploadAddress(const QByteArray &output)
{
    QBuffer buffer;
    // Lets text already read in full be parsed by the same line-by-line code.
    buffer.setData(output);
    buffer.open(QIODevice::ReadOnly);
    return uploadAddress(&buffer);
}

QString CrvC_SendUsingSSL::registrationId()
{
    const Port::StringBase text = Port::UserInformation::getRegistrationText();
    // The user's registration text is used unless it is empty or matches NoInformationText;
    // otherwise the version value is used.
    if (!text.IsEmpty() && text.Compare(Port::UserInformation::NoInformationText, true) != 0)
        return QString::fromUtf8(text.c_str());
    return QString::fromUtf8(Port::Version::getValue("Registration_ID").c_str());
}
