#pragma once

#include <QString>

#include <string>

// Text from outside (page values, file names, request lines) made safe for a
// line-based log: a value can neither end a line nor carry a terminal escape.
namespace CrvB_LogText {

// `value` with "%", control characters and bytes above 0x7e written as %XX.
std::string escaped(const std::string &value);
// The same for text: its UTF-8 bytes escaped.
QString escaped(const QString &value);

} // namespace CrvB_LogText
