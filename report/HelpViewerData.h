#pragma once

#include <QtCore5Compat/QXmlDefaultHandler>

#include "Section.h"

#include <QList>
#include <QPair>
#include <QString>

class CrvC_SectionBuffer;

// The help viewer's record of the user's searches (with and without results)
// and opened help files, each with a count, as the help statistics section.
// Reads the help viewer's usage file when constructed with its path; as a
// section of the page it finds the file when prepared (the path depends on
// the host's version value) and reads it when written.
//
// The file is <base>/Vantor/Common/<version>/orbhelpviewerdata.xml, where
// <version> is the first four characters of the build value "version" and
// <base> is the first of these that is set and not empty:
//   - the environment variable APPDATA,
//   - the environment variable TEMP,
//   - the per-user data location, QStandardPaths::GenericDataLocation; on
//     Linux $XDG_DATA_HOME, by default ~/.local/share, so the file is
//     ~/.local/share/Vantor/Common/<version>/orbhelpviewerdata.xml.
//
// Content handler of a SAX parse: <SearchString found="true" count="3">word
// </SearchString> and <OpenHelpFile count="2">file</OpenHelpFile>.
class CrvC_HelpViewerData : public QXmlDefaultHandler, public CrvC_Section
{
public:
    // A search word or help file and how often it was used.
    using Entry = QPair<QString, qint32>;

    // Empty: reads nothing until written as a section.
    CrvC_HelpViewerData();
    // Reads the help viewer's usage file at `path` (empty: none).
    explicit CrvC_HelpViewerData(const QString &path);
    ~CrvC_HelpViewerData() override;

    void prepare(CrvC_SectionContext &context) override;
    void write(const CrvC_SectionContext &context, CrvC_SectionBuffer &out) override;

    bool startDocument() override;
    bool startElement(const QString &namespaceURI, const QString &localName, const QString &qName,
                      const QXmlAttributes &atts) override;
    bool endElement(const QString &namespaceURI, const QString &localName, const QString &qName) override;
    bool characters(const QString &ch) override;

    // Writes the section to `out` as UTF-8: nothing when nothing was read
    // (missing file, no entries, or a file refused as too large or too
    // deeply nested). A malformed file gives the entries read before the error.
    void writeSection(CrvC_SectionBuffer &out) const;
    // The same section as one text.
    QString sectionText() const;

    // Where the help viewer's usage file is looked for; empty when no base
    // location is known.
    static QString helpFilePath();

private:
    void read(const QString &path);

    QList<Entry> m_searchFoundList;
    QList<Entry> m_searchNotFoundList;
    QList<Entry> m_openedHelpFiles;
    QString m_elementText;
    QString m_foundValue;
    QString m_countValue;
    QString m_path; // found when prepared
};
