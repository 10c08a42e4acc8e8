/*
 * Gathers the current project's settings as name/value pairs for the report: chosen design
 * properties, the partition count, source files counted by type and the visible process
 * properties, each value wrapped in a dtag element. Host objects are held in AutoRelease for the
 * length of their scope. A host getter counts as successful only when it returns 1; a failure
 * skips that entry or section, and the rest still run. collectProjectProperties is the entry
 * point, and its order of sections is the order of the pairs.
 */
#include "ProjectDataManager.h"

#include "host/AutoRelease.h"
#include "host/DesignData.h"
#include "host/Factory.h"
#include "host/InstanceTable.h"
#include "host/ProjectManager.h"
#include "report/CorvidLogging.h"

#include <map>

namespace {

using Prjrep::AutoRelease;

// Module, source name and revision go with every issueError message to the host's message manager;
// the two error positions below belong to collectSourceTypes' two errors.
const char Module[] = "CorvidC";
const char SourceFile[] = "../s/ProjectDataManager";
const char Revision[] = "1.4";
const int FileManagerErrorLine = 187;
const int FileListErrorLine = 194;

// Read in this order, which is the order of their pairs; a property whose template, instance or
// value cannot be had is left out.
const char *const DesignProperties[] = {
    "PROP_Synthesis_Tool",
    "PROP_Simulator",
    "PROP_Top_Level_Module_Type",
    "PROP_PreferredLanguage",
    "PROP_Enable_Message_Filtering",
    "PROP_Enable_Incremental_Messaging",
    "PROP_UseTraceHint",
};

// The synthesis tool is also a filter key; buildFilter adds whether it is enabled under the
// enabled key.
const char SynthesisTool[] = "PROP_Synthesis_Tool";
const char SynthesisToolEnabledKey[] = "SYNTH_TOOL_IS_ENABLED";
const char WorkingDirectory[] = "PROP_WorkingDirectory";

// Project property whose value selects the process properties -> filter key.
const std::pair<const char *, const char *> FilterKeys[] = {
    {"PROP_DevFamilyPMName", "PM"},         {"PROP_DevDevice", "DEVICE"},
    {"PROP_DevPackage", "PACKAGE"},         {"PROP_DevSpeed", "SPEED"},
    {"PROP_Top_Level_Module_Type", "TLMT"}, {"PROP_Synthesis_Tool", "SYNTHESIS_TOOL"},
    {"PROP_Simulator", "SIMULATOR_TOOL"},   {"PROP_PreferredLanguage", "PREFERRED_LANGUAGE"},
};

template<typename T>
T *as(CitI::IInterface *object)
{
    // Null in gives null out, so a failed host call can be passed straight on and checked once.
    return object ? static_cast<T *>(object->GetInterface(T::iid())) : nullptr;
}

// Wraps text in an element: tagged("x", "v") gives "<x>v</x>", with the text inserted as it is.
Port::StringBase tagged(const char *tag, const Port::StringBase &text)
{
    Port::StringBase result("<");
    result += tag;
    result += '>';
    result += text;
    result += "</";
    result += tag;
    result += '>';
    return result;
}

void issueError(int line, const char *text)
{
    // The text is passed as the argument of "%s", so a '%' in it is not read as a format.
    Port_MsgManData::createObject(Module, SourceFile, line, Revision)->issueError("%s", text);
}

// The data store of the project's design data (one reference), or null.
AutoRelease<CitI::IInterface> dataStoreOf(CitI::IInterface *designData)
{
    // Null when the design data is missing or does not offer the design-data interface.
    auto *data = as<Dpm::IDesignData>(designData);
    return AutoRelease<CitI::IInterface>(data ? data->getDataStore() : nullptr);
}

// A filter holding the values of the project properties that select the
// process properties, or null.
AutoRelease<CitI::IInterface> buildFilter(CitI::IInterface *dataStore)
{
    AutoRelease<CitI::IInterface> object(CitP::Factory::CreateInstanceRef(Dpm::IFilter::objectId()));
    auto *filter = as<Dpm::IFilter>(object.get());
    auto *store = as<Dpm::IDataStore>(dataStore);
    AutoRelease<Dpm::IPropertyInstanceIterator> instances;
    // Any failure here gives a null filter, and collectProcessProperties then adds nothing.
    if (!filter || !store || store->getPropertyInstances(instances.out()) != 1 || !instances)
        return AutoRelease<CitI::IInterface>();
    for (instances->first(); !instances->isDone(); instances->next()) {
        AutoRelease<Dpm::IPropertyInstance> instance(instances->current());
        Port::StringBase name;
        if (!instance || instance->getName(name) != 1)
            continue;
        // A name picks at most one key, since the names in FilterKeys differ: PROP_DevDevice with
        // value v sets DEVICE to v, and a value that cannot be read leaves its key unset.
        for (const auto &[property, key] : FilterKeys) {
            if (name.str() != property)
                continue;
            Port::StringBase value;
            if (instance->getCurrentValue(value) == 1)
                filter->setValue(key, value);
        }
        // Set even when the tool's value could not be read.
        if (name.str() == SynthesisTool)
            filter->setValue(SynthesisToolEnabledKey, instance->isEnabled() ? "TRUE" : "FALSE");
    }
    return object;
}

} // namespace

// Appends to pairs without clearing them; no project manager, current project or design data
// leaves pairs unchanged, and past that point each section runs regardless of the others.
void ProjectDataManager::collectProjectProperties(PairList &pairs)
{
    auto *manager =
        as<GuiI::IProjectManager>(CitP::InstanceTable::GetInstance(GuiI::IProjectManager::serviceId()));
    if (!manager)
        return;
    AutoRelease<CitI::IInterface> current(manager->getCurrentProject());
    auto *project = as<Dpm::IProject>(current.get());
    if (!project)
        return;
    AutoRelease<CitI::IInterface> designData(project->getDesignData());
    if (!designData)
        return;

    for (const char *property : DesignProperties) {
        Port::StringBase value;
        if (getDesignPropertyValue(designData.get(), property, value))
            pairs.emplace_back(tagged("dtag-design-property-name", property),
                               tagged("dtag-design-property-value", value));
    }
    // Always added once design data exists, with "0" when the partition service or its list fails;
    // this is the only pair whose name is plain text.
    pairs.emplace_back("Partitions count", tagged("dtag-partitions-count", partitionsCount()));
    collectSourceTypes(project, pairs);
    collectProcessProperties(project, pairs);
}

// Walks from data store to the template by name, its instance and its current value, logging the
// first step that fails; a failed value read returns false without a log line.
bool ProjectDataManager::getDesignPropertyValue(CitI::IInterface *designData, const Port::StringBase &name,
                                                Port::StringBase &value)
{
    const AutoRelease<CitI::IInterface> dataStore = dataStoreOf(designData);
    if (!dataStore) {
        CRVC_LOG(corvidReport, "Failed to get DataStore\n");
        return false;
    }
    auto *templates = as<Dpm::IPropertyTemplateStore>(dataStore.get());
    AutoRelease<Dpm::IPropertyTemplate> propertyTemplate;
    if (!templates || templates->getPropertyTemplate(name, propertyTemplate.out()) != 1
        || !propertyTemplate) {
        CRVC_LOG(corvidReport, "Failed to get template for Property %s\n", name.c_str());
        return false;
    }
    AutoRelease<Dpm::IPropertyInstance> instance;
    if (propertyTemplate->getPropertyInstance(instance.out()) != 1 || !instance) {
        CRVC_LOG(corvidReport, "Failed to get Property Instance for %s\n", name.c_str());
        return false;
    }
    return instance->getCurrentValue(value) == 1;
}

Port::StringBase ProjectDataManager::partitionsCount()
{
    int count = 0;
    AutoRelease<CitI::IInterface> object(
        CitP::Factory::CreateInstanceRef(Dpm::IPartitionService::objectId()));
    if (auto *service = as<Dpm::IPartitionService>(object.get())) {
        std::vector<Port::StringBase> partitions;
        // The count stays 0 unless the list call returns 1.
        if (service->getPartitionList(Port::StringBase(), partitions) == 1)
            count = int(partitions.size());
    }
    Port::StringBase text;
    text.Format("%d", count);
    return text;
}

void ProjectDataManager::collectSourceTypes(Dpm::IProject *project, PairList &pairs)
{
    // A null project reports the same error as a missing file manager.
    AutoRelease<CitI::IInterface> object(project ? project->getFileManager() : nullptr);
    auto *fileManager = as<Dpm::IFileManager>(object.get());
    if (!fileManager) {
        issueError(FileManagerErrorLine, "Internal error. Error getting the file manager from theproject\n");
        return;
    }
    AutoRelease<Dpm::IHdlFileIterator> files;
    if (fileManager->getFiles(files.out()) != 1 || !files) {
        issueError(FileListErrorLine, "Internal error. Error getting the files from the file manager\n");
        return;
    }

    // One pair per type, in the map's order: three files of type "a" and one of type "b" give (a,
    // 3) then (b, 1).
    std::map<Port::StringBase, int> counts; // byte-wise order of the type names
    for (files->first(); !files->isDone(); files->next()) {
        AutoRelease<Dpm::IFile> file(files->current());
        if (!file)
            continue;
        // Files with an association are not counted; the temporary only tests the object and lets
        // it go.
        if (AutoRelease<CitI::IInterface>(file->getAssociation()))
            continue;
        AutoRelease<Dpm::IFileType> type;
        Port::StringBase typeName;
        if (file->getFileType(type.out()) != 1 || !type || type->getName(typeName) != 1)
            continue;
        ++counts[typeName];
    }
    for (const auto &[typeName, count] : counts) {
        Port::StringBase number;
        number.Format("%d", count);
        pairs.emplace_back(tagged("dtag-design-source-type-name", typeName),
                           tagged("dtag-design-source-type-count", number));
    }
}

void ProjectDataManager::collectProcessProperties(Dpm::IProject *project, PairList &pairs)
{
    // Design data, data store, filter, then the UI templates the filter selects; a failure at any
    // stage before the loop adds nothing.
    AutoRelease<CitI::IInterface> designData(project ? project->getDesignData() : nullptr);
    const AutoRelease<CitI::IInterface> dataStore = dataStoreOf(designData.get());
    if (!dataStore) {
        CRVC_LOG(corvidReport, "Failed to get DataStore\n");
        return;
    }
    const AutoRelease<CitI::IInterface> filter = buildFilter(dataStore.get());
    if (!filter)
        return;
    auto *uiStore = as<Dpm::IPropertyUITemplateStore>(dataStore.get());
    AutoRelease<Dpm::IPropertyUITemplateIterator> templates;
    // filter holds an IFilter here, since buildFilter returns null otherwise.
    if (!uiStore || uiStore->getPropertyUITemplates(as<Dpm::IFilter>(filter.get()), templates.out()) != 1
        || !templates)
        return;

    for (templates->first(); !templates->isDone(); templates->next()) {
        AutoRelease<Dpm::IPropertyUITemplate> entry(templates->current());
        // Excluded templates and hidden instances are skipped silently; every other failure logs
        // the template's id and goes on with the next.
        if (!entry || entry->isExcluded())
            continue;
        const Port::StringBase id = entry->getId();
        AutoRelease<CitI::IInterface> defDataObject(entry->getDefData());
        auto *defData = as<Dpm::IDefDataId>(defDataObject.get());
        if (!defData) {
            CRVC_LOG(corvidReport, "NULL iDefData: %s\n", id.c_str());
            continue;
        }
        AutoRelease<Dpm::IPropertyTemplate> propertyTemplate(defData->getPropertyTemplate());
        if (!propertyTemplate) {
            CRVC_LOG(corvidReport, "NULL iPropTemplate: %s\n", id.c_str());
            continue;
        }
        AutoRelease<Dpm::IPropertyInstance> instance;
        if (propertyTemplate->getPropertyInstance(instance.out()) != 1 || !instance) {
            CRVC_LOG(corvidReport, "NULL iPropInstance: %s\n", id.c_str());
            continue;
        }
        if (instance->isHidden())
            continue;
        Port::StringBase name;
        if (instance->getName(name) != 1) {
            CRVC_LOG(corvidReport, "NULL sPropName: %s\n", id.c_str());
            continue;
        }
        Port::StringBase value;
        if (instance->getCurrentValue(value) != 1) {
            CRVC_LOG(corvidReport, "NULL sCurrentValue: %s\n", id.c_str());
            continue;
        }
        // A file property reports only the word "changed", not its current value.
        if (as<Dpm::IFilePropertyInstance>(instance.get()))
            value = "changed";
        // Dropped after its value is read, so a failed read of it still logs.
        if (name.str() == WorkingDirectory)
            continue;
        pairs.emplace_back(tagged("dtag-process-property-name", name),
                           tagged("dtag-process-property-value", value));
    }
}
