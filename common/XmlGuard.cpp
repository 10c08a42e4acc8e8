#include "XmlGuard.h"

#include <QBuffer>
#include <QStringDecoder>

#include <QtAlgorithms>

#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// How the characters of a document are laid out in its bytes, as the parsers
// tell from the first four: one byte per character of markup (UTF-8 and the
// other ASCII-based encodings) unless a byte-order mark or the zero bytes
// round the first '<' say UTF-16 or UTF-32.
struct Layout
{
    int width = 1; // bytes per code unit
    bool bigEndian = false;
    bool utf8Mark = false; // begins with the UTF-8 byte-order mark
};

Layout layoutOf(const QByteArray &head)
{
    const auto at = [&head](int i) { return i < head.size() ? uchar(head.at(i)) : 0x100; };
    if (at(0) == 0x00 && at(1) == 0x00
        && ((at(2) == 0xFE && at(3) == 0xFF) || (at(2) == 0x00 && at(3) == 0x3C)))
        return {4, true};
    if ((at(0) == 0xFF && at(1) == 0xFE && at(2) == 0x00 && at(3) == 0x00)
        || (at(0) == 0x3C && at(1) == 0x00 && at(2) == 0x00 && at(3) == 0x00))
        return {4, false};
    if ((at(0) == 0xFE && at(1) == 0xFF) || (at(0) == 0x00 && at(1) == 0x3C))
        return {2, true};
    if ((at(0) == 0xFF && at(1) == 0xFE) || (at(0) == 0x3C && at(1) == 0x00))
        return {2, false};
    return {1, false, at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF};
}

// Hands out the characters of a document's beginning, decoded just far
// enough to tell markup apart. ASCII-based encodings are taken byte by byte
// (every character of markup is ASCII there); UTF-16 and UTF-32 are decoded.
class PrologSource
{
public:
    explicit PrologSource(QIODevice &device) : m_device(device), m_layout(layoutOf(device.peek(4)))
    {
        if (m_layout.width == 4)
            m_decoder =
                QStringDecoder(m_layout.bigEndian ? QStringDecoder::Utf32BE : QStringDecoder::Utf32LE);
        else if (m_layout.width == 2)
            m_decoder =
                QStringDecoder(m_layout.bigEndian ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE);
        else if (m_layout.utf8Mark)
            m_decoder = QStringDecoder(QStringDecoder::Utf8);
    }

    const Layout &layout() const { return m_layout; }

    // The character `ahead` places on, or 0 past the end.
    ushort peek(qsizetype ahead = 0)
    {
        while (m_pos + ahead >= m_text.size()) {
            if (!fill())
                return 0;
        }
        return m_text.at(m_pos + ahead).unicode();
    }

    void advance(qsizetype n = 1) { m_pos += n; }

    bool lookingAt(const char *ascii)
    {
        for (qsizetype i = 0; ascii[i]; ++i) {
            if (peek(i) != uchar(ascii[i]))
                return false;
        }
        return true;
    }

    // Moves past the next `terminator`; false at the end of the data.
    bool skipPast(const char *terminator)
    {
        while (peek()) {
            if (lookingAt(terminator)) {
                advance(qsizetype(qstrlen(terminator)));
                return true;
            }
            advance();
        }
        return false;
    }

private:
    bool fill()
    {
        const QByteArray chunk = m_device.read(16 * 1024);
        if (chunk.isEmpty())
            return false;
        if (m_pos > 64 * 1024) {
            m_text.remove(0, m_pos);
            m_pos = 0;
        }
        if (m_decoder.isValid())
            m_text += m_decoder.decode(chunk);
        else
            m_text += QString::fromLatin1(chunk);
        return true;
    }

    QIODevice &m_device;
    const Layout m_layout;
    QStringDecoder m_decoder; // invalid: bytes taken one to one
    QString m_text;
    qsizetype m_pos = 0;
};

const char *const InternalSubset = "DTD declarations in the document (an internal subset)";

bool isSpace(ushort c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isQuote(ushort c)
{
    return c == '"' || c == '\'';
}

// The encodings a document may declare: Unicode and its subsets, each only
// where the first bytes already showed it (a document that looks like UTF-16
// but declares UTF-8 would be read one way here and another by a parser).
bool fitsLayout(const QString &name, const Layout &layout)
{
    struct Known
    {
        const char *name;
        int width;
        int bigEndian; // -1: either
    };
    static const Known known[] = {
        {"UTF-8", 1, -1},      {"UTF8", 1, -1},   {"US-ASCII", 1, -1}, {"ASCII", 1, -1},
        {"ISO-8859-1", 1, -1}, {"Latin1", 1, -1}, {"UTF-16", 2, -1},   {"UTF-16LE", 2, 0},
        {"UTF-16BE", 2, 1},    {"UTF-32", 4, -1}, {"UTF-32LE", 4, 0},  {"UTF-32BE", 4, 1},
    };
    for (const Known &k : known) {
        if (name.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0)
            return k.width == layout.width && (k.bigEndian < 0 || bool(k.bigEndian) == layout.bigEndian);
    }
    return false;
}

// The encoding a document beginning with "<?xml" declares, checked the way
// the laxest of the parsers finds it: the SAX reader takes the first quoted
// text after "encoding" anywhere before the first '>'. Every "encoding" there
// is looked at, so the stream reader's stricter reading is covered too.
QString encodingProblem(PrologSource &in)
{
    QString declaration;
    for (qsizetype i = 0;; ++i) {
        const ushort c = in.peek(i);
        if (c == 0 || i > 4096)
            return QStringLiteral("an XML declaration without an end");
        if (c == '>')
            break;
        declaration += QChar(c);
    }
    static const QLatin1String keyword("encoding");
    for (qsizetype at = declaration.indexOf(keyword); at >= 0;
         at = declaration.indexOf(keyword, at + keyword.size())) {
        qsizetype open = at + keyword.size();
        while (open < declaration.size() && !isQuote(declaration.at(open).unicode()))
            ++open;
        if (open == declaration.size())
            continue;
        qsizetype close = open + 1;
        while (close < declaration.size() && !isQuote(declaration.at(close).unicode()))
            ++close;
        const QString name = declaration.mid(open + 1, close - open - 1);
        if (!fitsLayout(name, in.layout()))
            return QStringLiteral("its encoding \"%1\" is not supported").arg(name.left(40));
    }
    return QString();
}

// Counts the attributes of every start tag in the bytes it is given, in
// order, and objects to an element with more than CrvC_XmlGuard::MaxAttributes.
// A linear scan that follows the markup just far enough to know what is a
// start tag: comments, processing instructions, CDATA sections, declarations,
// end tags and quoted values are passed over. Every attribute has exactly one
// '=' outside quotes, so counting those never counts too few.
class AttributeCounter
{
public:
    explicit AttributeCounter(const Layout &layout) : m_layout(layout) {}

    QString operator()(const char *data, qint64 size)
    {
        const uchar *p = reinterpret_cast<const uchar *>(data);
        const uchar *const end = p + size;
        if (m_layout.width == 1) {
            while (p < end) {
                if (m_state <= State::EndTag)
                    p = passOverMarkup(p, end);
                else if (!step(*p++))
                    p = nullptr;
                if (!p)
                    return tooMany();
            }
            return QString();
        }
        while (p < end) {
            m_unit[m_unitFill++] = *p++;
            if (m_unitFill < m_layout.width)
                continue;
            m_unitFill = 0;
            char32_t c = 0;
            for (int i = 0; i < m_layout.width; ++i) {
                const int byte = m_layout.bigEndian ? i : m_layout.width - 1 - i;
                c = (c << 8) | m_unit[byte];
            }
            if (!step(c))
                return tooMany();
        }
        return QString();
    }

private:
    enum class State {
        // Those passed over by passOverMarkup().
        Text,
        StartTag,
        Value, // quoted, in a start tag
        EndTag,
        // Those taken a character at a time by step().
        Open,     // after '<'
        Bang,     // after "<!"
        BangDash, // after "<!-"
        Comment,
        CData,
        Declaration,
        DeclarationValue,
        Instruction,
    };

    // Passes over text, start tags, values and end tags: the bytes of a block
    // are sorted out at once (marksIn()), and only those that can change the
    // state are looked at one by one. Returns where step() is to go on (after
    // "<!" or "<?", or a '<' at the very end), `end`, or nullptr when an
    // element has too many attributes.
    const uchar *passOverMarkup(const uchar *p, const uchar *const end)
    {
        for (; p < end; p += Block) {
            const qptrdiff n = qMin<qptrdiff>(Block, end - p);
            for (std::uint64_t marks = marksIn(p, n); marks != 0; marks &= marks - 1) {
                const qptrdiff i = qCountTrailingZeroBits(marks);
                const uchar c = p[i];
                switch (m_state) {
                case State::Text:
                    if (c != '<')
                        break;
                    if (p + i + 1 == end || p[i + 1] == '!' || p[i + 1] == '?') {
                        m_state = State::Open;
                        return p + i + 1;
                    }
                    m_state = p[i + 1] == '/' ? State::EndTag : State::StartTag;
                    m_attributes = 0;
                    break;
                case State::StartTag:
                    if (c == '=') {
                        if (++m_attributes > CrvC_XmlGuard::MaxAttributes)
                            return nullptr;
                    } else if (c == '>') {
                        m_state = State::Text;
                    } else if (c != '<') {
                        m_quote = c;
                        m_state = State::Value;
                    }
                    break;
                case State::Value:
                    if (c == m_quote)
                        m_state = State::StartTag;
                    break;
                case State::EndTag:
                    if (c == '>')
                        m_state = State::Text;
                    break;
                default:
                    Q_UNREACHABLE();
                }
            }
        }
        return end;
    }

    static constexpr qptrdiff Block = 64;

    // A bit for each of the first `n` (at most Block) bytes at `p` that is one
    // of < > " ' =, in the order of the bytes. SSE2 compares whole blocks on
    // the processors that have it (every x86-64).
    static std::uint64_t marksIn(const uchar *p, qptrdiff n)
    {
        std::uint64_t marks = 0;
#if defined(__SSE2__)
        if (n == Block) {
            for (int k = 0; k < 4; ++k) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * k));
                __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('<')),
                                           _mm_cmpeq_epi8(v, _mm_set1_epi8('>')));
                hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('"')));
                hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('\'')));
                hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8('=')));
                marks |= std::uint64_t(std::uint32_t(_mm_movemask_epi8(hit))) << (16 * k);
            }
            return marks;
        }
#endif
        for (qptrdiff i = 0; i < n; ++i) {
            const uchar c = p[i];
            if (c == '<' || c == '>' || c == '"' || c == '\'' || c == '=')
                marks |= std::uint64_t(1) << i;
        }
        return marks;
    }

    static QString tooMany()
    {
        return QStringLiteral("an element with more than %1 attributes").arg(CrvC_XmlGuard::MaxAttributes);
    }

    // Takes one character; false when it ends an element's allowance.
    bool step(char32_t c)
    {
        switch (m_state) {
        case State::Text:
            if (c == '<')
                m_state = State::Open;
            return true;
        case State::Open:
            if (c == '!') {
                m_state = State::Bang;
            } else if (c == '?') {
                m_state = State::Instruction;
                m_run = 0;
            } else if (c == '/') {
                m_state = State::EndTag;
            } else {
                m_state = State::StartTag;
                m_attributes = 0;
                return step(c);
            }
            return true;
        case State::Bang:
            if (c == '-') {
                m_state = State::BangDash;
            } else if (c == '[') {
                m_state = State::CData;
                m_run = 0;
            } else {
                m_state = State::Declaration;
                return step(c);
            }
            return true;
        case State::BangDash:
            m_state = c == '-' ? State::Comment : State::Declaration;
            m_run = 0;
            return true;
        case State::Comment:
        case State::CData:
            // Ends at "-->" or "]]>".
            if (c == (m_state == State::Comment ? '-' : ']'))
                ++m_run;
            else if (c == '>' && m_run >= 2)
                m_state = State::Text;
            else
                m_run = 0;
            return true;
        case State::Instruction:
            if (c == '>' && m_run)
                m_state = State::Text;
            m_run = c == '?';
            return true;
        case State::Declaration:
            if (c == '"' || c == '\'') {
                m_quote = uchar(c);
                m_state = State::DeclarationValue;
            } else if (c == '>') {
                m_state = State::Text;
            }
            return true;
        case State::DeclarationValue:
            if (c == m_quote)
                m_state = State::Declaration;
            return true;
        case State::EndTag:
            if (c == '>')
                m_state = State::Text;
            return true;
        case State::StartTag:
            if (c == '"' || c == '\'') {
                m_quote = uchar(c);
                m_state = State::Value;
            } else if (c == '>') {
                m_state = State::Text;
            } else if (c == '=') {
                return ++m_attributes <= CrvC_XmlGuard::MaxAttributes;
            }
            return true;
        case State::Value:
            if (c == m_quote)
                m_state = State::StartTag;
            return true;
        }
        return true;
    }

    const Layout m_layout;
    State m_state = State::Text;
    uchar m_quote = 0;
    int m_run = 0;
    int m_attributes = 0;
    uchar m_unit[4] = {};
    int m_unitFill = 0;
};

} // namespace

QString CrvC_XmlGuard::prologProblem(QIODevice &device)
{
    PrologSource in(device);
    if (in.peek() == 0xFEFF)
        in.advance();
    if (in.lookingAt("<?xml")) {
        const QString problem = encodingProblem(in);
        if (!problem.isEmpty())
            return problem;
    }
    const QString internalSubset = QString::fromLatin1(InternalSubset);
    for (;;) {
        while (isSpace(in.peek()))
            in.advance();
        if (in.peek() != '<')
            return QString(); // text, or the end: the parser calls it malformed
        if (in.lookingAt("<?")) {
            if (!in.skipPast("?>"))
                return QString();
        } else if (in.lookingAt("<!--")) {
            if (!in.skipPast("-->"))
                return QString();
        } else if (in.lookingAt("<!DOCTYPE")) {
            // Name and external identifier, up to the closing '>'; a '['
            // outside the quoted literals opens an internal subset.
            in.advance(9);
            for (;;) {
                const ushort c = in.peek();
                if (c == 0)
                    return QString();
                in.advance();
                if (c == '[')
                    return internalSubset;
                if (c == '>')
                    break;
                if (isQuote(c)) {
                    const char quote[2] = {char(c), 0};
                    if (!in.skipPast(quote))
                        return QString();
                }
            }
        } else if (in.lookingAt("<!")) {
            return internalSubset; // no other declaration belongs before the document element
        } else {
            return QString(); // the document element
        }
    }
}

QString CrvC_XmlGuard::prologProblem(const QByteArray &xml)
{
    QByteArray copy = xml; // shared, not copied
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return prologProblem(buffer);
}

QXmlStreamReader::TokenType CrvC_XmlGuard::readNext(QXmlStreamReader &reader, int &depth, int maxDepth)
{
    const QXmlStreamReader::TokenType token = reader.readNext();
    if (token == QXmlStreamReader::StartElement) {
        if (++depth > maxDepth) {
            reader.raiseError(QStringLiteral("elements nested deeper than %1 levels").arg(maxDepth));
            return QXmlStreamReader::Invalid;
        }
    } else if (token == QXmlStreamReader::EndElement) {
        --depth;
    }
    return token;
}

CrvC_XmlGuard::Outcome CrvC_XmlGuard::open(const QString &path, CrvC_InputFile::Kind kind,
                                           CrvC_InputFile &file, QString *reason)
{
    if (file.open(path, kind, reason) != CrvC_InputFile::Status::Opened)
        return Outcome::NotRead;
    return guard(file, reason);
}

CrvC_XmlGuard::Outcome CrvC_XmlGuard::guard(CrvC_InputFile &file, QString *reason)
{
    const Layout layout = layoutOf(file.peek(4));
    QString problem = prologProblem(file);
    if (file.refused())
        problem = file.refusal(); // a prolog that reads past the limit
    else if (problem.isEmpty() && !file.seek(0))
        problem = file.errorString();
    if (!problem.isEmpty()) {
        if (!file.refused())
            file.refuse(problem);
        file.close();
        if (reason)
            *reason = problem;
        return Outcome::Refused;
    }
    file.setInspector(AttributeCounter(layout));
    return Outcome::Accepted;
}

void CrvC_XmlGuard::guardContinuation(CrvC_InputFile &file)
{
    file.setInspector(AttributeCounter(Layout()));
}
