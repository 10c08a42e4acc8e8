/*
 * Decides, when the host opens a file, whether a usage report is collected, and hands the work to
 * a dialog callback. openUsageFile takes a design name, makes the file's folder current unless an
 * open context is given, stops when that fails or the name does not end in .xml, reads the current
 * project and target family, and checks the collection switch. startCollection then picks the
 * send-at-once or the countdown starter, by a setting, and calls it if one is installed.
 */
#include "CollectionCycle.h"
#include "project/CorvidSettings.h"
#include "transmit/ReportSession.h"

#include "host/AutoRelease.h"
#include "host/FileEditorManager.h"
#include "host/InstanceTable.h"
#include "host/ProjectManager.h"
#include "host/StatusLine.h"
#include "host/String.h"
#include "report/CorvidLogging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

using Gui::Clip::String;

CrvC_CollectionCycle::CrvC_CollectionCycle(Dialogs dialogs) : m_dialogs(std::move(dialogs))
{
}

QString CrvC_CollectionCycle::designName(const QString &fileName, CitI::IInterface *context)
{
    // With a context, the name is the second non-empty field of the design text split at '|':
    // "a||top|x" gives a, top, x and so top. Fewer fields or no provider give an empty name.
    if (context) {
        auto *open = static_cast<GuiI::IOpenContext *>(context->GetInterface(GuiI::IOpenContext::iid()));
        auto *provider = open ? static_cast<GuiI::IDesignNameProvider *>(
                             open->GetInterface(GuiI::IDesignNameProvider::iid()))
                              : nullptr;
        if (!provider)
            return QString();
        const QStringList parts =
            String::convert(provider->getDesignText()).split(QLatin1Char('|'), Qt::SkipEmptyParts);
        return parts.size() >= 2 ? parts.at(1) : QString();
    }
    // Without a context, the base name (up to the first dot) loses its last '_' part:
    // dir/top_usage.xml gives top, and a_b_c.xml gives a_b.
    QString name = QFileInfo(fileName).baseName();
    const qsizetype cut = name.lastIndexOf(QLatin1Char('_'));
    if (cut >= 0)
        name.truncate(cut);
    return name;
}

QString CrvC_CollectionCycle::inputFolder(const QString &fileName, CitI::IInterface *context)
{
    // With a context the current directory is taken, which enterFolder then leaves unchanged.
    return context ? QDir::currentPath() : QFileInfo(fileName).absolutePath();
}

bool CrvC_CollectionCycle::enterFolder(const QString &fileName, CitI::IInterface *context)
{
    // A folder that is gone or a link loop leaves the old current directory,
    // whose files must not be taken for this design's.
    return context || QDir::setCurrent(QFileInfo(fileName).absolutePath());
}

void CrvC_CollectionCycle::currentProject(QString &projectFile, QString &targetFamily)
{
    // Both outputs are cleared first, so each stays empty when there is no project manager, no
    // current project or no project-file interface.
    projectFile.clear();
    targetFamily.clear();
    auto *service = CitP::InstanceTable::GetInstance(GuiI::IProjectManager::serviceId());
    auto *manager =
        service ? static_cast<GuiI::IProjectManager *>(service->GetInterface(GuiI::IProjectManager::iid()))
                : nullptr;
    if (manager) {
        Prjrep::AutoRelease<CitI::IInterface> project(manager->getCurrentProject());
        if (project) {
            targetFamily = String::convert(manager->getTargetFamily(project.get()));
            if (auto *file =
                    static_cast<Dpm::IProjectFile *>(project->GetInterface(Dpm::IProjectFile::iid())))
                projectFile = String::convert(file->getProjectFile());
        }
    }
}

void CrvC_CollectionCycle::openUsageFile(const QString &fileName, CitI::IInterface *context) const
{
    const QString design = designName(fileName, context);
    // Always true with a context; otherwise false when the folder cannot be made current.
    const bool entered = enterFolder(fileName, context);
    CRVC_LOG(corvidSend, "Corvid: open %s (design \"%s\")\n", qUtf8Printable(fileName),
             qUtf8Printable(design));
    if (!entered) {
        CRVC_LOG(corvidSend, "Corvid: cannot enter the folder of %s; nothing collected\n",
                 qUtf8Printable(fileName));
        Port::StatusLine::show(QCoreApplication::translate("CrvC_CollectionCycle",
                                                           "The folder of %1 cannot be entered; no usage "
                                                           "report was made.")
                                   .arg(fileName),
                               Port::StatusLine::Outcome::NotDone);
        return;
    }
    // The test is case-sensitive, and other files stop here after the folder has already been
    // entered.
    if (!fileName.endsWith(QLatin1String(".xml")))
        return;

    QString projectFile;
    QString targetFamily;
    // Read before the switch check, but used only once collection goes ahead.
    currentProject(projectFile, targetFamily);

    // The switch holds with and without a current project: a user or an
    // administrator who switched collection off gets nothing built or sent.
    if (!CrvC_Settings::isCollectionEnabled()) {
        CRVC_LOG(corvidSend, "Corvid: collection is switched off\n");
        Port::StatusLine::show(CrvC_ReportSession::notSentText(CrvC_ReportSession::Reason::SwitchedOff),
                               Port::StatusLine::Outcome::NotDone);
        return;
    }
    // Failed uploads are not sent again here: only the user retries them
    // (the send history).
    startCollection(projectFile, design, targetFamily, inputFolder(fileName, context));
}

void CrvC_CollectionCycle::startCollection(const QString &projectFile, const QString &designName,
                                           const QString &targetFamily, const QString &folder) const
{
    // The setting alone decides which of the two starters runs.
    const bool atOnce = CrvC_Settings::dontShowSendProgressDlg();
    CRVC_LOG(corvidSend, "Corvid: collect design \"%s\", project \"%s\", family \"%s\" (%s)\n",
             qUtf8Printable(designName), qUtf8Printable(projectFile), qUtf8Printable(targetFamily),
             atOnce ? "send at once" : "countdown");
    const Starter &start = atOnce ? m_dialogs.sendAtOnce : m_dialogs.countDown;
    // An unset starter only leaves a log line; nothing is collected then.
    if (start)
        start(projectFile, designName, targetFamily, folder);
    else
        CRVC_LOG(corvidSend, "Corvid: no dialogs installed\n");
}
