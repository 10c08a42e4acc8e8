/*
 * Falls back when a notice has unset functions: a missing warning is written to the send log, and
 * a missing e-mail offer is skipped.
 */
#include "UserNotice.h"

#include "report/CorvidLogging.h"

void CrvC_UserNotice::warn(const QString &text, const QString &details) const
{
    if (warning)
        warning(text, details);
    else
        CRVC_LOG(corvidSend, "Corvid warning: %s %s\n", qUtf8Printable(text), qUtf8Printable(details));
}

void CrvC_UserNotice::offerEmail(const std::shared_ptr<CrvC_SendAttempt> &failed) const
{
    if (emailOffer)
        emailOffer(failed);
}
