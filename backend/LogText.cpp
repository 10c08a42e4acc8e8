/*
 * Writes each byte that is below 0x20, above 0x7e or is "%" as %XX, so a newline becomes "%0A";
 * escaping "%" keeps the output reversible.
 */
#include "LogText.h"

namespace CrvB_LogText {

std::string escaped(const std::string &value)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (unsigned char c : value) {
        if (c < 0x20 || c > 0x7e || c == '%') {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

QString escaped(const QString &value)
{
    return QString::fromStdString(escaped(value.toStdString()));
}

} // namespace CrvB_LogText
