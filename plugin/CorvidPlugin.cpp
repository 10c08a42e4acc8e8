/*
 * The object the host loads: it registers itself as a file editor with the file supervisor and the
 * instance table, hooks the application's dataRequested signal to add the preference item, and
 * hands each open request to the collection cycle of the context it owns. The remaining
 * editor-manager calls answer that it holds no documents, creates no files and has no help topic.
 */
#include "CorvidPlugin.h"
#include "CorvidContext.h"
#include "ui/PropPageCreator.h"

#include "host/FileSupervisor.h"
#include "host/InstanceTable.h"
#include "host/String.h"

#include <QCoreApplication>

using Gui::Clip::String;

// The context is built in the initializer, before any registration makes the plug-in reachable;
// members are destroyed after the destructor's body, so the context outlives the unregistering.
CrvC_CorvidPlugin::CrvC_CorvidPlugin() : m_context(std::make_unique<CrvC_CorvidContext>())
{
    setObjectName(QStringLiteral("CrvC_CorvidPlugin"));
    Gui::Clip::FileSupervisor::getInstance()->registerEditor(Gui::Clip::FileSupervisor::fileEditorCategory(),
                                                             static_cast<GuiI::IFileEditorManager *>(this));
    // A string-based connection: both signatures must match the application's signal exactly, or
    // connect fails at run time and no preference item is ever added.
    connect(QCoreApplication::instance(), SIGNAL(dataRequested(Gui::Clip::DataCollector &)), this,
            SLOT(onDataRequested(Gui::Clip::DataCollector &)));
    CitP::InstanceTable::RegisterInstance(GuiI::IFileEditorManager::iid(),
                                          static_cast<GuiI::IFileEditorManager *>(this));
}

CrvC_CorvidPlugin::~CrvC_CorvidPlugin()
{
    CitP::InstanceTable::UnRegisterInstance(static_cast<GuiI::IFileEditorManager *>(this));
    Gui::Clip::FileSupervisor::getInstance()->unregisterEditor(static_cast<GuiI::IFileEditorManager *>(this));
}

CitI::IInterface *CrvC_CorvidPlugin::GetInterface(const Port::XUID &iid)
{
    if (iid == GuiI::IFileEditorManager::iid())
        return static_cast<GuiI::IFileEditorManager *>(this);
    return Gui::Clip::CPlugin::GetInterface(iid);
}

Port::StringBase CrvC_CorvidPlugin::getDisplayName()
{
    return Port::StringBase("Corvid Plugin");
}

int CrvC_CorvidPlugin::getOpenDocumentCount()
{
    return 0;
}

Port::StringBase CrvC_CorvidPlugin::getNewFileFilter()
{
    return Port::StringBase();
}

int CrvC_CorvidPlugin::openFile(const Port::StringBase &fileName, int, CitI::IInterface *context)
{
    // Options are ignored, and 0 is returned whatever the cycle does with the file.
    m_context->cycle().openUsageFile(String::convert(fileName), context);
    return 0;
}

int CrvC_CorvidPlugin::getInterfaceVersion()
{
    return 1;
}

bool CrvC_CorvidPlugin::canCreateFiles()
{
    return false;
}

int CrvC_CorvidPlugin::getMaxFilesPerOpen()
{
    return 1;
}

int CrvC_CorvidPlugin::createFile(const Port::StringBase &)
{
    return 0;
}

int CrvC_CorvidPlugin::saveAll()
{
    return 0;
}

int CrvC_CorvidPlugin::closeAll()
{
    return 0;
}

int CrvC_CorvidPlugin::getModifiedDocumentCount()
{
    return 0;
}

Port::StringBase CrvC_CorvidPlugin::getHelpTopic()
{
    return Port::StringBase();
}

int CrvC_CorvidPlugin::getFileSuitability(const Port::StringBase &fileName)
{
    // The test is case-sensitive: "top_usage.xml" is preferred, while "top_usage.XML" and
    // "top.xml" are not suitable.
    return String::convert(fileName).endsWith(QLatin1String("_usage.xml")) ? PreferredEditor : NotSuitable;
}

void CrvC_CorvidPlugin::onDataRequested(Gui::Clip::DataCollector &collector)
{
    // The preference item gets the same shared logins that the cycle's sends use.
    CrvC_PropPageCreator::addPreferenceItem(collector, m_context->proxyLogins());
}
