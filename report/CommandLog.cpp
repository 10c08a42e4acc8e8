#include "CommandLog.h"
#include "SectionBuffer.h"

#include "common/InputFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringMatcher>
#include <QTextStream>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr QStringView designMark(u"<design>");
constexpr QStringView quotedMark(u"<orb_file>");
constexpr QStringView fileNameMark(u"<fname>.");

// Makes log lines of one design anonymous. Logs run to hundreds of thousands
// of lines, so each step is one scan of the line by hand: matching the
// patterns ".*" and "\S+[.]" as regular expressions took most of the time
// of reading a long log. The results are the same as the patterns'.
class Anonymizer
{
public:
    explicit Anonymizer(const QString &design) : m_design(design), m_matcher(design) {}

    QString operator()(const QString &line) const
    {
        // After simplifying, a blank is the only white space left, and no
        // replacement below brings any back.
        QString text = line.simplified();
        replaceDesign(text);
        replaceQuoted(text);
        return replaceFileNames(text);
    }

private:
    // Every occurrence of the design name, case-sensitive, left to right.
    void replaceDesign(QString &text) const
    {
        if (m_design.isEmpty())
            return;
        qsizetype at = m_matcher.indexIn(text);
        if (at < 0)
            return;
        QString out;
        out.reserve(text.size() + 8);
        qsizetype from = 0;
        for (; at >= 0; at = m_matcher.indexIn(text, from)) {
            out += QStringView(text).mid(from, at - from);
            out += designMark;
            from = at + m_design.size();
        }
        out += QStringView(text).mid(from);
        text = std::move(out);
    }

    // ".*": from the first to the last double quote, when there are two.
    static void replaceQuoted(QString &text)
    {
        const qsizetype first = text.indexOf(QLatin1Char('"'));
        const qsizetype last = text.lastIndexOf(QLatin1Char('"'));
        if (first >= 0 && last > first)
            text.replace(first, last - first + 1, quotedMark.data(), quotedMark.size());
    }

    // \S+[.]: in each word, everything up to its last dot, when at least one
    // character precedes that dot. A word matches from its start or not at
    // all, and nothing after its last dot can match again.
    static QString replaceFileNames(const QString &text)
    {
        if (!text.contains(QLatin1Char('.')))
            return text;
        const QStringView view(text);
        QString out;
        out.reserve(text.size() + 16);
        for (qsizetype start = 0;;) {
            qsizetype end = view.indexOf(QLatin1Char(' '), start);
            if (end < 0)
                end = view.size();
            const QStringView word = view.mid(start, end - start);
            const qsizetype dot = word.lastIndexOf(QLatin1Char('.'));
            if (dot >= 1) {
                out += fileNameMark;
                out += word.mid(dot + 1);
            } else {
                out += word;
            }
            if (end == view.size())
                break;
            out += QLatin1Char(' ');
            start = end + 1;
        }
        return out;
    }

    QString m_design;
    QStringMatcher m_matcher;
};

// `text` with "<" and ">" as "&lt;" and "&gt;" ("&" and quotes stay).
void appendEscaped(CrvC_SectionBuffer &out, QByteArrayView text)
{
    const char *from = text.data();
    const char *const end = from + text.size();
    for (const char *p = from; p < end; ++p) {
        if (*p != '<' && *p != '>')
            continue;
        out += QByteArrayView(from, p - from);
        out += QByteArrayView(*p == '<' ? "&lt;" : "&gt;");
        from = p + 1;
    }
    out += QByteArrayView(from, end - from);
}

bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The entries of one log as UTF-8, each as Anonymizer makes it of the line
// QTextStream reads. A line of plain ASCII (the bulk of every log) is taken
// as bytes: its decoding changes nothing, and QString::simplified() and the
// anonymous steps then act on its bytes as they would on its characters.
// Any other line is decoded as the stream decodes it and goes through
// Anonymizer itself.
class EntryReader
{
public:
    explicit EntryReader(const QString &design) : m_anonymize(design)
    {
        // A name that cannot be encoded never matches: the lines are decoded
        // from UTF-8, so they hold no lone surrogate.
        if (design.isValidUtf16())
            m_design = design.toUtf8();
    }

    // The entry of `line` (without its "\n"; `ended`: one followed it), or
    // null when the stream would have read no line there.
    QByteArrayView entry(QByteArrayView line, bool ended)
    {
        const bool ascii = std::all_of(line.begin(), line.end(), [](char c) { return uchar(c) < 0x80; });
        if (!ascii)
            return decodedEntry(line, ended);
        const qsizetype simple = simplify(line);
        const qsizetype named = replaceDesign(simple);
        return replaceFileNames(replaceQuoted(named));
    }

private:
    QByteArrayView decodedEntry(QByteArrayView line, bool ended)
    {
        // One decoder for the whole log, as the stream has: a line end
        // finishes any sequence left open before it; at the end of the data
        // an unfinished one is dropped.
        QString text = m_decoder.decode(line);
        if (ended)
            text += m_decoder.decode(QByteArrayView("\n"));
        else if (text.isEmpty())
            return QByteArrayView();
        m_entry = m_anonymize(text).toUtf8();
        return m_entry;
    }

    // Each step below reads the first `size` bytes of m_text and leaves its
    // result there, answering its size.

    // White space runs as one blank, none at either end.
    qsizetype simplify(QByteArrayView line)
    {
        char *const begin = room(m_text, line.size());
        char *to = begin;
        bool blank = false;
        for (const char c : line) {
            if (isAsciiSpace(c)) {
                blank = to != begin;
                continue;
            }
            if (blank)
                *to++ = ' ';
            blank = false;
            *to++ = c;
        }
        return to - begin;
    }

    qsizetype replaceDesign(qsizetype size)
    {
        const size_t length = size_t(m_design.size());
        if (length == 0)
            return size;
        const char *from = m_text.data();
        const char *const end = from + size;
        const char *at = static_cast<const char *>(memmem(from, size_t(size), m_design.constData(), length));
        if (!at)
            return size;
        // Each match of at least one byte grows by at most eight.
        char *const begin = room(m_out, size + 8 * (size / qsizetype(length) + 1));
        char *to = begin;
        for (; at;
             at = static_cast<const char *>(memmem(from, size_t(end - from), m_design.constData(), length))) {
            to = copy(to, from, at);
            to = copy(to, DesignMark);
            from = at + length;
        }
        to = copy(to, from, end);
        m_text.swap(m_out);
        return to - begin;
    }

    qsizetype replaceQuoted(qsizetype size)
    {
        char *const text = m_text.data();
        const char *const first = static_cast<const char *>(std::memchr(text, '"', size_t(size)));
        if (!first)
            return size;
        const char *const last = static_cast<const char *>(memrchr(text, '"', size_t(size)));
        if (last == first)
            return size;
        char *const begin = room(m_out, size + QuotedMark.size());
        char *to = copy(begin, text, first);
        to = copy(to, QuotedMark);
        to = copy(to, last + 1, text + size);
        m_text.swap(m_out);
        return to - begin;
    }

    QByteArrayView replaceFileNames(qsizetype size)
    {
        const char *const text = m_text.data();
        if (!std::memchr(text, '.', size_t(size)))
            return QByteArrayView(text, size);
        // A word of at least two bytes grows by at most eight.
        char *const begin = room(m_out, size + 8 * (size / 2 + 1));
        char *to = begin;
        const char *const end = text + size;
        for (const char *word = text;;) {
            const char *wordEnd = word;
            const char *dot = nullptr;
            for (; wordEnd < end && *wordEnd != ' '; ++wordEnd) {
                if (*wordEnd == '.')
                    dot = wordEnd;
            }
            if (dot && dot > word) {
                to = copy(to, FileNameMark);
                to = copy(to, dot + 1, wordEnd);
            } else {
                to = copy(to, word, wordEnd);
            }
            if (wordEnd == end)
                break;
            *to++ = ' ';
            word = wordEnd + 1;
        }
        return QByteArrayView(begin, to - begin);
    }

    // `buffer` able to take `size` bytes (its contents are not kept).
    static char *room(std::vector<char> &buffer, qsizetype size)
    {
        if (buffer.size() < size_t(size) + 1)
            buffer.resize(size_t(size) + 1);
        return buffer.data();
    }

    static char *copy(char *to, const char *from, const char *end)
    {
        std::memcpy(to, from, size_t(end - from));
        return to + (end - from);
    }

    static char *copy(char *to, QByteArrayView text)
    {
        return copy(to, text.data(), text.data() + text.size());
    }

    static constexpr QByteArrayView DesignMark{"<design>"};
    static constexpr QByteArrayView QuotedMark{"<orb_file>"};
    static constexpr QByteArrayView FileNameMark{"<fname>."};

    const Anonymizer m_anonymize;
    QByteArray m_design;
    QStringDecoder m_decoder{QStringDecoder::Utf8};
    std::vector<char> m_text;
    std::vector<char> m_out;
    QByteArray m_entry; // a decoded line's entry
};

} // namespace

QString CrvC_CommandLog::anonymized(const QString &line, const QString &design)
{
    return Anonymizer(design)(line);
}

namespace {

// Hands each entry of the log at `path` to `take`, in order, as UTF-8; false
// when the log is missing or unreadable, or refused on the way (what was
// handed on before then does not count).
bool forEachEntry(const QString &path, const std::function<void(QByteArrayView entry)> &take)
{
    CrvC_InputFile file;
    if (file.open(path, CrvC_InputFile::CommandLog) != CrvC_InputFile::Status::Opened)
        return false;
    const QString design = QFileInfo(path).baseName();
    if (QStringConverter::encodingForData(file.peek(4))) {
        // A byte-order mark: the stream decodes by it.
        const Anonymizer anonymize(design);
        QTextStream in(&file);
        QString line;
        while (in.readLineInto(&line))
            take(anonymize(line).toUtf8());
        return !file.refused();
    }
    EntryReader reader(design);
    const auto takeLine = [&](QByteArrayView line, bool ended) {
        const QByteArrayView entry = reader.entry(line, ended);
        if (!entry.isNull())
            take(entry);
    };
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    QByteArray unended; // a line begun in an earlier read
    for (;;) {
        const qint64 size = file.read(chunk.data(), chunk.size());
        if (size <= 0)
            break;
        const char *p = chunk.constData();
        const char *const end = p + size;
        while (p < end) {
            const char *const lineEnd = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
            if (!lineEnd) {
                unended.append(p, end - p);
                break;
            }
            if (unended.isEmpty()) {
                takeLine(QByteArrayView(p, lineEnd - p), true);
            } else {
                unended.append(p, lineEnd - p);
                takeLine(unended, true);
                unended.resize(0);
            }
            p = lineEnd + 1;
        }
    }
    if (!unended.isEmpty())
        takeLine(unended, false);
    return !file.refused();
}

} // namespace

void CrvC_CommandLog::write(const CrvC_SectionContext &context, CrvC_SectionBuffer &out)
{
    writeHistorySection(context.designInput(QStringLiteral(".cmd_log")),
                        context.input(QStringLiteral("fuse.log")), out);
}

bool CrvC_CommandLog::readCommandLog(const QString &path, CrvC_ReportData &data)
{
    QStringList history;
    if (!forEachEntry(path, [&history](QByteArrayView entry) { history.append(QString::fromUtf8(entry)); }))
        return false;
    data.commandHistory += history;
    return true;
}

bool CrvC_CommandLog::checkFuseLog(const QString &path, CrvC_ReportData &data)
{
    if (!CrvC_InputFile::isAvailable(path, CrvC_InputFile::FuseLog))
        return false;
    data.commandHistory.append(QStringLiteral("fuse"));
    return true;
}

void CrvC_CommandLog::writeHistorySection(const QString &logPath, const QString &fusePath,
                                          CrvC_SectionBuffer &out)
{
    out.clear();
    bool begun = false;
    const auto write = [&out, &begun](QByteArrayView entry) {
        if (!begun)
            out += QByteArrayView(
                "&nbsp;<BR><TABLE BORDER CELLSPACING=0 WIDTH='100%'>\n"
                "<TR ALIGN=CENTER BGCOLOR='#99CCFF'><TD><B>Tool Usage</B></TD></TR>\n"
                "<TR VALIGN=TOP><TD ALIGN=LEFT>Command Line History"
                "<dtag-section name=\"CommandLineLog\"><UL>\n");
        begun = true;
        out += QByteArrayView("<LI><dtag-cmdline>");
        appendEscaped(out, entry);
        out += QByteArrayView("</dtag-cmdline></LI>\n");
    };
    if (!forEachEntry(logPath, write)) {
        out.clear();
        begun = false;
    }
    if (CrvC_InputFile::isAvailable(fusePath, CrvC_InputFile::FuseLog))
        write("fuse");
    if (begun)
        out += QByteArrayView("</dtag-section></UL></TD></TR>\n</TABLE>");
}
