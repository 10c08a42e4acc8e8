/*
 * Sorts the flat, page-ordered values read from a usage page into a CrvB_ReportRecord. fromValues
 * empties the record and hands each value, together with the one after it, to a Sorter. The Sorter
 * looks up the tag's Kind in a table built once and appends the value to the matching list. It
 * carries state from one value to the next: whether a pair's first half was just taken, which
 * property names were seen, which group element maps to which group or help list, which path each
 * enclosing element got, and which fields the current run row holds. One out-of-order value fails
 * the whole call and leaves the record empty.
 */
#include "ReportRecord.h"

#include <QHash>
#include <QSet>

namespace {

using Value = CrvB_PageReader::Value;

// What each element of the page is to the store. Elements of the pairs come
// one after the other: the first's value is always followed at once by the
// second's.
enum class Kind {
    Other,
    PairFirst,
    PairSecond,
    Property,
    GroupName,
    Item,
    CommandLine,
    CoreType,
    RunTool,
    RunField
};

// A Kind plus a number whose meaning depends on it: the row of pairNames for pair halves, the
// level 1 to 3 for items, the position in runFieldNames for run fields. It is 0 for the rest,
// which is also what roleOf gives for an unknown tag.
struct Role
{
    Kind kind = Kind::Other;
    int index = 0; // the pair, the item level or the run field
};

// Each row holds one pair's first and second tag. The row number is cast to the Pair value below,
// so both must keep the same order (row 4, dtag-search-item, is HelpEntry).
const char *const pairNames[][2] = {
    {"dtag-core-param-name", "dtag-core-param-value"},
    {"dtag-design-property-name", "dtag-design-property-value"},
    {"dtag-process-property-name", "dtag-process-property-value"},
    {"dtag-design-source-type-name", "dtag-design-source-type-count"},
    {"dtag-search-item", "dtag-count-property"},
};
enum Pair { CoreParameter, DesignProperty, ProcessProperty, SourceType, HelpEntry };

// The run statistics fields after "dtag-run-tool", in the order of CrvB_ReportRecord::Run.
const char *const runFieldNames[] = {
    "dtag-run-count",         "dtag-run-completed",       "dtag-run-failed",   "dtag-run-cancelled",
    "dtag-run-total-seconds", "dtag-run-average-seconds", "dtag-run-last-date"};

// The table is built on the first call only, as a function-local static, and then only read; the
// loop bounds 5 and 7 are the row counts of the two arrays above. A tag not in the table yields a
// default Role, that is Kind::Other. Example: "dtag-item2" maps to {Item, 2}, and
// "dtag-run-failed" to {RunField, 2}.
Role roleOf(const QString &tag)
{
    static const QHash<QString, Role> roles = [] {
        QHash<QString, Role> map;
        for (int i = 0; i < 5; ++i) {
            map.insert(QLatin1String(pairNames[i][0]), {Kind::PairFirst, i});
            map.insert(QLatin1String(pairNames[i][1]), {Kind::PairSecond, i});
        }
        for (int i = 0; i < 7; ++i)
            map.insert(QLatin1String(runFieldNames[i]), {Kind::RunField, i});
        for (int level = 1; level <= 3; ++level)
            map.insert(QStringLiteral("dtag-item%1").arg(level), {Kind::Item, level});
        map.insert(QStringLiteral("dtag-property"), {Kind::Property, 0});
        map.insert(QStringLiteral("dtag-group-name"), {Kind::GroupName, 0});
        map.insert(QStringLiteral("dtag-cmdline"), {Kind::CommandLine, 0});
        map.insert(QStringLiteral("dtag-core-type-name"), {Kind::CoreType, 0});
        map.insert(QStringLiteral("dtag-run-tool"), {Kind::RunTool, 0});
        return map;
    }();
    return roles.value(tag);
}

// Searches the path from the innermost element outwards and returns the name of the nearest
// enclosing section written as "dtag-section:name", or an empty text when there is none. Example:
// the path ["dtag-section:OrbHelpViewerData", "dtag-group:x"] gives "OrbHelpViewerData".
QString section(const Value &value)
{
    static const QString prefix = QStringLiteral("dtag-section:");
    for (auto it = value.path.crbegin(); it != value.path.crend(); ++it)
        if (it->startsWith(prefix))
            return it->mid(prefix.size());
    return QString();
}

// The options kept of one command line: real tools take a few dozen.
const qsizetype MaxOptionsPerLine = 256;

// The distinct words of a command line that start with "-" or "--" and a
// letter, in order; at most MaxOptionsPerLine of them. Linear in the line.
QStringList optionsOf(const QString &line)
{
    QStringList options;
    QSet<QStringView> seen;
    // Words are split on spaces only, so other whitespace stays inside a word. seen holds views
    // into `line`, which outlives the loop.
    for (const QStringView word : QStringView(line).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const qsizetype dashes = word.startsWith(QLatin1String("--")) ? 2
                                 : word.startsWith(QLatin1Char('-'))  ? 1
                                                                      : 0;
        // Skips words without a dash, a bare "-" or "--", and words whose first character after
        // the dashes is not an ASCII letter, since isLetter alone takes any Unicode letter.
        // Example: from "vlog -sv --work lib -sv -1 ---x" only "-sv" and "--work" are kept. The
        // second "-sv" is a repeat, and "-1" and "---x" have no letter after their dashes.
        if (!dashes || word.size() <= dashes || !word.at(dashes).isLetter()
            || word.at(dashes).unicode() >= 128)
            continue;
        if (seen.contains(word))
            continue;
        seen.insert(word);
        options.append(word.toString());
        // Reaching the cap ends the loop, so the rest of a long line is not scanned.
        if (options.size() == MaxOptionsPerLine)
            break;
    }
    return options;
}

class Sorter
{
public:
    Sorter(CrvB_ReportRecord &record) : r(record) {}

    // Sorts one value. `next` is the value after it (null for the last) and is used only to check
    // a pair's second half. The text is trimmed before it is stored. Returning false with a reason
    // turns down the whole page.
    bool add(const Value &v, const Value *next, QString *reason)
    {
        const Role role = roleOf(v.tag);
        const QString text = v.value.trimmed();
        switch (role.kind) {
        case Kind::PairFirst:
            // The whole pair is stored here, with the second half's value taken from `next`, so
            // its order is checked before anything is written. m_pairTaken then lets the very next
            // value, that second half, pass without being stored twice.
            if (!next || next->tag != QLatin1String(pairNames[role.index][1]))
                return fail(reason, QStringLiteral("<%1> is not followed by <%2>")
                                        .arg(v.tag, QLatin1String(pairNames[role.index][1])));
            pairOf(Pair(role.index), v, text, next->value.trimmed());
            m_pairTaken = true;
            return true;
        case Kind::PairSecond:
            // A second half is accepted only right after its first; anywhere else it fails.
            // Accepting it clears the flag again.
            if (!m_pairTaken)
                return fail(reason, QStringLiteral("<%1> does not follow <%2>")
                                        .arg(v.tag, QLatin1String(pairNames[role.index][0])));
            m_pairTaken = false;
            return true;
        case Kind::Property:
            // A dtag-property without a name attribute falls through to others. Names must be
            // unique across all named properties, whether or not they have a column.
            if (!v.hasName)
                break;
            if (m_properties.contains(v.name))
                return fail(reason, QStringLiteral("the property \"%1\" is given twice").arg(v.name));
            m_properties.insert(v.name);
            if (CrvB_ReportRecord::propertyColumns().contains(v.name))
                r.properties.insert(CrvB_ReportRecord::propertyColumns().value(v.name), text);
            else
                other(v, text);
            return true;
        case Kind::GroupName:
            return groupName(v, text, reason);
        case Kind::Item:
            // An item is placed only under a group element whose dtag-group-name was already seen
            // with the same parent. Items that come before that name, or that sit in help groups,
            // go to others.
            if (!m_groupOfElement.contains(v.parent))
                break;
            item(m_groupOfElement.value(v.parent), role.index, text);
            return true;
        case Kind::CommandLine:
            // The tool is the first non-empty space-separated word; an empty line gives an empty
            // tool and no options.
            r.commandLines.append(
                {text.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty), text, optionsOf(text)});
            return true;
        case Kind::CoreType:
            // Each core type starts a new instance, and the core parameters that follow attach to
            // the last one (see pairOf).
            r.cores.append(text);
            return true;
        case Kind::RunTool:
            // A tool starts a new run row and clears the field bits, so each of the seven fields
            // may come once per row.
            r.runs.append(CrvB_ReportRecord::Run());
            r.runs.last().tool = text;
            m_runFields = 0;
            return true;
        case Kind::RunField:
            return runField(role.index, text, reason, v);
        case Kind::Other:
            break;
        }
        other(v, text);
        return true;
    }

private:
    static bool fail(QString *reason, const QString &why)
    {
        if (reason)
            *reason = why;
        return false;
    }

    // Example: three values inside element 5 give one entry in paths and three others pointing to
    // it. Values with no enclosing element (parent -1) share one entry too.
    void other(const Value &v, const QString &text)
    {
        // The values of one element have one path: joined once, by element.
        auto known = m_pathOfElement.constFind(v.parent);
        if (known == m_pathOfElement.cend()) {
            known = m_pathOfElement.insert(v.parent, int(r.paths.size()));
            r.paths.append(v.path.join(QLatin1Char('/')));
        }
        r.others.append({v.tag, v.hasName ? QVariant(v.name) : QVariant(), known.value(), text});
    }

    void pairOf(Pair pair, const Value &v, const QString &first, const QString &second)
    {
        switch (pair) {
        case CoreParameter:
            // A parameter before any core type gets an empty placeholder core, so its core index
            // is 0 and points at an existing entry.
            if (r.cores.isEmpty())
                r.cores.append(QString());
            r.coreParameters.append({int(r.cores.size()) - 1, first, second});
            break;
        case DesignProperty:
            r.projectProperties.append({QStringLiteral("design"), first, second});
            break;
        case ProcessProperty:
            r.projectProperties.append({QStringLiteral("process"), first, second});
            break;
        case SourceType:
            r.sourceTypes.append({first, CrvB_ReportRecord::integer(second)});
            break;
        case HelpEntry:
            // The help list is the name recorded for the enclosing group element, or empty if that
            // group was not named earlier. A count that is not a whole number from 0 to MaxCount
            // becomes null.
            r.helpEntries.append({m_helpList.value(v.parent), first, CrvB_ReportRecord::integer(second)});
            break;
        }
    }

    void item(int group, int level, const QString &text)
    {
        // Split at the first "=": "a=b=c" gives name "a" and value "b=c". Without "=" the whole
        // text is the name and the value is empty.
        const int split = int(text.indexOf(QLatin1Char('=')));
        r.items.append(
            {group, level, split < 0 ? text : text.left(split), split < 0 ? QString() : text.mid(split + 1)});
    }

    // A group's name: the help lists keep the key in the name attribute, the
    // usage tables show the name itself.
    bool groupName(const Value &v, const QString &text, QString *reason)
    {
        // A group inside the OrbHelpViewerData section becomes a help list keyed by its element
        // and is not added to groups. Any other group gets the next index in groups, which its
        // items then use. A second name for the same element fails in both cases.
        const QString sectionName = section(v);
        if (sectionName == QLatin1String("OrbHelpViewerData")) {
            if (m_helpList.contains(v.parent))
                return fail(reason, QStringLiteral("a help group is named twice"));
            m_helpList.insert(v.parent, v.hasName ? v.name : text);
            return true;
        }
        if (m_groupOfElement.contains(v.parent))
            return fail(reason, QStringLiteral("a group is named twice"));
        m_groupOfElement.insert(v.parent, int(r.groups.size()));
        r.groups.append({sectionName, text});
        return true;
    }

    bool runField(int field, const QString &text, QString *reason, const Value &v)
    {
        // Fails before any dtag-run-tool, or when the current row already has this field. Fields 0
        // to 3 are counts, 4 and 5 are seconds, and 6 is the last run's text. The numbers array
        // follows runFieldNames, so "dtag-run-total-seconds" (4) with "12.5" stores 12.5 in
        // totalSeconds.
        if (r.runs.isEmpty() || (m_runFields & (1u << field)))
            return fail(reason, QStringLiteral("<%1> out of place").arg(v.tag));
        m_runFields |= 1u << field;
        CrvB_ReportRecord::Run &row = r.runs.last();
        QVariant *const numbers[] = {&row.runs,      &row.completed,    &row.failed,
                                     &row.cancelled, &row.totalSeconds, &row.averageSeconds};
        if (field < 4)
            *numbers[field] = CrvB_ReportRecord::integer(text);
        else if (field < 6)
            *numbers[field] = CrvB_ReportRecord::number(text);
        else
            row.lastRun = text;
        return true;
    }

    CrvB_ReportRecord &r;
    bool m_pairTaken = false;         // the value before was the first of a pair
    QSet<QString> m_properties;       // property names seen
    QHash<int, int> m_groupOfElement; // dtag-group element -> index into groups
    QHash<int, QString> m_helpList;   // help dtag-group element -> its list name
    QHash<int, int> m_pathOfElement;  // enclosing element -> index into paths
    uint m_runFields = 0;             // fields of the current run row, one bit each
};

} // namespace

// Built once. The keys must match the page's property names exactly, including the space in "Date
// Generated".
const QMap<QString, QString> &CrvB_ReportRecord::propertyColumns()
{
    static const QMap<QString, QString> columns = {
        {QStringLiteral("RandomID"), QStringLiteral("random_id")},
        {QStringLiteral("ProjectID"), QStringLiteral("project_id")},
        {QStringLiteral("ProjectIteration"), QStringLiteral("project_iteration")},
        {QStringLiteral("ProductVersion"), QStringLiteral("product_version")},
        {QStringLiteral("ProductConfiguration"), QStringLiteral("product_configuration")},
        {QStringLiteral("OSPlatform"), QStringLiteral("os_platform")},
        {QStringLiteral("TargetFamily"), QStringLiteral("target_family")},
        {QStringLiteral("TargetDevice"), QStringLiteral("target_device")},
        {QStringLiteral("TargetPackage"), QStringLiteral("target_package")},
        {QStringLiteral("TargetSpeed"), QStringLiteral("target_speed")},
        {QStringLiteral("RegistrationID"), QStringLiteral("registration_id")},
        {QStringLiteral("Date Generated"), QStringLiteral("date_generated")},
    };
    return columns;
}

bool CrvB_ReportRecord::fromValues(const QVector<CrvB_PageReader::Value> &values, CrvB_ReportRecord &record,
                                   QString *reason)
{
    // The record is emptied first and again on failure, so a turned-down page never leaves a
    // partial record. An empty list succeeds with an empty record.
    record = CrvB_ReportRecord();
    Sorter sorter(record);
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (!sorter.add(values.at(i), i + 1 < values.size() ? &values.at(i + 1) : nullptr, reason)) {
            record = CrvB_ReportRecord();
            return false;
        }
    }
    return true;
}

// Surrounding whitespace is ignored, and anything but a whole number in range gives null.
// Examples: "12.0" is null because toLongLong takes only whole numbers, and "-1" and "1000000001"
// fall outside the range.
QVariant CrvB_ReportRecord::integer(const QString &text)
{
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok);
    return ok && n >= 0 && n <= MaxCount ? QVariant(n) : QVariant();
}

QVariant CrvB_ReportRecord::number(const QString &text)
{
    bool ok = false;
    const double n = text.trimmed().toDouble(&ok);
    return ok && qIsFinite(n) && n >= 0 && n <= MaxSeconds ? QVariant(n) : QVariant();
}
