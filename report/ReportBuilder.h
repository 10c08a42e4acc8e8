#pragma once

#include "BuildEnvironment.h"
#include "ReportData.h"
#include "Section.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// Builds the usage report page, device_usage_statistics.html, for the host's
// current project: reads the design tools' reports in the project folder and
// host data through its sections (CrvC_Section), in their fixed page order,
// and writes the page as UTF-8. Needs no window: the design-name question
// goes through the environment, which the view supplies.
//
// A build has two halves. prepare() runs on the host's GUI thread: it asks
// the design-name question and lets every section ask the host's project
// manager, the repository or the settings what it needs. write() may then
// run on any thread: the sections read the design tools' files on a pool of
// threads, each into a buffer of its own, and the page is written from those
// buffers in page order; it asks the host nothing. The page goes to the file
// section by section, so a large project never has the whole page in memory:
// the builder keeps only its beginning, for the review.
class CrvC_ReportBuilder
{
public:
    using Environment = CrvC_BuildEnvironment;

    static const char *const ReportFileName; // "device_usage_statistics.html"

    // How much of the page pageText() keeps, in UTF-16 code units: the
    // beginning that the review dialog's Contents tab shows.
    static const qsizetype PageTextLimit;

    // `environment` with the defaults for its unset clock and identifier
    // hooks: the local clock, CrvC_Identifier::newIdentifier and
    // CrvC_Settings::randomId (which stores what it makes unless `preview`).
    // The one place these defaults are chosen.
    static Environment withDefaults(Environment environment);

    // reportPath := projectFilePath(ReportFileName), made absolute now: a
    // later change of the working directory does not move the page.
    CrvC_ReportBuilder();
    explicit CrvC_ReportBuilder(Environment environment);
    ~CrvC_ReportBuilder();
    CrvC_ReportBuilder(const CrvC_ReportBuilder &) = delete;
    CrvC_ReportBuilder &operator=(const CrvC_ReportBuilder &) = delete;

    // The first half of a build, on the GUI thread: the project file, the
    // design-name prompt (when `designName` is empty), the folder of the
    // build's own copy, and the sections' questions to the host, the
    // repository and the settings. The design tools' files are looked for
    // in the project's folder, or in `folder` when the host names none (the
    // usage file's folder, as the collection cycle hands it on; empty: the
    // current folder of this moment). False when there is nothing to build
    // (prompt cancelled, no folder for the copy, out of memory); write()
    // must then not be called.
    bool prepare(const QString &projectFile, QString designName, const QString &folder = QString());
    // The second half, on any thread, once after prepare(): reads the files,
    // writes the page to reportPath, and the same bytes to the build's own
    // copy when the environment gives a pageFolder. The previous file is
    // replaced only by a complete new one; a symbolic link at reportPath is
    // never written through. Running out of memory ends the build with the
    // page unwritten. Touches nothing but this builder and its files.
    void write();

    // prepare() and write() on this thread, for tools and tests: the target
    // family is `targetFamily`. True when the page was written.
    bool build(const QString &projectFile, const QString &designName, const QString &targetFamily,
               const QString &folder = QString());

    // What the Contents tab shows: the page, or its first PageTextLimit
    // code units when pageCut().
    QString pageText() const { return m_page; }
    bool pageCut() const { return m_pageCut; }
    // True when the last build wrote the file (and its own copy).
    bool written() const { return m_written; }
    QString reportPath() const { return m_data.reportPath; }
    // The design of the last build, as given or entered at the prompt.
    QString designName() const { return m_designName; }
    // The file that holds exactly the bytes of the last build, for the send
    // step: the build's own copy when it keeps one, otherwise reportPath.
    // Absolute; empty when the build wrote nothing.
    QString pagePath() const { return m_pagePath; }
    // Removes the build's own copy (a page that will not be sent); the page
    // at reportPath stays.
    void discardOwnCopy();

    // projectDirectory() + "/" + name, or name when there is no project directory.
    static QString projectFilePath(const QString &name);
    // The current project's directory as the host reports it; empty when there
    // is no project manager, current project or directory.
    static QString projectDirectory();

    // The send iteration of this report (cached after the first call).
    QString projectIteration();

    // The fields of the last build: the target, identifiers and paths. What
    // only fills the page's tables stays with the sections that write them.
    CrvC_ReportData &data() { return m_data; }
    const CrvC_ReportData &data() const { return m_data; }
    const Environment &environment() const { return m_env; }

    // Replaces where the page goes (command-line use).
    void setReportPath(const QString &path) { m_data.reportPath = path; }

private:
    class PageWriter;
    void writeSections(PageWriter &page);

    Environment m_env;
    CrvC_ReportData m_data;
    // The page's sections, in page order.
    std::vector<std::unique_ptr<CrvC_Section>> m_sections;
    QString m_page;
    QString m_pagePath;
    QString m_ownFolder;
    // Prepared on the GUI thread for write().
    QString m_designName;
    QString m_folder;
    QStringList m_paths;
    QString m_heading;
    bool m_pageCut = false;
    bool m_written = false;
};
