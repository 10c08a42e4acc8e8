/*
 * Defines the four diagnostic categories that CorvidLogging.h declares.
 */
#include "CorvidLogging.h"

Q_LOGGING_CATEGORY(corvidReport, "corvid.report")
Q_LOGGING_CATEGORY(corvidSend, "corvid.send")
Q_LOGGING_CATEGORY(corvidProxy, "corvid.proxy")
Q_LOGGING_CATEGORY(corvidHistory, "corvid.history")
