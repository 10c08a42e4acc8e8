/*
 * Reads and writes the plug-in's per-user values in the "Corvid" settings group, and weighs them
 * against an install-wide settings file to decide whether usage is collected. value and setValue
 * open a fresh settings object on each call, so nothing is cached here between calls.
 * collectionDecision reads the install file anew each time, and both public collection queries run
 * it.
 */
#include "CorvidSettings.h"

#include "common/Identifier.h"
#include "common/InputFile.h"
#include "host/Settings.h"
#include "host/VantorPath.h"

#include <QDateTime>
#include <QFile>
#include <QTextStream>
#include <QUuid>

const char *const CrvC_Settings::Group = "Corvid";
const char *const CrvC_Settings::CollectDeviceUsage = "CollectDeviceUsage";
const char *const CrvC_Settings::CorvidTimeStamp = "CorvidTimeStamp";
const char *const CrvC_Settings::DontShowSendProgressDlg = "DontShowSendProgressDlg";
const char *const CrvC_Settings::UseSSL = "UseSSL";
const char *const CrvC_Settings::DontShowSendToDlg = "DontShowSendToDlg";
const char *const CrvC_Settings::SelectedEmailTool = "SelectedEmailTool";
const char *const CrvC_Settings::RandomID = "RandomID";

QVariant CrvC_Settings::value(const char *key, const QVariant &defaultValue)
{
    const Gui::Clip::Settings settings(QString::fromLatin1(Group), true, true, true);
    return settings.getValue(QString::fromLatin1(key), defaultValue);
}

void CrvC_Settings::setValue(const char *key, const QVariant &value)
{
    Gui::Clip::Settings settings(QString::fromLatin1(Group), true, true, true);
    settings.setValue(QString::fromLatin1(key), value);
}

void CrvC_Settings::readInstallSettings(QString &timestamp, bool &collect, bool *collectFound)
{
    QString path;
    const Port::VantorPath roots = Port::VantorPath::GetInstance();
    // The first data directory holding reports/corvidsettings wins; when none holds it, both
    // outputs stay as passed in.
    for (const std::string &data : roots.dataDirectories()) {
        const std::string candidate = data + "/reports/corvidsettings";
        if (Port::File::exist(candidate)) {
            path = QString::fromStdString(candidate);
            break;
        }
    }
    if (path.isEmpty())
        return;
    CrvC_InputFile file;
    if (file.open(path, CrvC_InputFile::InstallSettings) != CrvC_InputFile::Status::Opened)
        return;
    // Work on copies: the caller's values change only when the file did not refuse the read, and
    // keys the file lacks keep their passed-in values.
    QString fileStamp = timestamp;
    bool fileCollect = collect;
    bool fileSetsCollect = false;
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    QString line;
    while (in.readLineInto(&line)) {
        // The line is split at every "=": "timestamp=a=b" gives the stamp "a", a line without "="
        // is skipped, and a key given on two lines takes the later one.
        const QStringList parts = line.split(QLatin1Char('='));
        if (parts.size() < 2)
            continue;
        // Keys are the file's documented names, in its case; blanks around
        // them do not count, and the stamp is trimmed too. The switch itself
        // stays on only for the exact value "true", so a doubtful value
        // turns it off.
        const QString key = parts.at(0).trimmed();
        if (key == QLatin1String("collectusagestatistics")) {
            fileCollect = parts.at(1) == QLatin1String("true");
            fileSetsCollect = true;
        } else if (key == QLatin1String("timestamp")) {
            fileStamp = parts.at(1).trimmed();
        }
    }
    if (!file.refused()) {
        timestamp = fileStamp;
        collect = fileCollect;
        // collectFound is only ever set, never cleared, so the caller must start it false.
        if (collectFound && fileSetsCollect)
            *collectFound = true;
    }
}

namespace {

// The effective collection switch; `byInstallation` tells whether the
// install-wide file's switch decided it.
bool collectionDecision(bool &byInstallation)
{
    // Starts on: an install file without the switch leaves collection on whenever the installation
    // wins.
    bool installCollect = true;
    bool installSetsCollect = false;
    QString installStamp;
    CrvC_Settings::readInstallSettings(installStamp, installCollect, &installSetsCollect);

    const QString userStamp = CrvC_Settings::corvidTimeStamp();
    // A user who never chose (no stamp) is overruled by the installation; a user stamp with no
    // install stamp keeps the user's choice.
    bool installWins = userStamp.isEmpty();
    if (!installWins && !installStamp.isEmpty()) {
        // With both stamps valid, the installation wins unless its stamp is earlier than the
        // user's, so equal stamps go to the installation.
        const QDateTime install = QDateTime::fromString(installStamp, Qt::ISODate);
        const QDateTime user = QDateTime::fromString(userStamp, Qt::ISODate);
        // A privacy switch fails closed: an installation that says "off"
        // with a stamp that does not parse is not outvoted by any user choice.
        installWins = !install.isValid() ? installSetsCollect && !installCollect : !(install < user);
    }
    // Only an install file that set the switch counts as deciding; a win by the default reports
    // false.
    byInstallation = installWins && installSetsCollect;
    return installWins ? installCollect : CrvC_Settings::collectDeviceUsage();
}

} // namespace

bool CrvC_Settings::isCollectionEnabled()
{
    bool byInstallation = false;
    return collectionDecision(byInstallation);
}

// Runs the whole decision again, reading the install file included.
bool CrvC_Settings::collectionSetByInstallation()
{
    bool byInstallation = false;
    collectionDecision(byInstallation);
    return byInstallation;
}

bool CrvC_Settings::collectDeviceUsage()
{
    // Unset means on, as with UseSSL below; the countdown switch defaults to shown.
    return value(CollectDeviceUsage, true).toBool();
}

QString CrvC_Settings::corvidTimeStamp()
{
    return value(CorvidTimeStamp, QString()).toString();
}

bool CrvC_Settings::dontShowSendProgressDlg()
{
    return value(DontShowSendProgressDlg, false).toBool();
}

bool CrvC_Settings::useSsl()
{
    return value(UseSSL, true).toBool();
}

bool CrvC_Settings::dontShowSendToDlg(bool defaultValue)
{
    return value(DontShowSendToDlg, defaultValue).toBool();
}

QString CrvC_Settings::selectedEmailTool()
{
    return value(SelectedEmailTool, QString()).toString();
}

QString CrvC_Settings::newIdentifier()
{
    return CrvC_Identifier::newIdentifier();
}

QString CrvC_Settings::randomId(bool keep)
{
    // With keep false, a missing id is made but not stored, so each such call makes a new one
    // until one is kept.
    QString id = value(RandomID, QString()).toString();
    if (id.isEmpty()) {
        id = newIdentifier();
        if (keep)
            setValue(RandomID, id);
    }
    return id;
}
