#pragma once

#include "host/MsgManData.h"

#include <QLoggingCategory>

// Corvid's diagnostics, by subject. They go to the host's debug output
// (Port_MsgManData::debugStub: standard error when ORB_DEBUG is set, or the
// host's sink), and each subject can be silenced with Qt's logging rules,
// e.g. QT_LOGGING_RULES="corvid.proxy.debug=false".
//
//   corvid.report   building the page: the project, the tools' reports
//   corvid.send     the report's session, its countdown and dialogs, the send
//   corvid.proxy    finding the proxy and the machine's domain
//   corvid.history  the send history and retries
Q_DECLARE_LOGGING_CATEGORY(corvidReport)
Q_DECLARE_LOGGING_CATEGORY(corvidSend)
Q_DECLARE_LOGGING_CATEGORY(corvidProxy)
Q_DECLARE_LOGGING_CATEGORY(corvidHistory)

// CRVC_LOG(corvidSend, "printf format", ...): one diagnostic of a subject.
#define CRVC_LOG(category, ...)                                                                              \
    do {                                                                                                     \
        if (category().isDebugEnabled())                                                                     \
            Port_MsgManData::debugStub(__VA_ARGS__);                                                         \
    } while (false)
