/*
 * Adds Corvid's item to the host's preference sheet and creates its page when asked.
 * addPreferenceItem, a static method, attaches a new creator to the item, with the sheet as its
 * parent and the logins it passes on. OnCreatePrefPage then builds a
 * CrvC_DataCollectionPropPageImpl as a child of the given widget.
 */
#include "PropPageCreator.h"

#include "DataCollectionPropPageImpl.h"
#include "host/gui/ApplicationBase.h"
#include "host/gui/DataCollector.h"
#include "host/gui/PropItem.h"
#include "host/gui/PropSheet.h"

const char *const CrvC_PropPageCreator::ItemName = "gc-rv-deviceuagecollection-pref-item";
const char *const CrvC_PropPageCreator::HelpTopic = "gc-corvid-preferences";

CrvC_PropPageCreator::CrvC_PropPageCreator(QObject *parent, std::shared_ptr<CrvC_ProxyLogins> logins)
    : QObject(parent), m_logins(std::move(logins))
{
}

CrvC_PropPageCreator::~CrvC_PropPageCreator() = default;

void CrvC_PropPageCreator::addPreferenceItem(Gui::Clip::DataCollector &collector,
                                             std::shared_ptr<CrvC_ProxyLogins> logins)
{
    Gui::Clip::PropSheet *sheet = collector.getPropSheet();
    // Does nothing for requests other than a preference sheet, and nothing when the collector has
    // no sheet.
    if (collector.getDesiredDataType() != Gui::Clip::DataCollector::PreferenceSheet || !sheet)
        return;
    auto *item =
        new PropItem(tr("Corvid"), tr("Corvid"),
                     tr("Control the collection of device and software usage information"), ItemName);
    // The sheet owns the creator, as it owns the item.
    item->setPropPageCreator(new CrvC_PropPageCreator(sheet, std::move(logins)),
                             SLOT(OnCreatePrefPage(QWidget *, PropItem *)));
    item->setHelpFileNameAndTopic(Gui::Clip::ApplicationBase::getHelpFileName(),
                                  QString::fromLatin1(HelpTopic));
    sheet->addItem(item, false, 1);
}

void CrvC_PropPageCreator::OnCreatePrefPage(QWidget *parent, PropItem *item)
{
    // Does nothing without an item, when the item already has a page, or when it has no sheet, so
    // at most one page is made per item.
    if (!item || item->page() || !item->getPropSheet())
        return;
    // The page is made only for the item whose name matches the translated "Corvid"; its parent
    // widget owns it.
    if (item->name() == CrvC_DataCollectionPropPageImpl::tr("Corvid"))
        new CrvC_DataCollectionPropPageImpl(parent, "DataCollectionPage", m_logins);
}
