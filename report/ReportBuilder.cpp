#include "ReportBuilder.h"
#include "CommandLog.h"
#include "CoresStatistics.h"
#include "HelpViewerData.h"
#include "PageStore.h"
#include "ProjectStatistics.h"
#include "RunStatistics.h"
#include "SectionBuffer.h"
#include "UsageXml.h"
#include "VersionSection.h"

#include "common/Identifier.h"

#include "host/AutoRelease.h"
#include "host/InstanceTable.h"
#include "host/ProjectManager.h"
#include "host/String.h"

#include "project/CorvidSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QSaveFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#if defined(Q_OS_LINUX)
#include <fcntl.h>
#endif

// Under AddressSanitizer the heap is the sanitizer's: glibc's malloc_trim
// would walk arenas that were never set up.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVID_ASAN_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define CORVID_ASAN_HEAP 1
#endif
#if defined(__GLIBC__) && !defined(CORVID_ASAN_HEAP)
#define CORVID_TRIM_HEAP 1
#include <malloc.h>
#endif

#include <memory>
#include <mutex>
#include <new>
#include <vector>

const char *const CrvC_ReportBuilder::ReportFileName = "device_usage_statistics.html";

// A little more than the review dialog shows of a large page (250,000
// characters, cut there at a line end), so that it still sees the cut.
const qsizetype CrvC_ReportBuilder::PageTextLimit = 256 * 1024;

namespace {

// The heading's texts are translated in the review dialog's context.
const char *const HeadingContext = "CrvC_DataCollectionDialog";
const char *const HeadingTexts[] = {
    QT_TRANSLATE_NOOP("CrvC_DataCollectionDialog",
                      "This HTML page displays the device usage statistics that will be sent to "
                      "Vantor. "),
    QT_TRANSLATE_NOOP("CrvC_DataCollectionDialog",
                      "The file also contains predefined XML tags used to simplify processing."),
    QT_TRANSLATE_NOOP("CrvC_DataCollectionDialog",
                      "<BR>&nbsp;<BR>Please verify the contents are okay to send to "
                      "Vantor!<BR>&nbsp;<BR><HR>&nbsp;<BR>"),
};

// Hands memory that is free again back to the system: a large build leaves
// much of it in the heaps of its threads, to no use until the next build.
void releaseFreedMemory()
{
#if defined(CORVID_TRIM_HEAP)
    malloc_trim(0);
#endif
}

// The sections of the page, in page order.
std::vector<std::unique_ptr<CrvC_Section>> pageSections()
{
    std::vector<std::unique_ptr<CrvC_Section>> sections;
    sections.push_back(std::make_unique<CrvC_VersionSection>());
    sections.push_back(std::make_unique<CrvC_UsageXml>());
    sections.push_back(std::make_unique<CrvC_CommandLog>());
    sections.push_back(std::make_unique<CrvC_RunStatistics>(CrvC_RunStatistics::Page::RunStatistics));
    sections.push_back(std::make_unique<CrvC_HelpViewerData>());
    sections.push_back(std::make_unique<CrvC_ProjectStatistics>());
    sections.push_back(std::make_unique<CrvC_CoresStatistics>());
    sections.push_back(std::make_unique<CrvC_RunStatistics>(CrvC_RunStatistics::Page::PlaceAndRoute));
    sections.push_back(std::make_unique<CrvC_RunStatistics>(CrvC_RunStatistics::Page::Simulator));
    return sections;
}

} // namespace

class CrvC_ReportBuilder::PageWriter
{
public:
    PageWriter(const QStringList &paths, QString &text, bool &cut) : m_text(text), m_cut(cut)
    {
        m_text.clear();
        m_cut = false;
        m_open = !paths.isEmpty();
        for (const QString &path : paths) {
            if (m_files.empty()) {
                m_page = new QSaveFile(path);
                m_files.emplace_back(m_page);
                // QSaveFile would replace the link's target; the page goes
                // only where the path itself says.
                m_open = m_open && !QFileInfo(path).isSymLink() && m_page->open(QIODevice::WriteOnly);
            } else {
                m_files.push_back(std::make_unique<QFile>(path));
                m_open = m_open && m_files.back()->open(QIODevice::WriteOnly | QIODevice::NewOnly);
            }
        }
    }

    void operator()(const QString &line)
    {
        if (m_lines++ > 0)
            add(QStringLiteral("\n"));
        add(line);
    }

    // The sections' text, in page order. A section's line begins when its
    // first bytes come: the section due (expect()) may hand its full slices
    // over from its own thread (take()) while this one waits for it to end;
    // the rest follows with section().
    void expect(std::size_t section)
    {
        const std::lock_guard<std::mutex> lock(m_dueMutex);
        m_due = section;
        m_dueBegun = false;
    }

    bool take(std::size_t section, QByteArrayView slice)
    {
        const std::lock_guard<std::mutex> lock(m_dueMutex);
        if (section != m_due)
            return false;
        beginSection();
        write(slice);
        keepEncoded(slice);
        return true;
    }

    // Ends the section due with what its buffer still holds. An empty section
    // leaves a line unless `omittedWhenEmpty`.
    void section(CrvC_SectionBuffer &text, bool omittedWhenEmpty)
    {
        const std::lock_guard<std::mutex> lock(m_dueMutex);
        m_due = NoSection;
        if (!m_dueBegun && text.isEmpty() && omittedWhenEmpty)
            return;
        beginSection();
        if (!text.drain([this](const QByteArray &slice) {
                write(slice);
                keepEncoded(slice);
            }))
            m_open = false; // a section lost on the way: the page is not written
    }

    // True when every file is complete in place of its previous version.
    bool commit()
    {
        for (const auto &file : m_files) {
            if (file.get() == m_page) {
                m_open = m_open && m_page->commit();
            } else {
                m_open = m_open && file->flush();
                file->close();
            }
        }
        return m_open;
    }

private:
    static constexpr std::size_t NoSection = std::size_t(-1);

    void beginSection()
    {
        if (m_dueBegun)
            return;
        m_dueBegun = true;
        if (m_lines++ > 0)
            add(QStringLiteral("\n"));
    }

    void add(const QString &text)
    {
        // A long line is encoded a slice at a time rather than copied whole.
        const qsizetype slice = 1 << 16;
        QStringView rest(text);
        while (m_open && !rest.isEmpty()) {
            qsizetype n = qMin(slice, rest.size());
            if (n < rest.size() && rest.at(n - 1).isHighSurrogate())
                ++n;
            write(rest.left(n).toUtf8());
            rest = rest.mid(n);
        }
        keep(text);
    }

    void write(QByteArrayView bytes)
    {
        for (const auto &file : m_files) {
            if (m_open && file->write(bytes.data(), bytes.size()) != bytes.size())
                m_open = false; // QSaveFile keeps the old file; commit fails
        }
        m_unsynced += bytes.size();
        if (m_open && m_unsynced >= SyncStep)
            startWriteBack();
    }

    // Asks the disk to write what the page has so far, without waiting.
    void startWriteBack()
    {
        m_unsynced = 0;
#if defined(Q_OS_LINUX)
        if (m_page->flush())
            ::sync_file_range(m_page->handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    }

    // Only as much is decoded as the kept beginning can take: three bytes
    // hold at least one UTF-16 unit, so a character split at the cut lies
    // past the room left.
    void keepEncoded(QByteArrayView text)
    {
        if (!m_cut)
            keep(QString::fromUtf8(text.data(), qMin(text.size(), 3 * (PageTextLimit - m_text.size() + 1))));
    }

    void keep(const QString &text)
    {
        if (m_cut)
            return;
        const qsizetype room = PageTextLimit - m_text.size();
        if (text.size() <= room) {
            m_text += text;
            return;
        }
        qsizetype kept = room;
        // Never keep half of a surrogate pair.
        if (kept > 0 && text.at(kept - 1).isHighSurrogate())
            --kept;
        m_text += QStringView(text).left(kept);
        m_cut = true;
    }

    static constexpr qint64 SyncStep = 8 << 20;

    std::vector<std::unique_ptr<QFileDevice>> m_files;
    QSaveFile *m_page = nullptr; // the first of m_files
    qint64 m_unsynced = 0;
    bool m_open = false;
    qsizetype m_lines = 0;
    std::mutex m_dueMutex;
    std::size_t m_due = NoSection;
    bool m_dueBegun = false; // the section due has its line begun
    QString &m_text;
    bool &m_cut;
};

CrvC_ReportBuilder::Environment CrvC_ReportBuilder::withDefaults(Environment environment)
{
    if (!environment.now)
        environment.now = [] { return QDateTime::currentDateTime(); };
    if (!environment.newIdentifier)
        environment.newIdentifier = &CrvC_Identifier::newIdentifier;
    if (!environment.randomId) {
        const bool keep = !environment.preview;
        environment.randomId = [keep] { return CrvC_Settings::randomId(keep); };
    }
    return environment;
}

CrvC_ReportBuilder::CrvC_ReportBuilder() : CrvC_ReportBuilder(Environment())
{
}

CrvC_ReportBuilder::CrvC_ReportBuilder(Environment environment)
    : m_env(withDefaults(std::move(environment))), m_sections(pageSections())
{
    m_data.reportPath = QFileInfo(projectFilePath(QString::fromLatin1(ReportFileName))).absoluteFilePath();
}

CrvC_ReportBuilder::~CrvC_ReportBuilder() = default;

QString CrvC_ReportBuilder::projectDirectory()
{
    auto *service = CitP::InstanceTable::GetInstance(GuiI::IProjectManager::serviceId());
    auto *manager =
        service ? static_cast<GuiI::IProjectManager *>(service->GetInterface(GuiI::IProjectManager::iid()))
                : nullptr;
    if (!manager)
        return QString();
    Prjrep::AutoRelease<CitI::IInterface> project(manager->getCurrentProject());
    if (!project)
        return QString();
    auto *file = static_cast<Dpm::IProjectFile *>(project->GetInterface(Dpm::IProjectFile::iid()));
    auto *project2 =
        file ? static_cast<Dpm::IProject2 *>(file->GetInterface(Dpm::IProject2::iid())) : nullptr;
    if (!project2)
        return QString();
    Port::StringBase directory;
    project2->getProjectDirectory(directory);
    return Gui::Clip::String::convert(directory);
}

QString CrvC_ReportBuilder::projectFilePath(const QString &name)
{
    const QString directory = projectDirectory();
    return directory.isEmpty() ? name : directory + QLatin1Char('/') + name;
}

QString CrvC_ReportBuilder::projectIteration()
{
    return CrvC_VersionSection::projectIteration(m_data, CrvC_VersionSection::repository(m_env));
}

bool CrvC_ReportBuilder::build(const QString &projectFile, const QString &designName,
                               const QString &targetFamily, const QString &folder)
{
    m_data.targetFamily = targetFamily;
    if (!prepare(projectFile, designName, folder))
        return false;
    write();
    return m_written;
}

bool CrvC_ReportBuilder::prepare(const QString &projectFile, QString designName, const QString &folder)
{
    m_data.projectFile = projectFile.endsWith(QLatin1String(".orb"), Qt::CaseInsensitive)
                             ? projectFile
                             : projectFile + QLatin1String(".orb");
    m_data.projectGiven = !projectFile.isEmpty();

    // A copy kept by an earlier build may have gone to the send step: it is
    // left to CrvC_PageStore.
    m_written = false;
    m_pagePath.clear();
    m_ownFolder.clear();
    m_page.clear();
    m_pageCut = false;
    m_paths.clear();
    if (designName.isEmpty() && m_env.askDesignName) {
        QString entered;
        // Cancelled: the user wants no report of this design.
        if (!m_env.askDesignName(entered))
            return false;
        designName = entered.trimmed();
    }
    m_designName = designName;

    m_paths << m_data.reportPath;
    if (m_env.pageFolder) {
        m_ownFolder = m_env.pageFolder();
        if (m_ownFolder.isEmpty())
            return false; // no copy of its own, nothing the send step could stand by
        m_paths << m_ownFolder + QLatin1Char('/') + QLatin1String(ReportFileName);
    }

    try {
        // Fixed here, so that the build thread reads the inputs there
        // whatever the current folder is when it runs.
        QString directory = projectDirectory();
        if (directory.isEmpty())
            directory = folder.isEmpty() ? QDir::currentPath() : folder;
        m_folder = QFileInfo(directory).absoluteFilePath();
        m_heading = QLatin1String("<H3>Device Usage Page (") + QLatin1String(ReportFileName)
                    + QLatin1String(")</H3>");
        for (const char *text : HeadingTexts)
            m_heading += QCoreApplication::translate(HeadingContext, text);
        CrvC_SectionContext context{m_data, m_env, m_folder, m_designName};
        for (const auto &section : m_sections)
            section->prepare(context);
    } catch (const std::bad_alloc &) {
        // As when the page runs out of memory: nothing written, no copy.
        m_pageCut = true;
        discardOwnCopy();
        return false;
    }
    return true;
}

void CrvC_ReportBuilder::write()
{
    try {
        PageWriter page(m_paths, m_page, m_pageCut);
        writeSections(page);
        m_written = page.commit();
    } catch (const std::bad_alloc &) {
        // The unfinished page is dropped; the previous file stays.
        m_written = false;
        m_pageCut = true;
    }
    if (m_written)
        m_pagePath = m_paths.last();
    else
        discardOwnCopy();
    // What the sections prepared and did not need to keep goes with them.
    m_sections = pageSections();
    releaseFreedMemory();
}

void CrvC_ReportBuilder::discardOwnCopy()
{
    if (m_ownFolder.isEmpty())
        return;
    CrvC_PageStore::remove(m_ownFolder);
    if (m_pagePath.startsWith(m_ownFolder + QLatin1Char('/')))
        m_pagePath.clear();
    m_ownFolder.clear();
}

void CrvC_ReportBuilder::writeSections(PageWriter &page)
{
    const CrvC_SectionContext context{m_data, m_env, m_folder, m_designName};
    const std::size_t count = m_sections.size();
    // Declared before the pool, whose end waits for every section: no
    // section outlives its buffer.
    std::vector<CrvC_SectionBuffer> buffers(count);
    std::vector<QFuture<bool>> written(count);
    QThreadPool pool;
    // Two threads at most: each allocates from a heap of its own that keeps
    // what it freed, so every further thread adds to the build's peak memory.
    pool.setMaxThreadCount(qBound(1, QThreadPool::globalInstance()->maxThreadCount(), 2));
    const auto start = [&](std::size_t i) {
        written[i] = QtConcurrent::run(&pool, [&context, &section = *m_sections[i], &out = buffers[i]] {
            try {
                section.write(context, out);
            } catch (const std::bad_alloc &) {
                return false;
            }
            // What a section needed only on the way may serve the others.
            releaseFreedMemory();
            return true;
        });
    };
    for (std::size_t i = 0; i < count; ++i)
        buffers[i].setOutlet([&page, i](QByteArrayView slice) { return page.take(i, slice); });
    for (const CrvC_Section::Start first : {CrvC_Section::Start::First, CrvC_Section::Start::InPageOrder}) {
        for (std::size_t i = 0; i < count; ++i) {
            if (m_sections[i]->start() == first)
                start(i);
        }
    }

    page(QStringLiteral("<HTML><HEAD><TITLE>Device Usage Statistics Report</TITLE></HEAD>"));
    page(
        QStringLiteral("<BODY TEXT='#000000' BGCOLOR='#FFFFFF' LINK='#0000EE' "
                       "VLINK='#551A8B' ALINK='#FF0000'>"));
    page(m_heading);
    for (std::size_t i = 0; i < count; ++i) {
        page.expect(i);
        // A section not begun yet is written here, on this thread.
        written[i].waitForFinished();
        if (!written[i].result())
            throw std::bad_alloc();
        page.section(buffers[i], m_sections[i]->omittedWhenEmpty());
    }
    page(QStringLiteral("</BODY></HTML>"));
}
