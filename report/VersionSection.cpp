/*
 * Builds the "Software Version and Target Device" table of the report page as HTML text. prepare()
 * reads the map report's target lines into the shared report data and renders the whole table into
 * m_text, which write() then appends unchanged, so prepare() must run before write(). The static
 * helpers ask the host for product, version, platform, configuration label and registration text,
 * and ask the project repository for the project identifier and send iteration. versionSection()
 * gathers these values in a fixed order and lays them out row by row.
 */
#include "VersionSection.h"
#include "SectionBuffer.h"
#include "SynthesisReport.h"

#include "host/Env.h"
#include "host/String.h"
#include "host/Version.h"
#include "project/ProjectRepositoryValues.h"

namespace {

// Reads a build value by its key from the host's version data and converts it to QString. It
// serves the product, the version and the fallback registration identifier.
QString versionValue(const char *key)
{
    return Gui::Clip::String::convert(Port::Version::getValue(key));
}

} // namespace

void CrvC_VersionSection::prepare(CrvC_SectionContext &context)
{
    // The map report is read only as far as its target lines (a few lines
    // at most), which the table needs for the host's label.
    CrvC_SynthesisReport::readTargetInfo(context.designInput(QStringLiteral("_map.ktp")), context.data);
    // The table is rendered once here. Every later write() copies the same text, so the random
    // identifier and the date stay the same however often the section is written.
    m_text = versionSection(context.data, context.environment);
}

void CrvC_VersionSection::write(const CrvC_SectionContext &, CrvC_SectionBuffer &out)
{
    out += QStringView(m_text);
}

QString CrvC_VersionSection::productConfigurationLabel(const QString &targetDevice)
{
    // The device name goes to the host as UTF-8 bytes. The temporary QByteArray lives until the
    // end of the full expression, so constData() stays valid for the whole call.
    return Gui::Clip::String::convert(
        Port::UserInformation::getProductConfigurationLabel(targetDevice.toUtf8().constData()));
}

QString CrvC_VersionSection::platformName()
{
    return Gui::Clip::String::convert(Port_Env::GetPlatformPath()).toUpper();
}

QString CrvC_VersionSection::reportRegistrationId()
{
    const QString text = Gui::Clip::String::convert(Port::UserInformation::getRegistrationText());
    // An empty text and the host's no-information marker are treated alike: both fall back to the
    // build value "Registration_ID".
    if (text.isEmpty() || text == QLatin1String(Port::UserInformation::NoInformationText))
        return versionValue("Registration_ID");
    return text;
}

QString CrvC_VersionSection::projectId(const CrvC_ReportData &data,
                                       const CrvC_ReportBuilder::Environment &environment)
{
    // A fresh identifier is made on every call, even when the project already has one.
    // projectIdentifier() chooses between the stored identifier and this one.
    const QString fresh = CrvC_ReportBuilder::withDefaults(environment).newIdentifier();
    return repository(environment).projectIdentifier(data.projectFileToOpen(), fresh);
}

QString CrvC_VersionSection::projectIteration(CrvC_ReportData &data, const ProjectRepositoryValues &values)
{
    // Looked up once: a repository that could not be read when the page was
    // made must not give the send a counter the page never showed.
    if (data.projectIteration.isEmpty() && !data.projectIterationRead) {
        // The flag is set even when the lookup returns empty, so an unreadable repository is asked
        // only once per report data. A value that is already non-empty also skips the lookup.
        data.projectIteration = values.sendIteration(data.projectFileToOpen());
        data.projectIterationRead = true;
    }
    return data.projectIteration;
}

const ProjectRepositoryValues &
CrvC_VersionSection::repository(const CrvC_ReportBuilder::Environment &environment)
{
    // A preview gets the read-only accessor; any other build gets the shared instance.
    return environment.preview ? ProjectRepositoryValues::readOnly() : ProjectRepositoryValues::instance();
}

QString CrvC_VersionSection::versionSection(CrvC_ReportData &data,
                                            const CrvC_ReportBuilder::Environment &hooks)
{
    // Unset hooks are filled here, before any of randomId(), newIdentifier() or now() is called
    // below.
    const CrvC_ReportBuilder::Environment environment = CrvC_ReportBuilder::withDefaults(hooks);
    const QString product = versionValue("product");
    const QString version = versionValue("version");
    const QString registrationId = reportRegistrationId();
    const QString platform = platformName();
    const QString label = productConfigurationLabel(data.targetDevice);

    // Computed in this order: random, project, iteration.
    const QString random = environment.randomId();
    // Gets the environment that already has its defaults; projectId() applies withDefaults() to it
    // once more.
    const QString project = projectId(data, environment);
    const QString iteration = projectIteration(data, repository(environment));

    // Taken once, so the date cell shows a single moment.
    const QDateTime now = environment.now();

    static const QLatin1String rowStart("<TR ALIGN=LEFT>");
    static const QLatin1String rowEnd("</TR>");
    static const QLatin1String valueEnd("</dtag-property></TD>");
    // Label cells are bold on a yellow background. The label is inserted as Latin-1 text without
    // escaping, which is why only literal labels are passed.
    const auto labelCell = [](const char *text) -> QString {
        return QLatin1String("<TD BGCOLOR='#FFFF99'><B>") % QLatin1String(text) % QLatin1String("</B></TD>");
    };
    // Each value cell wraps its text in a dtag-property element named `name`. The text is inserted
    // as it is, without HTML escaping.
    const auto value = [](const char *name, const QString &text) -> QString {
        return QLatin1String("<TD><dtag-property name=\"") % QLatin1String(name) % QLatin1String("\">") % text
               % valueEnd;
    };

    QStringList lines;
    // 31 entries: the two opening lines, four rows of six entries (rowStart, two label and value
    // pairs, rowEnd), the date row of four, and the closing tag.
    lines.reserve(31);
    lines << QStringLiteral("<TABLE BORDER CELLSPACING=0 WIDTH='100%'>")
          << QStringLiteral(
                 "<TR ALIGN=CENTER BGCOLOR='#99CCFF'><TD COLSPAN='4'><B>Software "
                 "Version and Target Device</B></TD></TR>");
    // One cell holds two properties. ProductVersion is product:version, and ProductConfiguration
    // is the label in parentheses; for example, product A, version B and label L give "A:B"
    // followed by " (L)".
    lines << rowStart << labelCell("Product Version:")
          << QLatin1String("<TD><dtag-property name=\"ProductVersion\">") % product % QLatin1Char(':')
                 % version % QLatin1String("</dtag-property><dtag-property name=\"ProductConfiguration\"> (")
                 % label % QLatin1Char(')') % valueEnd
          << labelCell("Target Family:") << value("TargetFamily", data.targetFamily) << rowEnd;
    lines << rowStart << labelCell("OS Platform:") << value("OSPlatform", platform)
          << labelCell("Target Device:") << value("TargetDevice", data.targetDevice) << rowEnd;
    // The identifier cell holds three properties separated by dots, in the order
    // RandomID.ProjectID.ProjectIteration.
    lines << rowStart << labelCell("Project ID (random number)")
          << QLatin1String("<TD><dtag-property name=\"RandomID\">") % random
                 % QLatin1String("</dtag-property>.<dtag-property name=\"ProjectID\">") % project
                 % QLatin1String("</dtag-property>.<dtag-property name=\"ProjectIteration\">") % iteration
                 % valueEnd
          << labelCell("Target Package:") << value("TargetPackage", data.targetPackage) << rowEnd;
    lines << rowStart << labelCell("Registration ID") << value("RegistrationID", registrationId)
          << labelCell("Target Speed:") << value("TargetSpeed", data.targetSpeed) << rowEnd;
    // The last row has a single label and value. Its property name contains a space, and the date
    // is written in Qt::TextDate form.
    lines << rowStart << labelCell("Date Generated") << value("Date Generated", now.toString(Qt::TextDate))
          << rowEnd;
    lines << QStringLiteral("</TABLE>");
    // Entries are joined with "\n", so the text has no trailing newline.
    return lines.join(QLatin1Char('\n'));
}
