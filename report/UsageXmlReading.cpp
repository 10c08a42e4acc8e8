#include "UsageXmlReading.h"

#include "common/XmlGuard.h"

#include <QFileInfo>
#include <QIODevice>
#include <QXmlStreamReader>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace {

enum class Section { None, DesignStatistics, DeviceUsage, ReportConfigData, ReportPinData };

// The section an element opens, by case-insensitive prefix of its tag name.
Section sectionOf(QStringView tag)
{
    static const struct
    {
        QLatin1String prefix;
        Section section;
    } sections[] = {
        {QLatin1String("DesignStatistics"), Section::DesignStatistics},
        {QLatin1String("DeviceUsage"), Section::DeviceUsage},
        {QLatin1String("ReportConfigData"), Section::ReportConfigData},
        {QLatin1String("ReportPinData"), Section::ReportPinData},
    };
    for (const auto &s : sections) {
        if (tag.startsWith(s.prefix, Qt::CaseInsensitive))
            return s.section;
    }
    return Section::None;
}

// The tables that one part of a reading fills.
struct UsageTables : CrvC_UsageTables
{
    // Adds these tables to `into` as a reading of the same elements after
    // what `into` already holds would: a group stored again replaces the
    // earlier one. These tables are left empty.
    void moveInto(CrvC_UsageTables &into)
    {
        moveTable(designStatistics, into.designStatistics);
        moveTable(deviceUsage, into.deviceUsage);
        moveTable(reportConfigData, into.reportConfigData);
        moveTable(reportPinData, into.reportPinData);
        into.reportConfigDataCount += reportConfigDataCount;
        into.reportPinDataCount += reportPinDataCount;
        reportConfigDataCount = reportPinDataCount = 0;
    }

    void clear() { *this = UsageTables(); }

private:
    static void moveTable(QMap<QString, CrvC_UsageItems> &from, QMap<QString, CrvC_UsageItems> &to)
    {
        if (to.isEmpty()) {
            to.swap(from);
            return;
        }
        for (auto it = from.cbegin(); it != from.cend(); ++it)
            to.insert(it.key(), it.value());
        from.clear();
    }
};

// Turns the element events of the usage document into section tables. The
// document is read as a stream: a whole DOM tree of a large usage file takes
// tens of times the file's size in memory. Open elements are kept on an
// explicit stack, so nesting costs no call depth.
class UsageWalker
{
public:
    explicit UsageWalker(UsageTables &tables) : m_tables(tables) {}

    void startElement(QStringView tag, const QXmlStreamAttributes &attributes);
    void endElement();

    // Goes on with a document whose first `depth` elements are open, none of
    // them a group or an item, with `section` in force.
    void resume(int depth, Section section);
    Section section() const { return m_section; }
    bool itemsWaiting() const { return !m_pendingItems.isEmpty(); }

private:
    enum class Kind {
        Root,    // the document element: not examined itself
        Plain,   // any other element: its children are walked
        Group,   // "group": collects the items inside it
        Item,    // "item": reads its "attrib" children
        Ignored, // inside an item: not walked
    };

    struct Frame
    {
        explicit Frame(Kind k) : kind(k) {}
        Kind kind;
        // Group: its name and items.
        QString name;
        CrvC_UsageItems items;
    };

    // The item being read (items inside an item are not read): its name and
    // value in UTF-8, and its level.
    struct Item
    {
        QByteArray name;
        QByteArray value;
        const char *level = "item1";
        bool readAttribs = false;
    };

    void readAttrib(const QXmlStreamAttributes &attributes);
    void closeGroup(const Frame &group);
    CrvC_UsageItems &currentItems();
    QMap<QString, CrvC_UsageItems> *sectionTable() const;

    UsageTables &m_tables;
    Section m_section = Section::None;
    // Items outside any group: they go with the next group that is stored.
    CrvC_UsageItems m_pendingItems;
    std::vector<Frame> m_stack;
    // Positions in m_stack of the open groups, innermost last.
    std::vector<size_t> m_groups;
    Item m_item;
};

QByteArray attribute(const QXmlStreamAttributes &attributes, const char *name)
{
    return attributes.value(QLatin1String(name)).toUtf8();
}

void UsageWalker::startElement(QStringView tag, const QXmlStreamAttributes &attributes)
{
    if (m_stack.empty()) {
        m_stack.emplace_back(Kind::Root);
        return;
    }
    const Kind parent = m_stack.back().kind;
    if (parent == Kind::Item || parent == Kind::Ignored) {
        if (parent == Kind::Item && m_item.readAttribs && tag == QLatin1String("attrib"))
            readAttrib(attributes);
        m_stack.emplace_back(Kind::Ignored);
        return;
    }

    if (tag == QLatin1String("item")) {
        m_item.name = attribute(attributes, "name");
        m_item.value = attribute(attributes, "value");
        m_item.level = "item1";
        // A value given on the item itself wins over its attribs.
        m_item.readAttribs = m_item.value.isEmpty();
        if (m_section == Section::ReportConfigData)
            ++m_tables.reportConfigDataCount;
        else if (m_section == Section::ReportPinData)
            ++m_tables.reportPinDataCount;
        m_stack.emplace_back(Kind::Item);
    } else if (tag == QLatin1String("group")) {
        Frame group(Kind::Group);
        group.name = attributes.value(QLatin1String("name")).trimmed().toString();
        std::swap(group.items, m_pendingItems);
        m_groups.push_back(m_stack.size());
        m_stack.push_back(std::move(group));
    } else {
        // A section stays current until the next section element.
        const Section section = sectionOf(tag);
        if (section != Section::None)
            m_section = section;
        m_stack.emplace_back(Kind::Plain);
    }
}

void UsageWalker::endElement()
{
    if (m_stack.empty())
        return;
    Frame done = std::move(m_stack.back());
    m_stack.pop_back();
    if (done.kind == Kind::Item) {
        QByteArray &text = currentItems().addItem();
        text += "<dtag-";
        text += m_item.level;
        text += '>';
        text += m_item.name;
        text += '=';
        text += m_item.value;
        text += "</dtag-";
        text += m_item.level;
        text += '>';
    } else if (done.kind == Kind::Group) {
        m_groups.pop_back();
        closeGroup(done);
    }
}

void UsageWalker::resume(int depth, Section section)
{
    for (int i = 0; i < depth; ++i)
        m_stack.emplace_back(i == 0 ? Kind::Root : Kind::Plain);
    m_section = section;
}

CrvC_UsageItems &UsageWalker::currentItems()
{
    return m_groups.empty() ? m_pendingItems : m_stack[m_groups.back()].items;
}

QMap<QString, CrvC_UsageItems> *UsageWalker::sectionTable() const
{
    switch (m_section) {
    case Section::DesignStatistics:
        return &m_tables.designStatistics;
    case Section::DeviceUsage:
        return &m_tables.deviceUsage;
    case Section::ReportConfigData:
        return &m_tables.reportConfigData;
    case Section::ReportPinData:
        return &m_tables.reportPinData;
    case Section::None:
        break;
    }
    return nullptr;
}

void UsageWalker::closeGroup(const Frame &group)
{
    if (QMap<QString, CrvC_UsageItems> *table = sectionTable()) {
        table->insert(group.name, group.items);
        return;
    }
    // Not stored outside a section: the items wait for the next stored group.
    currentItems().append(group.items);
}

// The attribs apply one after another: a later one overrides what an earlier
// one set.
void UsageWalker::readAttrib(const QXmlStreamAttributes &attributes)
{
    const QStringView aname = attributes.value(QLatin1String("name"));
    const QStringView avalue = attributes.value(QLatin1String("value"));
    if (aname == QLatin1String("value")) {
        m_item.value = avalue.toUtf8();
    } else if (aname == QLatin1String("total")) {
        // shown only together with "used"
    } else if (aname == QLatin1String("used")) {
        m_item.level = "item2";
        m_item.value = avalue.toUtf8();
    } else {
        m_item.level = "item3";
        if (!m_item.value.isEmpty())
            m_item.value += ' ';
        m_item.value += '[' + aname.toUtf8() + ':' + avalue.toUtf8() + ']';
    }
}

// Parses `device` to its end through the walker; false when the document is
// malformed or nested too deeply. The first `resumed` start elements are
// those the walker was resumed past.
bool walkDocument(QIODevice &device, UsageWalker &walker, int resumed)
{
    QXmlStreamReader reader(&device);
    reader.setNamespaceProcessing(false);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (CrvC_XmlGuard::readNext(reader, depth)) {
        case QXmlStreamReader::StartElement:
            if (resumed > 0)
                --resumed;
            else
                walker.startElement(reader.qualifiedName(), reader.attributes());
            break;
        case QXmlStreamReader::EndElement:
            walker.endElement();
            break;
        default:
            break;
        }
    }
    return !reader.hasError();
}

// What the bytes of one part are: `head`, then the file from where it stands
// up to `end` (-1: to its end), then `tail`. Where the first part ends is
// known only once the second has found its beginning, so `decide` gives
// `end` and `tail` before the file is read past `checkpoint`.
class PartDevice : public QIODevice
{
public:
    using Decision = std::function<void(qint64 &end, QByteArray &tail)>;

    PartDevice(CrvC_InputFile &file, QByteArray head, qint64 checkpoint = -1, Decision decide = nullptr)
        : m_file(file)
        , m_head(std::move(head))
        , m_position(file.pos())
        , m_checkpoint(checkpoint)
        , m_decide(std::move(decide))
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return true; }

protected:
    // Fills as much of `data` as there is: the stream reader takes a short
    // first read for the end of its input.
    qint64 readData(char *data, qint64 maxSize) override
    {
        qint64 done = take(m_head, m_headTaken, data, maxSize);
        while (!m_fileDone && done < maxSize) {
            if (m_decide && m_position + (maxSize - done) > m_checkpoint) {
                m_decide(m_end, m_tail);
                m_decide = nullptr;
            }
            const qint64 want = m_end < 0 ? maxSize - done : qMin(maxSize - done, m_end - m_position);
            const qint64 n = want > 0 ? m_file.read(data + done, want) : 0;
            if (n < 0)
                return -1;
            if (n == 0)
                m_fileDone = true;
            m_position += n;
            done += n;
        }
        return done + take(m_tail, m_tailTaken, data + done, maxSize - done);
    }

    qint64 writeData(const char *, qint64) override { return -1; }

private:
    static qint64 take(const QByteArray &from, qsizetype &taken, char *data, qint64 maxSize)
    {
        const qint64 n = qMin(maxSize, qint64(from.size() - taken));
        if (n > 0)
            std::memcpy(data, from.constData() + taken, size_t(n));
        taken += qsizetype(qMax<qint64>(n, 0));
        return qMax<qint64>(n, 0);
    }

    CrvC_InputFile &m_file;
    QByteArray m_head;
    qsizetype m_headTaken = 0;
    qint64 m_position; // in the file
    qint64 m_checkpoint;
    Decision m_decide;
    qint64 m_end = -1;
    bool m_fileDone = false;
    QByteArray m_tail;
    qsizetype m_tailTaken = 0;
};

// Where the second part begins, and what lies open there.
struct Share
{
    qint64 offset = -1;     // none found
    QList<QByteArray> open; // names of the open elements, outermost first
    Section section = Section::None;
};

// Follows the markup of a document from its beginning just far enough to
// know which elements are open, up to the first end of an element at or
// after `from` where only plain elements are open. It checks nothing: the
// parts' parsers do, and a guess that does not hold costs a second reading.
class ShareFinder
{
public:
    // Looks no further than half-way between `from` and the end of a file
    // of twice its size: a later place would leave the second part little.
    ShareFinder(CrvC_InputFile &file, qint64 from) : m_file(file), m_from(from), m_giveUpAt(from + from / 2)
    {
    }

    Share find();

private:
    enum class Step { Done, More, GiveUp };

    static constexpr qsizetype Chunk = 1 << 20;
    // A piece of markup longer than this (a comment, say) ends the search.
    static constexpr qsizetype MaxPiece = 4 << 20;
    // The open elements are put in front of the second part's bytes.
    static constexpr size_t MaxOpen = 64;

    bool more();
    bool inUtf8();
    Step piece(qsizetype &end);
    bool closeElement(qsizetype nameEnd);
    bool openElement(qsizetype nameEnd);
    bool suits(qsizetype end) const;
    QList<QByteArray> openNames() const;

    CrvC_InputFile &m_file;
    const qint64 m_from;
    const qint64 m_giveUpAt;
    QByteArray m_buffer;
    qint64 m_base = 0;  // file offset of m_buffer's first byte
    qsizetype m_at = 0; // next byte to look at
    bool m_end = false; // the file is all read
    // The names of the open elements, one after the other, and where each
    // begins.
    QByteArray m_names;
    std::vector<qsizetype> m_starts;
    int m_openGroups = 0;
    int m_openItems = 0;
    bool m_rootSeen = false;
    Section m_section = Section::None;
};

bool ShareFinder::more()
{
    const qsizetype kept = m_buffer.size() - m_at;
    if (m_end || kept > MaxPiece)
        return false;
    // The unfinished piece moves to the front of the same allocation.
    std::memmove(m_buffer.data(), m_buffer.constData() + m_at, size_t(kept));
    m_base += m_at;
    m_at = 0;
    m_buffer.resize(kept + Chunk);
    const qint64 n = m_file.read(m_buffer.data() + kept, Chunk);
    m_buffer.resize(kept + qsizetype(qMax<qint64>(n, 0)));
    m_end = n <= 0;
    return n > 0;
}

// Documents in UTF-8 only: the second part's parser sees no declaration.
bool ShareFinder::inUtf8()
{
    while (m_buffer.size() < 4096 && more()) {
    }
    if (m_buffer.startsWith("\xEF\xBB\xBF"))
        m_at = 3;
    const QByteArray head = m_buffer.mid(m_at, 4);
    if (head.size() < 4 || head.contains('\0') || uchar(head.at(0)) >= 0xFE)
        return false;
    if (!QByteArrayView(m_buffer).sliced(m_at).startsWith("<?xml"))
        return true;
    const qsizetype close = m_buffer.indexOf('>', m_at);
    if (close < 0)
        return false;
    const QByteArray declaration = m_buffer.mid(m_at, close - m_at);
    for (qsizetype at = declaration.indexOf("encoding"); at >= 0;
         at = declaration.indexOf("encoding", at + 8)) {
        const qsizetype equals = declaration.indexOf('=', at);
        const QByteArray value = declaration.mid(equals + 1).trimmed();
        const qsizetype quoteEnd = value.isEmpty() ? -1 : value.indexOf(value.at(0), 1);
        if (equals < 0 || quoteEnd < 0 || (value.at(0) != '"' && value.at(0) != '\''))
            return false;
        const QByteArray name = value.mid(1, quoteEnd - 1).toUpper();
        if (name != "UTF-8" && name != "UTF8")
            return false;
    }
    return true;
}

Share ShareFinder::find()
{
    if (!inUtf8())
        return Share();
    for (;;) {
        const char *text = m_buffer.constData() + m_at;
        const void *lt = std::memchr(text, '<', size_t(m_buffer.size() - m_at));
        if (!lt) {
            m_at = m_buffer.size();
            if (!more())
                return Share();
            continue;
        }
        m_at += static_cast<const char *>(lt) - text;
        qsizetype end = 0;
        const Step step = piece(end);
        if (step == Step::GiveUp || (step == Step::More && !more()))
            return Share();
        if (step == Step::More)
            continue;
        m_at = end;
        if (suits(end))
            return Share{m_base + end, openNames(), m_section};
        if (m_base + end > m_giveUpAt)
            return Share();
    }
}

bool endsName(char c)
{
    return c == ' ' || c == '>' || c == '/' || c == '\n' || c == '\t' || c == '\r';
}

// Looks at the piece of markup at m_at ('<'): sets `end` past it, and keeps
// the open elements.
ShareFinder::Step ShareFinder::piece(qsizetype &end)
{
    const QByteArray &b = m_buffer;
    const qsizetype at = m_at;
    const auto endAfter = [&](const char *terminator, qsizetype from) {
        const qsizetype found = b.indexOf(terminator, from);
        if (found < 0)
            return Step::More;
        end = found + qsizetype(std::strlen(terminator));
        return Step::Done;
    };
    if (b.size() - at < 9 && !m_end)
        return Step::More;
    const char *const data = b.constData();
    if (at + 1 < b.size() && (data[at + 1] == '!' || data[at + 1] == '?')) {
        const QByteArrayView rest = QByteArrayView(b).sliced(at);
        if (rest.startsWith("<!--"))
            return endAfter("-->", at + 4);
        if (rest.startsWith("<![CDATA["))
            return endAfter("]]>", at + 9);
        if (rest.startsWith("<?"))
            return endAfter("?>", at + 2);
        return Step::GiveUp; // a declaration after the prolog's: malformed or a trap
    }
    const bool closing = at + 1 < b.size() && data[at + 1] == '/';
    qsizetype nameEnd = at + (closing ? 2 : 1);
    while (nameEnd < b.size() && !endsName(data[nameEnd]))
        ++nameEnd;
    // Past the name: up to '>' outside quoted values.
    for (qsizetype i = nameEnd; i < b.size(); ++i) {
        const char c = data[i];
        if (c == '"' || c == '\'') {
            const void *quote = std::memchr(data + i + 1, c, size_t(b.size() - i - 1));
            if (!quote)
                return Step::More;
            i = static_cast<const char *>(quote) - data;
        } else if (c == '>') {
            end = i + 1;
            if (closing)
                return closeElement(nameEnd) ? Step::Done : Step::GiveUp;
            if (!openElement(nameEnd))
                return Step::GiveUp;
            if (data[i - 1] == '/')
                return closeElement(nameEnd) ? Step::Done : Step::GiveUp;
            return Step::Done;
        }
    }
    return Step::More;
}

bool ShareFinder::openElement(qsizetype nameEnd)
{
    const QByteArrayView name = QByteArrayView(m_buffer).sliced(m_at + 1, nameEnd - m_at - 1);
    if (name.isEmpty() || (m_starts.empty() && m_rootSeen)
        || m_starts.size() >= size_t(CrvC_XmlGuard::MaxDepth))
        return false;
    if (m_starts.empty()) {
        m_rootSeen = true; // the document element is not examined
    } else if (name == "group") {
        ++m_openGroups;
    } else if (name == "item") {
        ++m_openItems;
    } else if (m_openItems == 0) {
        const Section section = sectionOf(QString::fromUtf8(name));
        if (section != Section::None)
            m_section = section;
    }
    m_starts.push_back(m_names.size());
    m_names += name;
    return true;
}

bool ShareFinder::closeElement(qsizetype nameEnd)
{
    const qsizetype nameStart = m_at + (m_buffer.at(m_at + 1) == '/' ? 2 : 1);
    const QByteArrayView name = QByteArrayView(m_buffer).sliced(nameStart, nameEnd - nameStart);
    if (m_starts.empty() || name != QByteArrayView(m_names).sliced(m_starts.back()))
        return false;
    m_names.truncate(m_starts.back());
    m_starts.pop_back();
    if (!m_starts.empty()) {
        m_openGroups -= name == "group";
        m_openItems -= name == "item";
    }
    return true;
}

QList<QByteArray> ShareFinder::openNames() const
{
    QList<QByteArray> names;
    for (size_t i = 0; i < m_starts.size(); ++i) {
        const qsizetype end = i + 1 < m_starts.size() ? m_starts[i + 1] : m_names.size();
        names.append(m_names.mid(m_starts[i], end - m_starts[i]));
    }
    return names;
}

bool ShareFinder::suits(qsizetype end) const
{
    return m_base + end >= m_from && !m_starts.empty() && m_starts.size() <= MaxOpen && m_openGroups == 0
           && m_openItems == 0;
}

} // namespace

struct CrvC_UsageXmlReading::Private
{
    enum class Plan {
        Undecided,
        Finding, // the second part looks for its beginning
        Shared,
        Whole, // the first part reads everything
    };

    // What one part reads into.
    struct Part
    {
        UsageTables tables;
        UsageWalker walker{tables};
        bool read = false;
        bool ok = false;
    };

    // Before the first part reads past the middle: where it stops, and the
    // end tags that close what is open there.
    void decideForStart(qint64 &end, QByteArray &tail)
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (plan == Plan::Undecided)
            plan = Plan::Whole;
        decided.wait(lock, [this] { return plan != Plan::Finding; });
        if (plan != Plan::Shared)
            return;
        end = share.offset;
        for (auto it = share.open.crbegin(); it != share.open.crend(); ++it)
            tail += "</" + *it + '>';
    }

    void settle(Plan settled)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            plan = settled;
        }
        decided.notify_all();
    }

    // The second part's beginning; false when the file is not to be shared.
    bool findShare()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (plan != Plan::Undecided)
                return false;
            plan = Plan::Finding;
        }
        Share found;
        try {
            CrvC_InputFile file;
            if (file.open(path, CrvC_InputFile::UsageXml) == CrvC_InputFile::Status::Opened)
                found = ShareFinder(file, middle).find();
        } catch (...) {
            settle(Plan::Whole);
            throw;
        }
        if (found.offset >= 0)
            share = std::move(found); // read by the first part only once settled
        settle(found.offset >= 0 ? Plan::Shared : Plan::Whole);
        return found.offset >= 0;
    }

    bool readWhole(CrvC_ReportData &data)
    {
        Part whole;
        CrvC_InputFile file;
        if (CrvC_XmlGuard::open(path, CrvC_InputFile::UsageXml, file) != CrvC_XmlGuard::Outcome::Accepted)
            return false;
        if (!walkDocument(file, whole.walker, 0) || file.refused())
            return false;
        whole.tables.moveInto(data);
        return true;
    }

    QString path;
    qint64 middle = -1; // -1: not shared

    std::mutex mutex;
    std::condition_variable decided;
    Plan plan = Plan::Undecided;
    Share share;

    Part start;
    Part rest;
    bool shared = false;
};

CrvC_UsageXmlReading::CrvC_UsageXmlReading(const QString &path, qint64 shareBytes) : d(new Private)
{
    d->path = path;
    const qint64 size = QFileInfo(path).size();
    if (size >= shareBytes && size > 0)
        d->middle = size / 2;
    else
        d->plan = Private::Plan::Whole;
}

CrvC_UsageXmlReading::~CrvC_UsageXmlReading() = default;

void CrvC_UsageXmlReading::readStart()
{
    Private::Part &part = d->start;
    part.read = true;
    CrvC_InputFile file;
    if (CrvC_XmlGuard::open(d->path, CrvC_InputFile::UsageXml, file) != CrvC_XmlGuard::Outcome::Accepted) {
        qint64 end;
        QByteArray tail;
        d->decideForStart(end, tail); // nothing to share out
        return;
    }
    PartDevice device(file, QByteArray(), d->middle,
                      [this](qint64 &end, QByteArray &tail) { d->decideForStart(end, tail); });
    part.ok = walkDocument(device, part.walker, 0) && !file.refused();
}

void CrvC_UsageXmlReading::readRest()
{
    if (!d->findShare())
        return;
    Private::Part &part = d->rest;
    part.read = true;
    CrvC_InputFile file;
    if (file.open(d->path, CrvC_InputFile::UsageXml) != CrvC_InputFile::Status::Opened
        || !file.seek(d->share.offset))
        return;
    CrvC_XmlGuard::guardContinuation(file);
    QByteArray head;
    for (const QByteArray &name : std::as_const(d->share.open))
        head += '<' + name + '>';
    const int resumed = int(d->share.open.size());
    part.walker.resume(resumed, d->share.section);
    PartDevice device(file, head);
    part.ok = walkDocument(device, part.walker, resumed) && !file.refused();
}

bool CrvC_UsageXmlReading::finish(CrvC_ReportData &data)
{
    data.usageXmlPath = d->path;
    Private::Part &start = d->start;
    Private::Part &rest = d->rest;
    d->shared = false;
    if (d->plan == Private::Plan::Shared) {
        if (start.ok && rest.ok && start.walker.section() == d->share.section
            && !start.walker.itemsWaiting()) {
            start.tables.moveInto(data);
            rest.tables.moveInto(data);
            d->shared = true;
            return true;
        }
    } else if (start.read) {
        if (start.ok)
            start.tables.moveInto(data);
        return start.ok;
    }
    start.tables.clear();
    rest.tables.clear();
    return d->readWhole(data);
}

bool CrvC_UsageXmlReading::wasShared() const
{
    return d->shared;
}
