#include "UsageXml.h"
#include "SectionBuffer.h"
#include "SynthesisReport.h"

#include "common/InputFile.h"
#include "common/XmlGuard.h"

#include <QIODevice>
#include <QXmlStreamReader>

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
// malformed or nested too deeply.
bool walkDocument(QIODevice &device, UsageWalker &walker)
{
    QXmlStreamReader reader(&device);
    reader.setNamespaceProcessing(false);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (CrvC_XmlGuard::readNext(reader, depth)) {
        case QXmlStreamReader::StartElement:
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
    if (!walkDocument(file, walker) || file.refused())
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
