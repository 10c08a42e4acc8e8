/*
 * Fetches a proxy auto-config script, from a local file or downloaded by vancurl, within
 * MaxScriptBytes. It writes the script to a temporary file and runs the corvid-pac evaluator on it
 * with the target URL and host. The output is kept only when its first entry reads as a proxy
 * directive. Each child process runs under the CrvC_ProxyDeadline given, and evaluation is further
 * held to TimeLimitMs. Every failure is logged and ends in an empty string, which callers treat as
 * no answer.
 */
#include "ProxyScript.h"

#include "report/CorvidLogging.h"

#include "host/MsgManData.h"
#include "host/VantorPath.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QUrl>

namespace {

const char *const EvaluatorName = "corvid-pac";

// A script file of the user's own (file://), with the limits of a download:
// only a regular file (a pipe would block), at most MaxScriptBytes.
bool readLocal(const QString &path, QByteArray *script)
{
    const QFileInfo info(path);
    QFile file(path);
    // isFile() turns away directories, pipes and devices, and the size is checked before anything
    // is read.
    if (!info.isFile() || info.size() > CrvC_ProxyScript::MaxScriptBytes || !file.open(QIODevice::ReadOnly)) {
        CRVC_LOG(corvidProxy, "Proxy script: cannot read %s (no regular file of at most %lld bytes)\n",
                 qUtf8Printable(path), static_cast<long long>(CrvC_ProxyScript::MaxScriptBytes));
        return false;
    }
    *script = file.read(CrvC_ProxyScript::MaxScriptBytes + 1);
    if (script->isEmpty() || script->size() > CrvC_ProxyScript::MaxScriptBytes) {
        CRVC_LOG(corvidProxy, "Proxy script: %s is empty or too large\n", qUtf8Printable(path));
        script->clear();
        return false;
    }
    return true;
}

} // namespace

QString CrvC_ProxyScript::run(const QString &scriptUrl, const QString &url, const QString &host,
                              const CrvC_ProxyDeadline &deadline)
{
    if (scriptUrl.isEmpty())
        return QString();
    QByteArray text;
    if (!download(scriptUrl, &text, deadline))
        return QString();
    // The evaluator takes a file path. QTemporaryFile deletes the file when run() returns, after
    // evaluate() is done with it.
    QTemporaryFile script; // removed when it goes out of scope
    if (!script.open() || script.write(text) != text.size() || !script.flush()) {
        CRVC_LOG(corvidProxy, "Proxy script: no temporary file\n");
        return QString();
    }
    // Closing after the flush makes the whole script visible to the child; the file name stays
    // valid until the object is destroyed.
    script.close();
    return evaluate(script.fileName(), url, host, deadline);
}

QString CrvC_ProxyScript::evaluate(const QString &scriptFile, const QString &url, const QString &host,
                                   const CrvC_ProxyDeadline &deadline)
{
    const QString program = evaluatorProgram();
    if (program.isEmpty()) {
        CRVC_LOG(corvidProxy, "Proxy script: %s not found\n", EvaluatorName);
        return QString();
    }
    QByteArray output;
    // Arguments go in the order script file, URL, host; at most MaxAnswerBytes of output are
    // taken.
    const bool answered =
        deadline.within(TimeLimitMs).run(program, {scriptFile, url, host}, &output, MaxAnswerBytes);
    const QString answer = answered ? usableAnswer(output) : QString();
    if (answer.isEmpty())
        CRVC_LOG(corvidProxy, "Proxy script: no answer from %s\n", qUtf8Printable(scriptFile));
    return answer;
}

bool CrvC_ProxyScript::download(const QString &scriptUrl, QByteArray *script,
                                const CrvC_ProxyDeadline &deadline)
{
    script->clear();
    const QUrl address(scriptUrl);
    if (address.isLocalFile())
        return readLocal(address.toLocalFile(), script);
    // QUrl does not treat a bare "/path" as a local file, so it is checked separately.
    if (scriptUrl.startsWith(QLatin1Char('/'))) // a path, as some settings keep it
        return readLocal(scriptUrl, script);
    if (!deadline.run(QStringLiteral("vancurl"), {scriptUrl}, script, MaxScriptBytes) || script->isEmpty()) {
        // A failed run and an empty download are both failures; the size only chooses which
        // message is logged.
        if (script->size() > MaxScriptBytes)
            CRVC_LOG(corvidProxy, "Proxy script: %s is larger than %lld bytes\n", qUtf8Printable(scriptUrl),
                     static_cast<long long>(MaxScriptBytes));
        else
            CRVC_LOG(corvidProxy, "Proxy script: could not download %s\n", qUtf8Printable(scriptUrl));
        script->clear();
        return false;
    }
    return true;
}

QString CrvC_ProxyScript::usableAnswer(const QByteArray &output)
{
    const QString answer = QString::fromUtf8(output).trimmed();
    // Only the first entry is checked: "DIRECT", or a keyword, whitespace and a host (name
    // characters or a bracketed address) with an optional port of up to five digits. "PROXY
    // h:8080; junk" passes whole, while "undefined" or "42" give empty.
    static const QRegularExpression entry(
        QStringLiteral(
            "^(DIRECT|(PROXY|HTTP|HTTPS|SOCKS|SOCKS4|SOCKS5)[ \\t]+([A-Za-z0-9._-]+|\\[[0-9A-Fa-f:.]+\\])"
            "(:[0-9]{1,5})?)$"),
        QRegularExpression::CaseInsensitiveOption);
    if (!entry.match(answer.section(QLatin1Char(';'), 0, 0).trimmed()).hasMatch())
        return QString();
    return answer;
}

QString CrvC_ProxyScript::evaluatorProgram()
{
    const QString name = QString::fromLatin1(EvaluatorName);
    QStringList candidates;
    // applicationDirPath() needs an application object; without one only the installation roots
    // are searched.
    if (QCoreApplication::instance())
        candidates << QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
    for (const std::string &root : Port::VantorPath::GetInstance())
        candidates << QString::fromStdString(root) + QLatin1String("/bin/") + name;
    for (const QString &candidate : candidates) {
        const QFileInfo info(candidate);
        // The first executable file wins, so one beside the running executable comes before the
        // installation roots.
        if (info.isFile() && info.isExecutable())
            return info.absoluteFilePath();
    }
    return QString();
}
