/*
 * Collects the help viewer's usage file into three lists through a SAX parse and renders them as
 * an HTML table. read clears the lists and parses; characters gathers text, and endElement turns
 * each SearchString or OpenHelpFile element into an entry, filed by its found attribute. As a page
 * section, prepare only works out the file's path, and write reads the file afresh before
 * rendering, so repeated writes never add entries twice. writeSection writes the head and then
 * only the groups that have entries.
 */
#include "HelpViewerData.h"
#include "SectionBuffer.h"
#include "XmlDepthGuard.h"

#include "host/String.h"
#include "host/Version.h"

#include <QStandardPaths>

namespace {

const QLatin1String SearchStringTag("SearchString");
const QLatin1String OpenHelpFileTag("OpenHelpFile");

// Appends one group of the table: its head, its entries two to a row, and
// its end.
void appendGroup(CrvC_SectionBuffer &text, const QList<CrvC_HelpViewerData::Entry> &entries, const char *head,
                 const char *itemClose)
{
    // An empty list writes nothing, not even its head.
    if (entries.isEmpty())
        return;
    text += QByteArrayView(head);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // The head ends with an open "<TR>", and a new row starts before each even index: five
        // entries give rows of two, two and one, and the last row is closed after the loop.
        if (i > 0 && i % 2 == 0)
            text += QByteArrayView("\n</TR><TR>");
        text += QByteArrayView("<TD><dtag-search-item>");
        text += QStringView(entries.at(i).first);
        text += QByteArrayView(itemClose);
        text += QByteArrayView(QByteArray::number(entries.at(i).second));
        text += QByteArrayView("</dtag-count-property> )</TD>\n");
    }
    text += QByteArrayView("</TR></dtag-group>");
}

} // namespace

CrvC_HelpViewerData::CrvC_HelpViewerData() = default;

CrvC_HelpViewerData::CrvC_HelpViewerData(const QString &path)
{
    read(path);
}

void CrvC_HelpViewerData::prepare(CrvC_SectionContext &)
{
    // Only the path is found here; the file is read in write, so its contents are those at writing
    // time.
    m_path = helpFilePath();
}

void CrvC_HelpViewerData::write(const CrvC_SectionContext &, CrvC_SectionBuffer &out)
{
    read(m_path);
    writeSection(out);
}

void CrvC_HelpViewerData::read(const QString &path)
{
    m_searchFoundList.clear();
    m_searchNotFoundList.clear();
    m_openedHelpFiles.clear();
    // The lists are cleared first, so reading twice never adds to the earlier read; an empty path
    // leaves them empty.
    if (path.isEmpty())
        return;
    if (CrvC_XmlDepthGuard::parseFile(path, CrvC_InputFile::HelpViewerData, *this)
        == CrvC_XmlDepthGuard::Outcome::Refused) {
        // A refused file drops any entries the parse added before it was refused, so the section
        // is empty rather than partial.
        m_searchFoundList.clear();
        m_searchNotFoundList.clear();
        m_openedHelpFiles.clear();
    }
}

CrvC_HelpViewerData::~CrvC_HelpViewerData() = default;

QString CrvC_HelpViewerData::helpFilePath()
{
    QString base = qEnvironmentVariable("APPDATA");
    // Each base is tried only when the one before it is unset or empty.
    if (base.isEmpty())
        base = qEnvironmentVariable("TEMP");
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return QString();
    // Only the first four characters name the folder: a version value of "14.7.2" gives "14.7".
    const QString version = Gui::Clip::String::convert(Port::Version::getValue("version"));
    return base + QLatin1String("/Vantor/Common/") + version.left(4)
           + QLatin1String("/orbhelpviewerdata.xml");
}

bool CrvC_HelpViewerData::startDocument()
{
    return true;
}

bool CrvC_HelpViewerData::startElement(const QString &, const QString &, const QString &qName,
                                       const QXmlAttributes &atts)
{
    // Attribute values are kept until the element ends; an OpenHelpFile leaves m_foundValue as an
    // earlier SearchString set it, and endElement ignores it for that element.
    if (qName == SearchStringTag) {
        m_foundValue = atts.value(QLatin1String("found"));
        m_countValue = atts.value(QLatin1String("count"));
    } else if (qName == OpenHelpFileTag) {
        m_countValue = atts.value(QLatin1String("count"));
    }
    return true;
}

bool CrvC_HelpViewerData::endElement(const QString &, const QString &, const QString &qName)
{
    if (qName == SearchStringTag || qName == OpenHelpFileTag) {
        // Not a number counts as 0.
        const Entry entry(m_elementText.trimmed(), m_countValue.toInt(nullptr, 10));
        // Only the exact value "true" files a search as found; any other or missing value files it
        // as not found.
        if (qName == OpenHelpFileTag)
            m_openedHelpFiles.append(entry);
        else if (m_foundValue == QLatin1String("true"))
            m_searchFoundList.append(entry);
        else
            m_searchNotFoundList.append(entry);
    }
    m_elementText.clear();
    return true;
}

bool CrvC_HelpViewerData::characters(const QString &ch)
{
    // Text can arrive in several pieces, so it is appended rather than assigned.
    m_elementText += ch;
    return true;
}

QString CrvC_HelpViewerData::sectionText() const
{
    CrvC_SectionBuffer text;
    writeSection(text);
    return QString::fromUtf8(text.takeAll());
}

void CrvC_HelpViewerData::writeSection(CrvC_SectionBuffer &text) const
{
    // With all three lists empty the section writes nothing, not even its head.
    if (m_searchFoundList.isEmpty() && m_searchNotFoundList.isEmpty() && m_openedHelpFiles.isEmpty())
        return;

    text += QByteArrayView(
        "&nbsp;<BR><TABLE BORDER CELLSPACING=0 WIDTH='100%'>\n"
        "<dtag-section name=\"OrbHelpViewerData\">\n"
        "<TR ALIGN=CENTER BGCOLOR='#99CCFF'><TD COLSPAN=2>"
        "<B>Help Statistics</B></TD></TR>\n");
    // The groups come in a fixed order: searches with results, searches without, then opened help
    // files.
    appendGroup(text, m_searchFoundList,
                "<TR ALIGN=LEFT><TD COLSPAN=2><dtag-group><B>"
                "<dtag-group-name name=\"SearchFoundList\">\n"
                "Search words with results</dtag-group-name></B></TD></TR>\n<TR>",
                " </dtag-search-item> ( <dtag-count-property>");
    appendGroup(text, m_searchNotFoundList,
                "<TR ALIGN=LEFT><TD COLSPAN=2><dtag-group><B>"
                "<dtag-group-name name=\"SearchNotFoundList\">\n"
                "Unsuccessful Search words</dtag-group-name></B></TD></TR>\n<TR>",
                "</dtag-search-item> ( <dtag-count-property>");
    appendGroup(text, m_openedHelpFiles,
                "<TR VALIGN=TOP><TD COLSPAN=2><dtag-group><B>"
                "<dtag-group-name name=\"OpenedHelpFiles\">\n"
                "Help files</dtag-group-name></B></TD></TR>\n<TR>",
                "</dtag-search-item> ( <dtag-count-property>");
    text += QByteArrayView("</dtag-section></TABLE>");
}
