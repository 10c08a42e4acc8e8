#include "UsageXml.h"
#include "SectionBuffer.h"
#include "SynthesisReport.h"

#include "common/InputFile.h"
#include "common/XmlGuard.h"

#include <QScopeGuard>
#include <QStringDecoder>

#include <libxml/parser.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

enum class Section { None, DesignStatistics, DeviceUsage, ReportConfigData, ReportPinData };

// The tables that a reading fills.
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

// Whether `text` is `name`: an inline comparison, for the few short names
// every element is checked against.
template<qsizetype N>
bool is(QByteArrayView text, const char (&name)[N])
{
    if (text.size() != N - 1)
        return false;
    for (qsizetype i = 0; i < N - 1; ++i) {
        if (text[i] != name[i])
            return false;
    }
    return true;
}

// The same for a terminated string.
bool is(const char *text, const char *name)
{
    while (*text && *text == *name) {
        ++text;
        ++name;
    }
    return *text == *name;
}

// `to` holding `text`, in the memory it has.
void assign(QByteArray &to, QByteArrayView text)
{
    to.resize(text.size());
    if (!text.isEmpty())
        std::memcpy(to.data(), text.data(), size_t(text.size()));
}

// The attributes of one start tag as libxml2's SAX2 reader hands them over:
// five pointers each (local name, prefix, namespace, value, end of value),
// values in UTF-8 and not terminated.
class Attributes
{
public:
    Attributes(const xmlChar **attributes, int count) : m_attributes(attributes), m_count(count) {}

    // The value of the attribute called `name` (without a prefix), or empty.
    QByteArrayView value(const char *name) const
    {
        for (int i = 0; i < m_count; ++i) {
            const xmlChar *const *a = m_attributes + 5 * i;
            if (!a[1] && is(reinterpret_cast<const char *>(a[0]), name))
                return QByteArrayView(reinterpret_cast<const char *>(a[3]), a[4] - a[3]);
        }
        return QByteArrayView();
    }

private:
    const xmlChar **m_attributes;
    int m_count;
};

// The section an element opens, by case-insensitive prefix of its tag name.
Section sectionOf(QByteArrayView tag)
{
    static const struct
    {
        const char *prefix;
        Section section;
    } sections[] = {
        {"DesignStatistics", Section::DesignStatistics},
        {"DeviceUsage", Section::DeviceUsage},
        {"ReportConfigData", Section::ReportConfigData},
        {"ReportPinData", Section::ReportPinData},
    };
    // Unicode case folding matches a few letters beyond ASCII (the Kelvin
    // sign folds to 'k'): a name that is not ASCII is compared as text.
    const bool ascii = std::all_of(tag.begin(), tag.end(), [](char c) { return uchar(c) < 0x80; });
    const QString text = ascii ? QString() : QString::fromUtf8(tag);
    for (const auto &s : sections) {
        const qsizetype length = qsizetype(std::strlen(s.prefix));
        if (ascii ? tag.size() >= length && qstrnicmp(tag.data(), s.prefix, length) == 0
                  : text.startsWith(QLatin1String(s.prefix), Qt::CaseInsensitive))
            return s.section;
    }
    return Section::None;
}

// Turns the element events of the usage document into section tables. The
// document is read as a stream: a whole DOM tree of a large usage file takes
// tens of times the file's size in memory. Open elements are kept on an
// explicit stack, so nesting costs no call depth. Names and values stay in
// UTF-8; only group names become text.
class UsageWalker
{
public:
    explicit UsageWalker(UsageTables &tables) : m_tables(tables) {}

    // `tag` is the element's name as written, prefix included.
    void startElement(QByteArrayView tag, const Attributes &attributes);
    void endElement();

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
        char level = '1';
    };

    void readAttrib(const Attributes &attributes);
    void closeGroup(const Frame &group);
    CrvC_UsageItems &currentItems();
    QMap<QString, CrvC_UsageItems> *sectionTable() const;

    UsageTables &m_tables;
    Section m_section = Section::None;
    // Items outside any group: they go with the next group that is stored.
    CrvC_UsageItems m_pendingItems;
    std::vector<Frame> m_stack;
    // Item buffers of groups closed, for the next groups to open.
    std::vector<QByteArray> m_spare;
    // Positions in m_stack of the open groups, innermost last.
    std::vector<size_t> m_groups;
    Item m_item;
};

void UsageWalker::startElement(QByteArrayView tag, const Attributes &attributes)
{
    if (m_stack.empty()) {
        m_stack.emplace_back(Kind::Root);
        return;
    }
    const Kind parent = m_stack.back().kind;
    if (parent == Kind::Item || parent == Kind::Ignored) {
        if (parent == Kind::Item && is(tag, "attrib"))
            readAttrib(attributes);
        m_stack.emplace_back(Kind::Ignored);
        return;
    }

    if (is(tag, "item")) {
        if (m_section == Section::ReportConfigData)
            ++m_tables.reportConfigDataCount;
        else if (m_section == Section::ReportPinData)
            ++m_tables.reportPinDataCount;
        const QByteArrayView name = attributes.value("name");
        const QByteArrayView value = attributes.value("value");
        if (!value.isEmpty()) {
            // A value given on the item itself wins over its attribs: the
            // item is complete, and nothing inside it is read.
            currentItems().addItem('1', name, value);
            m_stack.emplace_back(Kind::Ignored);
            return;
        }
        // Assigned in place: the buffers keep their capacity from item to item.
        assign(m_item.name, name);
        m_item.value.resize(0);
        m_item.level = '1';
        m_stack.emplace_back(Kind::Item);
    } else if (is(tag, "group")) {
        Frame group(Kind::Group);
        group.name = QString::fromUtf8(attributes.value("name")).trimmed();
        // The items are gathered in a buffer that keeps its capacity from
        // group to group; the group stored gets a copy of just their size.
        if (!m_spare.empty()) {
            group.items.texts.swap(m_spare.back());
            m_spare.pop_back();
        }
        group.items.texts.resize(0);
        group.items.append(m_pendingItems);
        m_pendingItems = CrvC_UsageItems();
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
        currentItems().addItem(m_item.level, m_item.name, m_item.value);
    } else if (done.kind == Kind::Group) {
        m_groups.pop_back();
        closeGroup(done);
        m_spare.push_back(std::move(done.items.texts));
    }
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
        CrvC_UsageItems stored;
        stored.texts = QByteArray(group.items.texts.constData(), group.items.texts.size());
        stored.count = group.items.count;
        table->insert(group.name, stored);
        return;
    }
    // Not stored outside a section: the items wait for the next stored group.
    currentItems().append(group.items);
}

// The attribs apply one after another: a later one overrides what an earlier
// one set.
void UsageWalker::readAttrib(const Attributes &attributes)
{
    const QByteArrayView aname = attributes.value("name");
    const QByteArrayView avalue = attributes.value("value");
    if (is(aname, "value")) {
        assign(m_item.value, avalue);
    } else if (is(aname, "total")) {
        // shown only together with "used"
    } else if (is(aname, "used")) {
        m_item.level = '2';
        assign(m_item.value, avalue);
    } else {
        m_item.level = '3';
        if (!m_item.value.isEmpty())
            m_item.value += ' ';
        m_item.value += '[';
        m_item.value += aname;
        m_item.value += ':';
        m_item.value += avalue;
        m_item.value += ']';
    }
}

// One parse of a usage document by libxml2's SAX2 push parser, fed from a
// guarded input file. libxml2's reader was measured against expat and
// QXmlStreamReader on this document (docs/performance.md): the fastest of
// the three, and it hands over UTF-8 without decoding every tag to UTF-16.
class UsageParse
{
public:
    explicit UsageParse(UsageWalker &walker) : m_walker(walker) {}

    // Reads `file` (accepted by CrvC_XmlGuard) to its end through the walker;
    // false when the document is malformed, nested too deeply, declares an
    // entity or an XML version other than 1.0, or the file is refused on
    // the way.
    bool run(CrvC_InputFile &file);

private:
    static UsageParse &of(void *context)
    {
        return *static_cast<UsageParse *>(static_cast<xmlParserCtxtPtr>(context)->_private);
    }

    static void startElement(void *context, const xmlChar *localName, const xmlChar *prefix, const xmlChar *,
                             int, const xmlChar **, int attributeCount, int, const xmlChar **attributes);
    static void endElement(void *context, const xmlChar *, const xmlChar *, const xmlChar *);
    static void entityDeclaration(void *context, const xmlChar *, int, const xmlChar *, const xmlChar *,
                                  xmlChar *);
    static void ignoreError(void *, xmlErrorPtr) {}
    static void ignoreMessage(void *, const char *, ...) {}

    void stop(xmlParserCtxtPtr context)
    {
        m_stopped = true;
        xmlStopParser(context);
    }

    UsageWalker &m_walker;
    int m_depth = 0;
    bool m_stopped = false; // too deep, an entity declared, another version
};

void UsageParse::startElement(void *context, const xmlChar *localName, const xmlChar *prefix, const xmlChar *,
                              int, const xmlChar **, int attributeCount, int, const xmlChar **attributes)
{
    UsageParse &parse = of(context);
    if (++parse.m_depth > CrvC_XmlGuard::MaxDepth) {
        parse.stop(static_cast<xmlParserCtxtPtr>(context));
        return;
    }
    // Version 1.0 only: the element events of a later version's document
    // would be read by 1.0's rules.
    const xmlChar *const version = static_cast<xmlParserCtxtPtr>(context)->version;
    if (parse.m_depth == 1 && version && !xmlStrEqual(version, BAD_CAST "1.0")) {
        parse.stop(static_cast<xmlParserCtxtPtr>(context));
        return;
    }
    const char *local = reinterpret_cast<const char *>(localName);
    const Attributes list(attributes, attributeCount);
    if (!prefix) {
        parse.m_walker.startElement(QByteArrayView(local), list);
        return;
    }
    const QByteArray tag = QByteArray(reinterpret_cast<const char *>(prefix)) + ':' + local;
    parse.m_walker.startElement(tag, list);
}

void UsageParse::endElement(void *context, const xmlChar *, const xmlChar *, const xmlChar *)
{
    UsageParse &parse = of(context);
    --parse.m_depth;
    parse.m_walker.endElement();
}

// The guard refuses internal DTD subsets before the parse; should one get
// through all the same, nothing it declares is ever expanded.
void UsageParse::entityDeclaration(void *context, const xmlChar *, int, const xmlChar *, const xmlChar *,
                                   xmlChar *)
{
    of(context).stop(static_cast<xmlParserCtxtPtr>(context));
}

bool UsageParse::run(CrvC_InputFile &file)
{
    static const bool initialised = [] {
        xmlInitParser();
        return true;
    }();
    Q_UNUSED(initialised);

    xmlSAXHandler handler{};
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = startElement;
    handler.endElementNs = endElement;
    handler.entityDecl = entityDeclaration;
    handler.serror = ignoreError;
    handler.error = ignoreMessage;
    handler.warning = ignoreMessage;
    handler.fatalError = ignoreMessage;

    // libxml2 reads UTF-32 through iconv under a name that means big-endian:
    // such a document is handed over converted to UTF-8, its declaration
    // ignored. The first four bytes tell, as they do for the guard.
    const QByteArray head = file.peek(4);
    const bool bigEndian32 = head == QByteArray("\0\0\xFE\xFF", 4) || head == QByteArray("\0\0\0<", 4);
    const bool littleEndian32 = head == QByteArray("\xFF\xFE\0\0", 4) || head == QByteArray("<\0\0\0", 4);
    const bool utf32 = bigEndian32 || littleEndian32;
    QStringDecoder decoder;
    if (utf32)
        decoder = QStringDecoder(bigEndian32 ? QStringDecoder::Utf32BE : QStringDecoder::Utf32LE);

    // Encoding messages of libxml2 go to its thread's generic handler.
    void *const errorContext = xmlGenericErrorContext;
    const xmlGenericErrorFunc errorHandler = xmlGenericError;
    xmlSetGenericErrorFunc(nullptr, ignoreMessage);
    const auto restore = qScopeGuard([&] { xmlSetGenericErrorFunc(errorContext, errorHandler); });

    const auto context = std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)>(
        xmlCreatePushParserCtxt(&handler, nullptr, nullptr, 0, nullptr), xmlFreeParserCtxt);
    if (!context)
        return false;
    context->_private = this;
    // Long values and the guard's own depth limit; the external DTD a
    // document may name is never fetched, and entity references are
    // replaced (only the predefined ones exist without a subset).
    xmlCtxtUseOptions(context.get(), XML_PARSE_HUGE | XML_PARSE_NONET | XML_PARSE_NOENT
                                         | (utf32 ? XML_PARSE_IGNORE_ENC : 0));

    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 size = file.read(chunk.data(), chunk.size());
        if (size < 0)
            return false;
        const bool last = size == 0;
        if (utf32) {
            const QByteArray converted =
                QString(decoder.decode(QByteArrayView(chunk.constData(), size))).toUtf8();
            xmlParseChunk(context.get(), converted.constData(), int(converted.size()), last);
        } else {
            xmlParseChunk(context.get(), chunk.constData(), int(size), last);
        }
        if (m_stopped || !context->wellFormed)
            return false;
        if (last)
            return !file.refused();
    }
}

} // namespace

namespace {

// A group's head line and, when it has a name and items, its list line.
void appendGroupHead(CrvC_Lines &lines, const QString &name, const CrvC_UsageItems &items)
{
    lines << CrvC_Markup::groupHead(name);
    if (!name.isEmpty() && !items.isEmpty())
        lines << CrvC_Markup::itemList(items);
}

const QLatin1String CellBreak("</TD><TD>");

// The Configuration Data and Pin Data tables: the groups are spread over
// cells, aiming at four columns of about count / 4 items each.
void appendSpreadTable(const char *title, const QMap<QString, CrvC_UsageItems> &table, qint32 count,
                       CrvC_Lines &lines)
{
    lines << QLatin1String("&nbsp;<BR><TABLE BORDER CELLSPACING=0 WIDTH='100%'>")
          << QLatin1String("<TR ALIGN=CENTER BGCOLOR='#99CCFF'><TD COLSPAN=4><B>") % QLatin1String(title)
                 % QLatin1String("</B></TD></TR><TR VALIGN=TOP>")
          << QStringLiteral("<dtag-section name=\"ReportConfigData\">") << QStringLiteral("<TD>");
    const qint32 limit = count / 4;
    qint64 running = 0;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        if (it.key().isEmpty())
            continue;
        appendGroupHead(lines, it.key(), it.value());
        if (!it.value().isEmpty()) {
            running += it.value().count;
            if (running >= limit) {
                lines << CellBreak;
                running = 0;
            }
        }
        lines << CrvC_Markup::groupEnd();
    }
    lines << QStringLiteral("</TD>") << QStringLiteral("</dtag-section>") << QStringLiteral("</TR></TABLE>");
}

} // namespace

void CrvC_UsageXml::write(const CrvC_SectionContext &context, CrvC_SectionBuffer &out)
{
    CrvC_ReportData tables;
    CrvC_SynthesisReport::readMacroStatistics(context.designInput(QStringLiteral(".snx")), tables);
    readUsageXml(context.designInput(QStringLiteral("_usage.xml")), tables);
    bool first = true;
    const auto next = [&out, &first] {
        if (!first)
            out += '\n';
        first = false;
    };
    CrvC_Lines lines(
        [&](const QString &line) {
            next();
            out += QStringView(line);
        },
        [&](const QByteArray &line) {
            next();
            out += QByteArrayView(line);
        });
    appendTables(tables, lines);
}

bool CrvC_UsageXml::readUsageXml(const QString &path, CrvC_ReportData &data)
{
    data.usageXmlPath = path;
    UsageTables tables;
    UsageWalker walker(tables);
    CrvC_InputFile file;
    if (CrvC_XmlGuard::open(path, CrvC_InputFile::UsageXml, file) != CrvC_XmlGuard::Outcome::Accepted)
        return false;
    if (!UsageParse(walker).run(file))
        return false;
    tables.moveInto(data);
    return true;
}

void CrvC_UsageXml::appendTables(const CrvC_ReportData &data, QStringList &lines)
{
    CrvC_Lines out(lines);
    appendTables(data, out);
}

void CrvC_UsageXml::appendTables(const CrvC_ReportData &data, CrvC_Lines &lines)
{
    lines << QStringLiteral("&nbsp;<BR><TABLE BORDER CELLSPACING=0 WIDTH='100%'>")
          << QStringLiteral(
                 "<TR ALIGN=CENTER BGCOLOR='#99CCFF'><TD COLSPAN=4><B>Device Usage "
                 "Statistics</B></TD></TR>")
          << QStringLiteral(
                 "<TR ALIGN=CENTER BGCOLOR='#FFFF99'><TD><B>Macro Statistics</B></TD>"
                 "<TD><B>Miscellaneous Statistics</B></TD><TD><B>Net Statistics</B>"
                 "</TD><TD><B>Site Usage</B></TD></TR><TR VALIGN=TOP>")
          << CrvC_SynthesisReport::macroStatisticsCell(data);

    // Miscellaneous and net statistics: every "NetStatistics..." group opens
    // a further cell.
    if (data.designStatistics.isEmpty()) {
        lines << QStringLiteral("<TD>&nbsp;</TD><TD>&nbsp;</TD>");
    } else {
        lines << QStringLiteral("<dtag-section name=\"DesignStatistics\">") << QStringLiteral("<TD>");
        for (auto it = data.designStatistics.cbegin(); it != data.designStatistics.cend(); ++it) {
            if (it.key().startsWith(QLatin1String("NetStatistics"), Qt::CaseInsensitive))
                lines << CellBreak;
            appendGroupHead(lines, it.key(), it.value());
            lines << CrvC_Markup::groupEnd();
        }
        lines << QStringLiteral("</TD>") << QStringLiteral("</dtag-section>");
    }

    if (data.deviceUsage.isEmpty()) {
        lines << QStringLiteral("<TD>&nbsp;</TD>");
    } else {
        lines << QStringLiteral("<dtag-section name=\"DeviceUsage\">") << QStringLiteral("<TD>");
        for (auto it = data.deviceUsage.cbegin(); it != data.deviceUsage.cend(); ++it) {
            appendGroupHead(lines, it.key(), it.value());
            lines << CrvC_Markup::groupEnd();
        }
        lines << QStringLiteral("</TD>") << QStringLiteral("</dtag-section>");
    }
    lines << QStringLiteral("</TR></TABLE>");

    if (!data.reportConfigData.isEmpty())
        appendSpreadTable("Configuration Data", data.reportConfigData, data.reportConfigDataCount, lines);
    // The pin data carry the configuration data's section name.
    if (!data.reportPinData.isEmpty())
        appendSpreadTable("Pin Data", data.reportPinData, data.reportPinDataCount, lines);
}
