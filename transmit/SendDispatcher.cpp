/*
 * Turns a send decision into a started method and keeps the send method dialog's settings.
 * startMethod() sends through a test starter, a self-deleting upload object, or the mail program
 * directly. The upload and e-mail paths record the attempt on a CrvC_SendRecorder ticket that
 * ticketFor() creates or continues. The public functions read and write CrvC_Settings, and
 * destination() mirrors the decisions of sendWithoutAsking().
 */
#include "SendDispatcher.h"

#include "DataCollectionEmail.h"
#include "DomainName.h"
#include "MakerServer.h"
#include "SendRecorder.h"
#include "SendUsingSSL.h"
#include "project/CorvidSettings.h"

#include <QCoreApplication>
#include <QVariant>

namespace {

// Free functions have no tr(), so this one uses the class's translation context.
QString tr(const char *text)
{
    return QCoreApplication::translate("CrvC_SendDispatcher", text);
}

// The ticket of this send: a further attempt of the previous one's entry, or
// a new entry.
CrvC_SendRecorder::Ticket ticketFor(CrvC_SendHistory::Method method, const QString &file,
                                    const QString &destination, const CrvC_SendDispatcher::Context &context)
{
    CrvC_SendRecorder::Ticket ticket = context.previous ? CrvC_SendRecorder::again(context.previous, method)
                                                        : CrvC_SendRecorder::begin(method, file, destination);
    // Only fields the context sets replace the ticket's own, so a retry through again() keeps
    // whatever the ticket already holds for the fields left unset.
    if (context.consent)
        ticket->consent = context.consent;
    if (context.onEnd)
        ticket->onEnd = context.onEnd;
    if (context.notice.warning || context.notice.emailOffer || context.notice.proxyLogins)
        ticket->notice = context.notice;
    return ticket;
}

void startMethod(CrvC_SendDispatcher::Method method, const QString &tool, const QString &file,
                 const CrvC_SendDispatcher::Context &context)
{
    // A starter replaces both methods. No ticket is made and nothing is recorded; consent is asked
    // once here, falling back to the collection switch.
    if (context.starter) {
        const bool consents = context.consent ? context.consent() : CrvC_Settings::isCollectionEnabled();
        if (consents)
            context.starter(method, tool, file);
        return;
    }
    if (method == CrvC_SendDispatcher::Method::Upload) {
        // The upload deletes itself once its work is under way; it asks the
        // ticket's consent again before the page goes to vancurl.
        auto *upload = new CrvC_SendUsingSSL();
        upload->setTicket(
            ticketFor(CrvC_SendHistory::Method::Upload, file, CrvC_MakerServer::baseUrl(), context));
        upload->SendFile(file);
        return;
    }
    // send() returns once the program has started or its failure has been
    // shown; the program runs on by itself.
    const QString mailbox = CrvC_SendDispatcher::emailRecipient();
    const CrvC_SendRecorder::Ticket ticket =
        ticketFor(CrvC_SendHistory::Method::Email, file, mailbox, context);
    // For e-mail, consent is asked immediately before the mail program starts. A withdrawn consent
    // is recorded as Failed with that reason.
    if (!CrvC_SendRecorder::consentHolds(ticket)) {
        CrvC_SendRecorder::finish(ticket, CrvC_SendHistory::State::Failed,
                                  CrvC_SendDispatcher::consentWithdrawnText());
        return;
    }
    CrvC_DataCollectionEmail email;
    if (email.send(tool, mailbox, CrvC_SendDispatcher::emailSubject(), QString(), file)) {
        // On success the entry is recorded as Handed with the tool's name as its detail.
        CrvC_SendRecorder::finish(ticket, CrvC_SendHistory::State::Handed, tool);
        return;
    }
    ticket->notice.warn(email.errorString(), email.errorDetails());
    CrvC_SendRecorder::finish(ticket, CrvC_SendHistory::State::Failed,
                              CrvC_DataCollectionEmail::canPassFile(file)
                                  ? tr("the mail program %1 could not be started").arg(tool)
                                  : tr("its path cannot be passed to a mail program"));
}

} // namespace

QString CrvC_SendDispatcher::emailRecipient()
{
    return QString::fromLatin1(CrvC_DataCollectionEmail::CollectionMailbox);
}

QString CrvC_SendDispatcher::emailSubject()
{
    return QStringLiteral("Corvid");
}

QString CrvC_SendDispatcher::consentWithdrawnText()
{
    return tr("collection was switched off before the report left; nothing was sent");
}

bool CrvC_SendDispatcher::sendReport(const QString &reportFile, const Context &context)
{
    return send(storedChoice(), reportFile, context);
}

bool CrvC_SendDispatcher::send(const Choice &choice, const QString &reportFile, const Context &context)
{
    // The upload takes precedence and emailTool is ignored. The call returns true because the
    // upload's failures are reported later through its ticket.
    if (choice.useSsl) {
        startMethod(Method::Upload, QString(), reportFile, context);
        return true;
    }
    if (choice.emailTool.isEmpty())
        return false;
    startMethod(Method::Email, choice.emailTool, reportFile, context);
    return true;
}

bool CrvC_SendDispatcher::sendWithoutAsking(const QString &reportFile, const Context &context)
{
    // When neither setting is on, sendReport() is never called, nothing starts, and the dialog
    // must ask.
    return (CrvC_Settings::dontShowSendToDlg() || CrvC_Settings::useSsl()) && sendReport(reportFile, context);
}

CrvC_SendDispatcher::Choice CrvC_SendDispatcher::storedChoice()
{
    Choice choice;
    choice.useSsl = CrvC_Settings::useSsl();
    choice.dontShowAgain = CrvC_Settings::dontShowSendToDlg(true);
    choice.emailTool = CrvC_Settings::selectedEmailTool();
    return choice;
}

void CrvC_SendDispatcher::storeChoice(const Choice &initial, const Choice &chosen)
{
    if (chosen.useSsl != initial.useSsl)
        CrvC_Settings::setValue(CrvC_Settings::UseSSL, chosen.useSsl);
    // DontShowSendToDlg is written on every OK, while the other two are written only when changed.
    CrvC_Settings::setValue(CrvC_Settings::DontShowSendToDlg, chosen.dontShowAgain);
    if (chosen.emailTool != initial.emailTool)
        CrvC_Settings::setValue(CrvC_Settings::SelectedEmailTool, chosen.emailTool);
}

CrvC_SendDispatcher::Destination CrvC_SendDispatcher::destination()
{
    // The same decisions and values as sendWithoutAsking and the upload's
    // form fields.
    Destination to;
    const bool useSsl = CrvC_Settings::useSsl();
    to.emailTool = CrvC_Settings::selectedEmailTool();
    to.method = useSsl ? Method::Upload : Method::Email;
    // For example, e-mail with DontShowSendToDlg on and a remembered tool gives false. An empty
    // tool gives true, just as sendReport() would return false. With the upload it is always
    // false.
    to.asks = !useSsl && (!CrvC_Settings::dontShowSendToDlg() || to.emailTool.isEmpty());
    to.server = CrvC_MakerServer::host();
    to.registrationId = CrvC_SendUsingSSL::registrationId();
    // Never waits for the resolver: the domain as far as it is known.
    to.domain = CrvC_DomainName::known();
    to.mailbox = emailRecipient();
    return to;
}
