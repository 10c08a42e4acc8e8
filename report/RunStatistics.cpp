/*
 * Implements the three pages of CrvC_RunStatistics. For the RunStatistics page, prepare() asks the
 * host's run statistics reader once and keeps the framed table in m_text, and write() only appends
 * that text. The place-and-route and simulator pages are read from the context's folder in
 * write(), through subReport, which puts a "&nbsp;<BR>" spacer ahead of the page's lines.
 */
#include "RunStatistics.h"
#include "SectionBuffer.h"

#include "common/InputFile.h"
#include "host/AutoRelease.h"
#include "host/Factory.h"
#include "host/QualityData.h"
#include "host/String.h"

#include <QFile>
#include <QTextStream>

namespace {

// The spacer starts the text, so a page that is missing or unreadable still leaves one line. If
// the input file reports it refused its content partway through, the partial text is dropped and
// the spacer is returned alone. Example: lines "a" and "b" with lineEnd "\n" give
// "&nbsp;<BR>a\nb\n".
QString subReport(const QString &path, QLatin1String lineEnd)
{
    const QString empty = QStringLiteral("&nbsp;<BR>");
    CrvC_InputFile file;
    if (file.open(path, CrvC_InputFile::SubReport) != CrvC_InputFile::Status::Opened)
        return empty;
    QTextStream in(&file);
    QString text = empty;
    QString line;
    while (in.readLineInto(&line))
        text += line + lineEnd;
    return file.refused() ? empty : text;
}

} // namespace

void CrvC_RunStatistics::prepare(CrvC_SectionContext &context)
{
    // The host is asked here, on the GUI thread, because write() may run on a pool thread.
    if (m_page == Page::RunStatistics)
        m_text = runStatisticsSection(context.data.projectFileToOpen());
}

void CrvC_RunStatistics::write(const CrvC_SectionContext &context, CrvC_SectionBuffer &out)
{
    switch (m_page) {
    case Page::RunStatistics:
        out += QStringView(m_text);
        break;
    case Page::PlaceAndRoute:
        out += QStringView(parUsageSection(context.input(QStringLiteral("par_usage_statistics.html"))));
        break;
    case Page::Simulator:
        out +=
            QStringView(osimUsageSection(context.input(QStringLiteral("osim/osim_usage_statistics.html"))));
        break;
    }
}

QString CrvC_RunStatistics::runStatisticsSection(const QString &projectFile)
{
    // If the reader library does not load, or the object lacks the interface, the section stays
    // blank.
    if (!CitP::Factory::LoadLibraryFactory(UtilC::IRunStatisticsReader::libraryName()))
        return QString();
    Prjrep::AutoRelease<CitI::IInterface> object(
        CitP::Factory::CreateInstanceRef(UtilC::IRunStatisticsReader::classId()));
    Prjrep::AutoCast<UtilC::IRunStatisticsReader> reader(object.get());
    if (!reader)
        return QString();

    Port::StringBase html;
    reader->readRunStatistics(Gui::Clip::String::convert(projectFile), html);
    // The reader's lower-case table tags are swapped for the report's framed table, with its title
    // rows and section mark-up.
    html.Replace("<table>",
                 "&nbsp;<BR><TABLE BORDER CELLSPACING=0 WIDTH='100%'>"
                 "<dtag-section name=\"RunStatistics\">"
                 "<TR ALIGN=CENTER BGCOLOR='#99CCFF'><TD COLSPAN=8><B>Software Quality</B></TD></TR>"
                 "<TR ALIGN=LEFT><TD COLSPAN=8><B>Run Statistics</B></TD></TR>");
    html.Replace("</table>", "</dtag-section></TABLE>");
    return Gui::Clip::String::convert(html);
}

QString CrvC_RunStatistics::parUsageSection(const QString &path)
{
    return subReport(path, QLatin1String("\n"));
}

QString CrvC_RunStatistics::osimUsageSection(const QString &path)
{
    return subReport(path, QLatin1String(""));
}
