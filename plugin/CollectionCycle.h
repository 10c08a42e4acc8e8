#pragma once

#include <QString>

#include <functional>

namespace CitI {
class IInterface;
}

// The collection cycle: what happens when the host opens a usage file. Finds
// the design and the current project, applies the collection switch and
// starts the report and its send.
//
// The cycle needs no widgets; the windows it starts (the review dialog and
// the countdown) are reached through the Dialogs it is made with (the
// plug-in's context gives the real ones, tests and benchmarks their own).
class CrvC_CollectionCycle
{
public:
    // Both get (project file, design name, target family, the folder the
    // design tools' files are read from when the project names none).
    using Starter = std::function<void(const QString &projectFile, const QString &designName,
                                       const QString &targetFamily, const QString &folder)>;
    struct Dialogs
    {
        // Builds the report in a review dialog that is never shown and sends
        // it at once.
        Starter sendAtOnce;
        // Shows the countdown window, which builds the report and sends it
        // when the countdown ends unless the user stops it.
        Starter countDown;
    };

    // An unset dialog only writes a debug line.
    explicit CrvC_CollectionCycle(Dialogs dialogs);

    // The design name of an open request: the second "|"-separated field of
    // the context's design-name text when a context is given; otherwise the
    // file's base name cut at its last "_". Changes nothing.
    static QString designName(const QString &fileName, CitI::IInterface *context);

    // The folder a report of an open request reads from: the usage file's
    // when no context is given, else the current folder (absolute).
    static QString inputFolder(const QString &fileName, CitI::IInterface *context);
    // Makes the usage file's folder the current folder, as the design tools
    // expect, when no context is given; false when that folder cannot be
    // entered (gone, a link loop). True when there is nothing to change.
    static bool enterFolder(const QString &fileName, CitI::IInterface *context);

    // The host's current project: its file and target family, both empty
    // when the host has no project manager or no current project.
    static void currentProject(QString &projectFile, QString &targetFamily);

    // The host's open request for a usage file. Nothing is built, shown or
    // sent when the name does not end in ".xml", when the file's directory
    // cannot be entered, or when collection is switched off (with or without
    // a current project).
    void openUsageFile(const QString &fileName, CitI::IInterface *context) const;

    // Sends at once when the user has turned the countdown off
    // ("DontShowSendProgressDlg"), otherwise starts the countdown.
    void startCollection(const QString &projectFile, const QString &designName, const QString &targetFamily,
                         const QString &folder = QString()) const;

private:
    Dialogs m_dialogs;
};
