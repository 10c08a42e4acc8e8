/*
 * Text helpers: the current UTC time in ISO 8601 form, and the back end's escaping applied to
 * logged values.
 */
#include "ReceiverText.h"

#include "backend/LogText.h"

#include <ctime>

namespace ReceiverText {

std::string utcNow()
{
    char text[32];
    const std::time_t now = std::time(nullptr);
    std::tm parts;
    gmtime_r(&now, &parts);
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

std::string escaped(const std::string &value)
{
    return CrvB_LogText::escaped(value);
}

} // namespace ReceiverText
