/*
 * Reads and writes the project file as XML and derives design properties from its target. read
 * opens the file through CrvC_InputFile, screens it with CrvC_XmlGuard, then walks the tokens
 * once, keeping only the depth and the current group, and fills a fresh document that replaces
 * *this only when no error was raised. Attribute problems are raised on the reader itself through
 * the Attributes helper, so every parse failure leaves through one message with line and column.
 * write emits the same elements in a fixed order through QSaveFile, leaving attributes at their
 * defaults out, so a file read and written back keeps its contents.
 */
#include "ProjectDocument.h"

#include "common/InputFile.h"
#include "common/XmlGuard.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace OrbProject {
namespace {

// Root element name, shared by read and write.
const QString ProjectElement = QStringLiteral("project");

// The depth-2 element the walk is inside; None outside any group, and also inside target or any
// unknown element.
enum class Group { None, Properties, Sources, Partitions, ProcessProperties };

// Stores the message only when the caller gave somewhere to put it, and always returns false, so
// callers can write return fail(...).
bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

// Reads one element's attributes and reports problems through the reader,
// so that they come with the line and column of the element.
class Attributes
{
public:
    // The attributes are copied here, so the object must be built while the reader sits on the
    // start element they belong to.
    explicit Attributes(QXmlStreamReader &xml) : m_xml(xml), m_attributes(xml.attributes()) {}

    bool has(const QString &name) const { return m_attributes.hasAttribute(name); }
    QString text(const QString &name) const { return m_attributes.value(name).toString(); }

    // Returns the trimmed value; a missing, empty or all-space attribute raises an error but still
    // returns the empty string, and parsing goes on until the loop sees hasError. Only the first
    // error is kept: raiseError is skipped when one is already set.
    QString required(const QString &name)
    {
        const QString value = text(name).trimmed();
        if (value.isEmpty() && !m_xml.hasError())
            m_xml.raiseError(
                QStringLiteral("<%1> needs a non-empty \"%2\" attribute").arg(m_xml.name().toString(), name));
        return value;
    }

    // Accepts true, yes, 1, false, no and 0 in any case and with surrounding spaces: " Yes "
    // becomes "yes" and gives true. An absent attribute returns defaultValue silently; any other
    // text, even an empty value, raises an error and also returns defaultValue.
    bool flag(const QString &name, bool defaultValue)
    {
        if (!has(name))
            return defaultValue;
        const QString value = text(name).trimmed().toLower();
        if (value == QLatin1String("true") || value == QLatin1String("yes") || value == QLatin1String("1"))
            return true;
        if (value == QLatin1String("false") || value == QLatin1String("no") || value == QLatin1String("0"))
            return false;
        if (!m_xml.hasError())
            m_xml.raiseError(QStringLiteral("attribute \"%1\" of <%2> must be true or false, not \"%3\"")
                                 .arg(name, m_xml.name().toString(), text(name)));
        return defaultValue;
    }

private:
    QXmlStreamReader &m_xml;
    QXmlStreamAttributes m_attributes;
};

} // namespace

bool ProjectDocument::read(const QString &path, QString *error)
{
    const QFileInfo info(path);
    CrvC_InputFile file;
    QString problem;
    // Every status other than Opened returns; `problem` carries the reason that open reported.
    switch (file.open(path, CrvC_InputFile::ProjectFile, &problem)) {
    case CrvC_InputFile::Status::Opened:
        break;
    case CrvC_InputFile::Status::Missing:
        return fail(error, QStringLiteral("%1: no such project file").arg(path));
    case CrvC_InputFile::Status::NotRegular:
    case CrvC_InputFile::Status::TooLarge:
        return fail(error, QStringLiteral("%1: not a project file (%2)").arg(path, problem));
    case CrvC_InputFile::Status::Unreadable:
        return fail(error, QStringLiteral("%1: cannot be read: %2").arg(path, problem));
    }
    // The guard also refuses encodings other than Unicode and its subsets:
    // the file is saved as UTF-8, and text from others (UTF-7 can decode to
    // unpaired surrogates) could be read but not saved again.
    if (CrvC_XmlGuard::guard(file, &problem) != CrvC_XmlGuard::Outcome::Accepted)
        return fail(error, QStringLiteral("%1: not a well-formed project file: %2").arg(path, problem));

    // Parsing fills this local document, so *this stays unchanged on every failure path.
    ProjectDocument document;
    // Names of design properties seen so far, for the duplicate check.
    QSet<QString> propertyNames;
    QXmlStreamReader xml(&file);
    // Project files use no namespaces; processing them would cost time with
    // the square of the depth for a file that declares prefixes at every level.
    xml.setNamespaceProcessing(false);
    // A flat walk over the tokens, keeping only the depth and the group we
    // are in: elements of no interest are passed over with all they contain,
    // however deeply they nest.
    int depth = 0;
    // Set only by a valid root; a file with no element at all would otherwise pass.
    bool sawRoot = false;
    Group group = Group::None;
    // Points into document.processProperties at the template whose filters are being read, null
    // outside one. The pointer from last() stays valid because it is reset at the template's end
    // element, before the next append can move the list.
    ProcessProperty *process = nullptr;
    // The walk stops at the first error, whether from the XML itself or raised by the checks
    // below.
    while (!xml.atEnd() && !xml.hasError()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        // depth still counts the element being closed: closing a depth-2 element leaves its group,
        // closing a depth-3 one leaves its template.
        if (token == QXmlStreamReader::EndElement) {
            if (depth == 2)
                group = Group::None;
            else if (depth == 3)
                process = nullptr;
            --depth;
            continue;
        }
        // Text, comments and processing instructions leave depth unchanged.
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        const QStringView element = xml.name();
        Attributes attributes(xml);
        if (depth == 1) {
            if (element != ProjectElement || !xml.namespaceUri().isEmpty()) {
                xml.raiseError(QStringLiteral("the root element is <%1>, not <project>")
                                   .arg(xml.qualifiedName().toString()));
                // Ends the walk at once; the error is reported after the loop.
                break;
            }
            sawRoot = true;
            // An empty name is filled from the file name once parsing succeeds.
            document.name = attributes.text(QStringLiteral("name")).trimmed();
        } else if (depth == 2) {
            // Only target's attributes are read; group stays None for it and for unknown elements,
            // so everything inside them is passed over.
            if (element == QLatin1String("target")) {
                document.target.family = attributes.text(QStringLiteral("family")).trimmed();
                document.target.device = attributes.text(QStringLiteral("device")).trimmed();
                document.target.package = attributes.text(QStringLiteral("package")).trimmed();
                document.target.speed = attributes.text(QStringLiteral("speed")).trimmed();
            } else if (element == QLatin1String("properties")) {
                group = Group::Properties;
            } else if (element == QLatin1String("sources")) {
                group = Group::Sources;
            } else if (element == QLatin1String("partitions")) {
                group = Group::Partitions;
            } else if (element == QLatin1String("processProperties")) {
                group = Group::ProcessProperties;
            }
        } else if (depth == 3) {
            // A property element in another group, or another element inside properties, is
            // ignored.
            if (group == Group::Properties && element == QLatin1String("property")) {
                DesignProperty property;
                property.name = attributes.required(QStringLiteral("name"));
                // hasValue keeps value="" apart from no value attribute; the value is kept
                // untrimmed.
                property.hasValue = attributes.has(QStringLiteral("value"));
                property.value = attributes.text(QStringLiteral("value"));
                property.enabled = attributes.flag(QStringLiteral("enabled"), true);
                // A duplicate is reported only when no error came before; e.g. two properties
                // named P give "property "P" is listed twice". The name is inserted and the
                // property appended either way.
                if (!xml.hasError() && propertyNames.contains(property.name))
                    xml.raiseError(QStringLiteral("property \"%1\" is listed twice").arg(property.name));
                propertyNames.insert(property.name);
                document.properties.append(property);
            } else if (group == Group::Sources && element == QLatin1String("file")) {
                SourceFile source;
                source.path = attributes.required(QStringLiteral("path"));
                // An explicit type wins even when empty; without the attribute, src/top.vhd gets
                // VHDL from its suffix.
                source.type = attributes.has(QStringLiteral("type"))
                                  ? attributes.text(QStringLiteral("type")).trimmed()
                                  : typeForFileName(source.path);
                source.association = attributes.text(QStringLiteral("association")).trimmed();
                document.sources.append(source);
            } else if (group == Group::Partitions && element == QLatin1String("partition")) {
                // An empty or missing partition name raises an error through required.
                document.partitions.append(attributes.required(QStringLiteral("name")));
            } else if (group == Group::ProcessProperties && element == QLatin1String("processProperty")) {
                ProcessProperty property;
                property.name = attributes.required(QStringLiteral("name"));
                property.id = attributes.text(QStringLiteral("id")).trimmed();
                // The id falls back to the name, and write leaves id out when they match, so a
                // file without ids reads back the same.
                if (property.id.isEmpty())
                    property.id = property.name;
                property.hasValue = attributes.has(QStringLiteral("value"));
                property.value = attributes.text(QStringLiteral("value"));
                property.excluded = attributes.flag(QStringLiteral("excluded"), false);
                property.hidden = attributes.flag(QStringLiteral("hidden"), false);
                property.fileProperty = attributes.flag(QStringLiteral("file"), false);
                document.processProperties.append(property);
                process = &document.processProperties.last();
            }
        } else if (depth == 4 && process && element == QLatin1String("filter")) {
            Condition condition;
            condition.key = attributes.required(QStringLiteral("key"));
            condition.value = attributes.text(QStringLiteral("value")).trimmed();
            process->conditions.append(condition);
        }
    }
    // Checked before the reader's error, so the input file's own reason for stopping is the one
    // reported.
    if (file.refused())
        return fail(error,
                    QStringLiteral("%1: not a well-formed project file: %2").arg(path, file.refusal()));
    // Raised on the reader so it comes out through the same line-and-column message.
    if (!xml.hasError() && !sawRoot)
        xml.raiseError(QStringLiteral("no <project> element"));
    if (xml.hasError()) {
        return fail(error, QStringLiteral("%1: not a well-formed project file: line %2, column %3: %4")
                               .arg(path)
                               .arg(xml.lineNumber())
                               .arg(xml.columnNumber())
                               .arg(xml.errorString()));
    }
    // completeBaseName drops only the last suffix: a nameless my.design.orb gets the name
    // my.design.
    if (document.name.isEmpty())
        document.name = info.completeBaseName();
    *this = std::move(document);
    return true;
}

bool ProjectDocument::write(const QString &path, QString *error) const
{
    // QSaveFile writes to a temporary file and replaces `path` only on commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(error, QStringLiteral("%1: cannot be written: %2").arg(path, file.errorString()));

    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(2);
    xml.writeStartDocument();
    xml.writeStartElement(ProjectElement);
    xml.writeAttribute(QStringLiteral("name"), name);
    // read ignores this attribute.
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));

    // An empty element stays open for attributes until the next element is written, so the four
    // attributes below belong to target.
    xml.writeEmptyElement(QStringLiteral("target"));
    xml.writeAttribute(QStringLiteral("family"), target.family);
    xml.writeAttribute(QStringLiteral("device"), target.device);
    xml.writeAttribute(QStringLiteral("package"), target.package);
    xml.writeAttribute(QStringLiteral("speed"), target.speed);

    xml.writeStartElement(QStringLiteral("properties"));
    for (const DesignProperty &property : properties) {
        xml.writeEmptyElement(QStringLiteral("property"));
        xml.writeAttribute(QStringLiteral("name"), property.name);
        // Attributes at their read defaults are left out: value only when hasValue, enabled only
        // when false.
        if (property.hasValue)
            xml.writeAttribute(QStringLiteral("value"), property.value);
        if (!property.enabled)
            xml.writeAttribute(QStringLiteral("enabled"), QStringLiteral("false"));
    }
    xml.writeEndElement();

    xml.writeStartElement(QStringLiteral("sources"));
    for (const SourceFile &source : sources) {
        xml.writeEmptyElement(QStringLiteral("file"));
        xml.writeAttribute(QStringLiteral("path"), source.path);
        // An empty type is left out, so on the next read the suffix decides the type.
        if (!source.type.isEmpty())
            xml.writeAttribute(QStringLiteral("type"), source.type);
        if (!source.association.isEmpty())
            xml.writeAttribute(QStringLiteral("association"), source.association);
    }
    xml.writeEndElement();

    xml.writeStartElement(QStringLiteral("partitions"));
    for (const QString &partition : partitions) {
        xml.writeEmptyElement(QStringLiteral("partition"));
        xml.writeAttribute(QStringLiteral("name"), partition);
    }
    xml.writeEndElement();

    xml.writeStartElement(QStringLiteral("processProperties"));
    for (const ProcessProperty &property : processProperties) {
        // A start element, not an empty one, because the filters nest inside it.
        xml.writeStartElement(QStringLiteral("processProperty"));
        if (property.id != property.name)
            xml.writeAttribute(QStringLiteral("id"), property.id);
        xml.writeAttribute(QStringLiteral("name"), property.name);
        if (property.hasValue)
            xml.writeAttribute(QStringLiteral("value"), property.value);
        if (property.excluded)
            xml.writeAttribute(QStringLiteral("excluded"), QStringLiteral("true"));
        if (property.hidden)
            xml.writeAttribute(QStringLiteral("hidden"), QStringLiteral("true"));
        if (property.fileProperty)
            xml.writeAttribute(QStringLiteral("file"), QStringLiteral("true"));
        for (const Condition &condition : property.conditions) {
            xml.writeEmptyElement(QStringLiteral("filter"));
            xml.writeAttribute(QStringLiteral("key"), condition.key);
            // The value is written even when empty, and read takes it back trimmed.
            xml.writeAttribute(QStringLiteral("value"), condition.value);
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();

    xml.writeEndElement();
    xml.writeEndDocument();
    // On a writer error commit is not called, so the existing file is left as it was.
    if (xml.hasError() || !file.commit())
        return fail(error, QStringLiteral("%1: cannot be written: %2").arg(path, file.errorString()));
    return true;
}

QList<ProjectDocument::DesignProperty> ProjectDocument::effectiveProperties() const
{
    QSet<QString> listed;
    for (const DesignProperty &property : properties)
        listed.insert(property.name);

    // Five derived names, two of them from the family; the pointers into target are used only
    // within this call.
    const std::pair<const char *, const QString *> derived[] = {
        {"PROP_DevFamily", &target.family}, {"PROP_DevFamilyPMName", &target.family},
        {"PROP_DevDevice", &target.device}, {"PROP_DevPackage", &target.package},
        {"PROP_DevSpeed", &target.speed},
    };
    QList<DesignProperty> result;
    // The 5 matches the entries of the table above.
    result.reserve(properties.size() + 5);
    for (const auto &[name, value] : derived) {
        const QString propertyName = QString::fromLatin1(name);
        // A derived name is skipped when its target field is empty or the name is listed; e.g.
        // family "F1" with PROP_DevFamily listed yields only PROP_DevFamilyPMName from the family.
        if (value->isEmpty() || listed.contains(propertyName))
            continue;
        DesignProperty property;
        property.name = propertyName;
        property.value = *value;
        property.hasValue = true;
        result.append(property);
    }
    // The listed properties follow in file order, whether enabled or not.
    result.append(properties);
    return result;
}

QString ProjectDocument::typeForFileName(const QString &path)
{
    // The suffix is what follows the last dot, compared in lower case: top.VHD gives VHDL, a.tar.v
    // gives Verilog, and a name without a dot gives an empty type.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("vhd") || suffix == QLatin1String("vhdl"))
        return QStringLiteral("VHDL");
    if (suffix == QLatin1String("v"))
        return QStringLiteral("Verilog");
    if (suffix == QLatin1String("sv"))
        return QStringLiteral("SystemVerilog");
    if (suffix == QLatin1String("ucf"))
        return QStringLiteral("UCF");
    return QString();
}

} // namespace OrbProject
