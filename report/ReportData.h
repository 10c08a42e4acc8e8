#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringBuilder>
#include <QStringList>

#include <cstring>
#include <functional>

// The items of one group of the usage XML, as the page lists them: each
// its level (a digit, '1' to '3') and its "name=value" text in UTF-8, each
// after the one before with a NUL byte between the two (an XML document
// holds no NUL), and how many there are. The page writes an item as
// <dtag-itemN>name=value</dtag-itemN>, N its level.
struct CrvC_UsageItems
{
    QByteArray texts;
    qint32 count = 0;

    bool isEmpty() const { return count == 0; }
    // Starts one more item at `level` ('1' to '3') and answers where its
    // text goes, encoded.
    QByteArray &addItem(char level)
    {
        Q_ASSERT(level >= '1' && level <= '3');
        if (count++ > 0)
            texts += '\0';
        texts += level;
        return texts;
    }
    // Adds one item "name=value" at `level`, growing the text once.
    void addItem(char level, QByteArrayView name, QByteArrayView value)
    {
        Q_ASSERT(level >= '1' && level <= '3');
        const qsizetype separator = count++ > 0 ? 1 : 0;
        const qsizetype at = texts.size();
        texts.resize(at + separator + 1 + name.size() + 1 + value.size());
        char *to = texts.data() + at;
        if (separator)
            *to++ = '\0';
        *to++ = level;
        if (!name.isEmpty())
            std::memcpy(to, name.data(), size_t(name.size()));
        to += name.size();
        *to++ = '=';
        if (!value.isEmpty())
            std::memcpy(to, value.data(), size_t(value.size()));
    }
    void append(const CrvC_UsageItems &items)
    {
        if (items.isEmpty())
            return;
        if (count > 0)
            texts += '\0';
        texts += items.texts;
        count += items.count;
    }
    // Calls `item(level, text)` for each item in order.
    template<typename Item>
    void forEach(Item item) const
    {
        if (count == 0)
            return;
        const char *text = texts.constData();
        const char *const end = text + texts.size();
        for (;;) {
            const char *nul = static_cast<const char *>(std::memchr(text, '\0', size_t(end - text)));
            const char *const stop = nul ? nul : end;
            item(*text, QByteArrayView(text + 1, stop - text - 1));
            if (!nul)
                break;
            text = nul + 1;
        }
    }
    // The items as the page shows them.
    QStringList toStringList() const
    {
        QStringList list;
        forEach([&list](char level, QByteArrayView text) {
            const QString tag = QLatin1String("dtag-item") + QLatin1Char(level);
            list << QLatin1Char('<') + tag + QLatin1Char('>') + QString::fromUtf8(text) + QLatin1String("</")
                        + tag + QLatin1Char('>');
        });
        return list;
    }
};

// What the usage XML gives: for each of its four sections, group name ->
// items, ordered by group name; and the items counted in two of them.
struct CrvC_UsageTables
{
    QMap<QString, CrvC_UsageItems> designStatistics;
    QMap<QString, CrvC_UsageItems> deviceUsage;
    QMap<QString, CrvC_UsageItems> reportConfigData;
    QMap<QString, CrvC_UsageItems> reportPinData;
    qint32 reportConfigDataCount = 0;
    qint32 reportPinDataCount = 0;
};

// The fields one report build fills and reads. Owned by the report builder;
// valid for one build only (a new report uses a new builder).
struct CrvC_ReportData : CrvC_UsageTables
{
    // Given by the caller and resolved by the builder.
    QString projectFile; // always ends in ".orb" after a build
    // False when the caller named no project file: projectFile is then ".orb"
    // for the page, but nothing named after it is opened.
    bool projectGiven = true;
    QString reportPath; // where the page is written
    QString targetFamily;

    // Map report: target of the design.
    QString targetDevice;
    QString targetPackage;
    QString targetSpeed;

    // Synthesis report: one entry per category line of the macro statistics
    // block, in file order (names may repeat).
    QList<QPair<QString, QStringList>> macroStatistics;

    // Usage XML: its path; its tables are the CrvC_UsageTables part.
    QString usageXmlPath;

    // Command log and fuse log entries, in input order.
    QStringList commandHistory;

    // Send iteration shown in the report; computed once per build. Empty
    // with projectIterationRead set when the repository could not be read.
    QString projectIteration;
    bool projectIterationRead = false;

    // The project file that readers of project-named files (repository, run
    // records) open: empty when the caller named none.
    QString projectFileToOpen() const { return projectGiven ? projectFile : QString(); }
};

// Where a section's lines go, one at a time and in page order: straight into
// the page as it is written, or into a list.
class CrvC_Lines
{
public:
    // `takeEncoded`, when given, takes the lines that come in UTF-8.
    explicit CrvC_Lines(std::function<void(const QString &line)> take,
                        std::function<void(const QByteArray &line)> takeEncoded = nullptr)
        : m_take(std::move(take)), m_takeEncoded(std::move(takeEncoded))
    {
    }
    explicit CrvC_Lines(QStringList &list) : m_take([&list](const QString &line) { list.append(line); }) {}

    CrvC_Lines &operator<<(const QString &line)
    {
        m_take(line);
        return *this;
    }
    // A line in UTF-8.
    CrvC_Lines &operator<<(const QByteArray &line)
    {
        if (m_takeEncoded)
            m_takeEncoded(line);
        else
            m_take(QString::fromUtf8(line));
        return *this;
    }

private:
    std::function<void(const QString &line)> m_take;
    std::function<void(const QByteArray &line)> m_takeEncoded;
};

// The dtag mark-up that the tables share: a group is its head line, the list
// line of its items (left out for empty lists) and its closing line.
namespace CrvC_Markup {

// <dtag-group><dtag-group-name name="NAME">NAME</dtag-group-name>
inline QString groupHead(const QString &name)
{
    return QLatin1String("<dtag-group><dtag-group-name name=\"") % name % QLatin1String("\">") % name
           % QLatin1String("</dtag-group-name>");
}

// <UL>, one <LI> per item, </UL>, on lines of their own.
inline QString itemList(const QStringList &items)
{
    return QLatin1String("<UL>\n<LI>") % items.join(QLatin1String("</LI>\n<LI>"))
           % QLatin1String("</LI>\n</UL>");
}

// The same for the items of a usage XML group, in UTF-8.
inline QByteArray itemList(const CrvC_UsageItems &items)
{
    // Per item "<LI><dtag-itemN>" and "</dtag-itemN></LI>\n" around its text,
    // written in place: the line is sized for all of them at once.
    static constexpr char head[] = "<UL>\n";
    static constexpr char tail[] = "</UL>";
    char open[] = "<LI><dtag-item?>";
    char close[] = "</dtag-item?></LI>\n";
    constexpr qsizetype around = sizeof(open) - 1 + sizeof(close) - 1;
    QByteArray line(sizeof(head) - 1 + items.texts.size() + items.count * around + sizeof(tail) - 1,
                    Qt::Uninitialized);
    char *to = line.data();
    const auto put = [&to](const char *text, qsizetype size) {
        if (size > 0)
            std::memcpy(to, text, size_t(size));
        to += size;
    };
    put(head, sizeof(head) - 1);
    items.forEach([&](char level, QByteArrayView text) {
        open[sizeof(open) - 3] = level;
        close[sizeof(close) - 9] = level;
        put(open, sizeof(open) - 1);
        put(text.data(), text.size());
        put(close, sizeof(close) - 1);
    });
    put(tail, sizeof(tail) - 1);
    Q_ASSERT(to <= line.data() + line.size());
    line.truncate(to - line.data());
    return line;
}

inline QString groupEnd()
{
    return QStringLiteral("</dtag-group>");
}

} // namespace CrvC_Markup
