/*
 * Builds the Project Statistics table of the page. prepare() asks the host's project model for its
 * facts and the repository for the project's age, and keeps the finished HTML in m_text. write()
 * only appends that text, so it asks the host nothing and shows an empty section unless prepare()
 * ran first on the same object. sectionText() lays out the facts as name=value cells, two to a
 * row, and ends with the tagged age cell.
 */
#include "ProjectStatistics.h"
#include "SectionBuffer.h"
#include "VersionSection.h"

#include "host/String.h"
#include "project/ProjectRepositoryValues.h"

void CrvC_ProjectStatistics::prepare(CrvC_SectionContext &context)
{
    // withDefaults() sets the clock when the context's environment leaves it unset, so now() can
    // be called.
    const CrvC_BuildEnvironment environment = CrvC_ReportBuilder::withDefaults(context.environment);
    m_text = projectStatisticsSection(context.data.projectFileToOpen(), environment.now().date(),
                                      CrvC_VersionSection::repository(environment));
}

void CrvC_ProjectStatistics::write(const CrvC_SectionContext &, CrvC_SectionBuffer &out)
{
    out += QStringView(m_text);
}

QString CrvC_ProjectStatistics::projectStatisticsSection(const QString &projectFile, const QDate &today,
                                                         const ProjectRepositoryValues &values)
{
    ProjectDataManager::PairList rows;
    ProjectDataManager::collectProjectProperties(rows);
    return sectionText(rows, values.projectAgeInDays(projectFile, today));
}

QString CrvC_ProjectStatistics::sectionText(const ProjectDataManager::PairList &rows, const QString &age)
{
    QString text = QStringLiteral(
        "&nbsp;<BR><TABLE BORDER CELLSPACING=0 WIDTH='100%'>\n"
        "<dtag-section name=\"ProjectStatistics\">\n"
        "<TR ALIGN=CENTER BGCOLOR='#99CCFF'><TD COLSPAN=2><B>Project Statistics</B></TD></TR>\n"
        "<TR>\n");
    auto appendCell = [&text](std::size_t i, const QString &name, const QString &value) {
        // Each even index after the first starts a new row. With three facts plus the age, cells 0
        // and 1 share the first row and cells 2 and 3 share the second.
        if (i > 0 && i % 2 == 0)
            text += QLatin1String("\n</TR><TR>");
        text += QLatin1String("<TD>") + name + QLatin1Char('=') + value + QLatin1String("</TD>\n");
    };
    std::size_t i = 0;
    for (const ProjectDataManager::Pair &row : rows)
        appendCell(i++, Gui::Clip::String::convert(row.first), Gui::Clip::String::convert(row.second));
    // The age cell takes the index after the last fact, so with no facts it sits alone in the
    // first row. An empty age still keeps its tags.
    appendCell(i, QStringLiteral("Project duration(days)"),
               QLatin1String("<dtag-project-duration-days>") + age
                   + QLatin1String("</dtag-project-duration-days>"));
    text += QLatin1String("</TR></dtag-section></TABLE>");
    return text;
}
