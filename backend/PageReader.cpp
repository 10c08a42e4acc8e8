/*
 * Turns a page into its dtag values. read() refuses pages over the byte limit, pages that are not
 * UTF-8 and pages that contain a NUL byte, strips a byte order mark, and runs Parser once over the
 * bytes. Parser keeps a stack of open dtag elements and collects text only for the innermost one
 * while it has no dtag children. Closing such a leaf emits a value with its tag, decoded name and
 * text, the path of its ancestors, and the number of its parent. Exceeding any limit or finding
 * broken mark-up rejects the whole page with the first reason found. decodeEntities() and toJson()
 * serve both the parser and its callers.
 */
#include "PageReader.h"

#include <QHash>

#include <cstring>

// The limits stand well above what the builder writes (docs/backend.md has
// the measurements): the largest reference project gives a page of 21 MB with
// 297,000 values, nested at most three deep.
const qint64 CrvB_PageReader::MaxPageBytes = 64 * 1024 * 1024;

namespace {

bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
           || c == ':' || c == '.';
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// For example, U+00E9 becomes C3 A9. Values above 0x10FFFF never arrive here, since
// decodeReference() maps them to U+FFFD first.
void appendUtf8(QByteArray &out, uint cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// The reference at text[at] ("&...;"): appends what it stands for and answers
// its length, or 0 when it is none that is decoded.
int decodeReference(const char *text, qsizetype size, qsizetype at, QByteArray &out)
{
    static const struct
    {
        const char *name;
        const char *utf8;
    } named[] = {{"lt;", "<"},    {"gt;", ">"},   {"amp;", "&"},
                 {"quot;", "\""}, {"apos;", "'"}, {"nbsp;", "\xC2\xA0"}};
    // rest counts the bytes after "&". Named entities are matched with their ";", so "&amp"
    // without one stays literal text.
    const qsizetype rest = size - at - 1;
    const char *p = text + at + 1;
    for (const auto &entity : named) {
        const qsizetype length = qsizetype(std::strlen(entity.name));
        if (rest >= length && std::memcmp(p, entity.name, size_t(length)) == 0) {
            out += entity.utf8;
            return int(length) + 1;
        }
    }
    // A numeric reference needs at least "#N;", which is 3 bytes after "&".
    if (rest < 3 || p[0] != '#')
        return 0;
    const bool hex = p[1] == 'x' || p[1] == 'X';
    qsizetype i = hex ? 2 : 1;
    uint cp = 0;
    int digits = 0;
    // Eight digits always fit in a uint, in decimal or hex. A ninth digit stops the loop on a
    // non-";" byte, and the reference is left undecoded.
    for (; i < rest && digits < 8; ++i, ++digits) {
        const char c = p[i];
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        if (d < 0)
            break;
        cp = cp * (hex ? 16 : 10) + uint(d);
    }
    if (digits == 0 || i >= rest || p[i] != ';')
        return 0;
    // Zero, values beyond Unicode and surrogates all become U+FFFD, so "&#xD800;" yields EF BF BD.
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    appendUtf8(out, cp);
    // i indexes the ";" within p, and p starts one byte past the "&". For "&#65;", i stops at 3
    // and the answer is 5, the full reference length.
    return int(i) + 2;
}

// One pass over the page. Only dtag elements are tracked; every other tag is
// dropped from the text, so the HTML around the values may nest as it likes.
class Parser
{
public:
    Parser(const QByteArray &page, const CrvB_PageReader::Limits &limits)
        : m_data(page.constData()), m_size(page.size()), m_limits(limits)
    {
    }

    CrvB_PageReader::Result run()
    {
        // A value takes some 60 bytes of a page the builder wrote.
        m_result.values.reserve(qMin<qsizetype>(m_size / 64, m_limits.maxValues) + 16);
        qsizetype pos = 0;
        // Each turn hands the text before the next "<" to text() and the mark-up to markup(). The
        // loop stops at the first rejection.
        while (pos < m_size && m_result.ok()) {
            const char *lt = static_cast<const char *>(std::memchr(m_data + pos, '<', size_t(m_size - pos)));
            const qsizetype at = lt ? lt - m_data : m_size;
            text(pos, at);
            if (!lt)
                break;
            pos = markup(at);
        }
        if (m_result.ok() && !m_open.isEmpty())
            reject(QStringLiteral("mark-up cut off: <%1> is never closed").arg(m_open.last().tag));
        if (m_result.ok() && m_result.values.isEmpty())
            reject(QStringLiteral("no dtag values"));
        // A rejected page carries no values, only its reason.
        if (!m_result.ok())
            m_result.values.clear();
        return std::move(m_result);
    }

private:
    struct Open
    {
        QString tag;
        QString name;
        bool hasName = false;
        qsizetype nameBytes = 0; // as written on the page
        bool leaf = true;
        int number = 0;
        qsizetype pathChars = 0; // of the path down to this element, joined with "/"
    };

    void reject(const QString &reason)
    {
        // Only the first reason is kept; later problems found while unwinding do not replace it.
        if (m_result.ok())
            m_result.rejection = reason;
    }

    void text(qsizetype from, qsizetype to)
    {
        // Text outside every dtag element is dropped. So is a parent's text once a dtag child has
        // opened in it.
        if (to > from && !m_open.isEmpty() && m_open.last().leaf)
            m_text.append(m_data + from, to - from);
    }

    qsizetype find(const char *what, qsizetype from) const
    {
        const QByteArray haystack = QByteArray::fromRawData(m_data, m_size);
        return haystack.indexOf(what, from);
    }

    // The mark-up starting at '<' at `at`; answers where the text goes on.
    qsizetype markup(qsizetype at)
    {
        const char next = at + 1 < m_size ? m_data[at + 1] : '\0';
        // "<!--" ends at "-->", while any other "<!" or "<?" (such as "<!DOCTYPE html>") ends at
        // its first ">".
        if (next == '!' || next == '?') {
            const bool comment = m_size - at >= 4 && std::memcmp(m_data + at, "<!--", 4) == 0;
            const qsizetype end = comment ? find("-->", at + 4) : find(">", at + 2);
            if (end < 0) {
                reject(QStringLiteral("mark-up cut off: a comment or declaration is never closed"));
                return m_size;
            }
            return end + (comment ? 3 : 1);
        }
        const bool closing = next == '/';
        const qsizetype nameStart = at + 1 + (closing ? 1 : 0);
        // A "<" that is not followed by a letter, as in "a < b" or "<3", is kept as text.
        if (nameStart >= m_size || !isLetter(m_data[nameStart])) {
            // A lone "<" is text.
            text(at, at + 1);
            return at + 1;
        }
        qsizetype nameEnd = nameStart;
        while (nameEnd < m_size && isNameChar(m_data[nameEnd]))
            ++nameEnd;
        // The "dtag-" prefix is matched without regard to case and must be followed by at least
        // one more name character.
        const bool dtag = nameEnd - nameStart > 5 && qstrnicmp(m_data + nameStart, "dtag-", 5) == 0;
        if (!dtag) {
            // Values are written without escaping: "a<b=1</dtag-item1>" holds
            // a "<" that opens no tag, seen by the next "<" coming before a ">".
            qsizetype end = nameEnd;
            while (end < m_size && m_data[end] != '>' && m_data[end] != '<')
                ++end;
            if (end < m_size && m_data[end] == '<') {
                text(at, at + 1);
                return at + 1;
            }
            if (end >= m_size) {
                reject(QStringLiteral("mark-up cut off: a tag is never closed"));
                return m_size;
            }
            return end + 1;
        }
        // One copy of each element name, shared by all its values.
        const QByteArray key = QByteArray::fromRawData(m_data + nameStart, nameEnd - nameStart);
        // The cache is keyed by the spelling on the page. "DTAG-Item" and "dtag-item" are two keys
        // that map to equal lowercase tags.
        auto known = m_tags.constFind(key);
        if (known == m_tags.cend())
            known = m_tags.insert(QByteArray(key), QString::fromLatin1(key).toLower());
        const QString tag = known.value();
        Open element;
        element.tag = tag;
        bool selfClosing = false;
        const qsizetype end = attributes(nameEnd, element, selfClosing);
        if (end < 0) {
            reject(QStringLiteral("mark-up cut off: <%1 is never closed").arg(tag));
            return m_size;
        }
        // The name limit is checked only after the whole tag is read, so that its attributes have
        // been scanned.
        if (element.nameBytes > m_limits.maxNameBytes) {
            reject(QStringLiteral("<%1> has a name attribute longer than %2 bytes")
                       .arg(tag, QString::number(m_limits.maxNameBytes)));
            return m_size;
        }
        // A closing tag is matched by its lowercase name; any attributes on it are read and then
        // ignored.
        if (closing)
            close(tag);
        else
            open(element, selfClosing);
        return end;
    }

    // Reads the attributes of a dtag element up to its '>', keeping the name
    // attribute; answers the position after the '>', or -1 when there is none.
    qsizetype attributes(qsizetype pos, Open &element, bool &selfClosing) const
    {
        while (pos < m_size) {
            const char c = m_data[pos];
            if (c == '>')
                return pos + 1;
            if (c == '/' && pos + 1 < m_size && m_data[pos + 1] == '>') {
                selfClosing = true;
                return pos + 2;
            }
            // Stray quotes, "/", "=" and spaces between attributes are skipped. An attribute with
            // no "=" is passed over.
            if (isSpace(c) || c == '/' || c == '=' || c == '"' || c == '\'') {
                ++pos;
                continue;
            }
            const qsizetype nameStart = pos;
            while (pos < m_size && !isSpace(m_data[pos]) && !std::strchr("=>/", m_data[pos]))
                ++pos;
            const QByteArray attribute = QByteArray(m_data + nameStart, pos - nameStart).toLower();
            while (pos < m_size && isSpace(m_data[pos]))
                ++pos;
            if (pos >= m_size || m_data[pos] != '=')
                continue;
            ++pos;
            while (pos < m_size && isSpace(m_data[pos]))
                ++pos;
            if (pos >= m_size)
                break;
            qsizetype valueStart = pos, valueEnd;
            if (m_data[pos] == '"' || m_data[pos] == '\'') {
                // The quote character becomes a two-byte C string so that find() can search for
                // it. Entities in the value are decoded only for the name attribute.
                const char quote[2] = {m_data[pos], '\0'};
                valueStart = pos + 1;
                valueEnd = find(quote, valueStart);
                if (valueEnd < 0)
                    return -1;
                pos = valueEnd + 1;
            } else {
                while (pos < m_size && !isSpace(m_data[pos]) && m_data[pos] != '>')
                    ++pos;
                valueEnd = pos;
            }
            // Only the first name attribute counts; any later ones are ignored.
            if (attribute == "name" && !element.hasName) {
                // A name over the limit is never decoded: the page is turned down.
                element.nameBytes = valueEnd - valueStart;
                if (element.nameBytes <= m_limits.maxNameBytes)
                    element.name = CrvB_PageReader::decodeEntities(
                        QByteArray::fromRawData(m_data + valueStart, valueEnd - valueStart));
                element.hasName = true;
            }
        }
        return -1;
    }

    void open(Open &element, bool selfClosing)
    {
        // A page nested too deep is rejected before the element is pushed.
        if (m_open.size() >= m_limits.maxDepth) {
            reject(QStringLiteral("dtag elements nested deeper than %1").arg(m_limits.maxDepth));
            return;
        }
        if (!m_open.isEmpty())
            m_open.last().leaf = false;
        // Numbers follow opening order across the whole page. A value's parent field refers to
        // them.
        element.number = m_opened++;
        m_path.append(element.hasName ? element.tag + QLatin1Char(':') + element.name : element.tag);
        // pathChars counts the segment and its ancestors joined with "/". A segment "dtag-a:x" (8
        // characters) under a parent with 6 gives 8 + 6 + 1 = 15.
        element.pathChars = m_path.last().size() + (m_open.isEmpty() ? 0 : m_open.last().pathChars + 1);
        m_open.append(element);
        // Clearing here drops the parent's text that came before this child.
        m_text.clear();
        if (selfClosing)
            close(element.tag);
    }

    void close(const QString &tag)
    {
        if (m_open.isEmpty() || m_open.last().tag != tag) {
            reject(m_open.isEmpty() ? QStringLiteral("</%1> closes no open element").arg(tag)
                                    : QStringLiteral("</%1> closes <%2>").arg(tag, m_open.last().tag));
            return;
        }
        const Open element = m_open.takeLast();
        m_path.removeLast();
        // Only leaves emit values; an element with dtag children gives none of its own.
        if (element.leaf)
            emitValue(element);
        m_text.clear();
    }

    void emitValue(const Open &element)
    {
        if (m_result.values.size() >= m_limits.maxValues) {
            reject(QStringLiteral("more than %1 values").arg(m_limits.maxValues));
            return;
        }
        // A long path around many values would be written once per value.
        m_pathChars += m_open.isEmpty() ? 0 : m_open.last().pathChars;
        if (m_pathChars > m_limits.maxPathChars) {
            reject(QStringLiteral("the paths of the values are longer than %1 characters together")
                       .arg(m_limits.maxPathChars));
            return;
        }
        CrvB_PageReader::Value value;
        value.tag = element.tag;
        value.name = element.name;
        value.hasName = element.hasName;
        value.value = CrvB_PageReader::decodeEntities(m_text);
        // The element itself was already removed from m_path and m_open by close(). The path
        // therefore lists only its ancestors, and parent is the enclosing element's number, or -1
        // at the top level.
        value.path = m_path;
        value.parent = m_open.isEmpty() ? -1 : m_open.last().number;
        m_result.values.append(std::move(value));
    }

    const char *m_data;
    qsizetype m_size;
    const CrvB_PageReader::Limits m_limits;
    QVector<Open> m_open;
    QByteArray m_text;  // the text of the innermost open element while it is a leaf
    QStringList m_path; // the open elements as a value's path shows them
    QHash<QByteArray, QString> m_tags;
    int m_opened = 0;
    qint64 m_pathChars = 0; // of the values so far, together
    CrvB_PageReader::Result m_result;
};

} // namespace

CrvB_PageReader::Result CrvB_PageReader::read(const QByteArray &page)
{
    return read(page, Limits());
}

CrvB_PageReader::Result CrvB_PageReader::read(const QByteArray &page, const Limits &limits)
{
    Result result;
    if (page.size() > limits.maxBytes) {
        result.rejection = QStringLiteral("larger than %1 bytes").arg(limits.maxBytes);
        return result;
    }
    // A NUL byte is valid UTF-8 but is still refused as text.
    if (!page.isValidUtf8() || page.contains('\0')) {
        result.rejection = QStringLiteral("not UTF-8 text");
        return result;
    }
    // The three bytes EF BB BF are the UTF-8 byte order mark; they are dropped before parsing.
    return Parser(page.startsWith("\xEF\xBB\xBF") ? page.mid(3) : page, limits).run();
}

QString CrvB_PageReader::decodeEntities(const QByteArray &utf8)
{
    // Text without "&" skips the copy entirely.
    if (!utf8.contains('&'))
        return QString::fromUtf8(utf8);
    QByteArray out;
    out.reserve(utf8.size());
    const char *text = utf8.constData();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (text[i] == '&') {
            const int length = decodeReference(text, utf8.size(), i, out);
            if (length > 0) {
                // The reference is skipped whole. An "&" that starts no decoded reference falls
                // through and is copied as is.
                i += length - 1;
                continue;
            }
        }
        out += text[i];
    }
    return QString::fromUtf8(out);
}

QByteArray CrvB_PageReader::toJson(const QVector<Value> &values)
{
    // Written by hand so that the keys keep their order, one value a line.
    auto string = [](const QString &text) -> QByteArray {
        QByteArray out = "\"";
        for (const char c : text.toUtf8()) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += c;
            } else if (uchar(c) < 0x20) {
                out += QByteArray("\\u00") + QByteArray::number(uchar(c), 16).rightJustified(2, '0');
            } else {
                out += c;
            }
        }
        return out + '"';
    };
    QByteArray out = "{\"values\": [";
    for (qsizetype i = 0; i < values.size(); ++i) {
        const Value &v = values.at(i);
        QByteArrayList path;
        for (const QString &element : v.path)
            path.append(string(element));
        // A value with no name attribute writes "name": null, which keeps it distinct from an
        // empty name. Each value starts on its own line.
        out += (i ? ",\n  " : "\n  ") + QByteArray("{\"tag\": ") + string(v.tag)
               + ", \"name\": " + (v.hasName ? string(v.name) : QByteArray("null"))
               + ", \"value\": " + string(v.value) + ", \"path\": [" + path.join(", ") + "]}";
    }
    return out + "\n]}\n";
}
