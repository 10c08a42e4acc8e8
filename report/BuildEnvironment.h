#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

// What a report build asks of the world outside it: the user (through the
// view that builds), the clock, identifiers and where its own copy of the
// page goes. Unset hooks of the user do nothing (askDesignName answers
// "cancelled"); unset clock and identifier hooks get their defaults
// (CrvC_ReportBuilder::withDefaults).
struct CrvC_BuildEnvironment
{
    // Asks the user for a design name; false when cancelled. Called on the
    // GUI thread, from CrvC_ReportBuilder::prepare.
    std::function<bool(QString &designName)> askDesignName;
    // The current local date and time ("Date Generated", project age).
    std::function<QDateTime()> now;
    // A new random identifier, 32 lower-case hexadecimal digits.
    std::function<QString()> newIdentifier;
    // The user's own random identifier, made and kept on first use.
    std::function<QString()> randomId;
    // A new empty folder for this build's own copy of the page (the copy the
    // send step sends, CrvC_PageStore); empty when none could be made.
    // Unset: the build keeps no copy, the page at reportPath is its page.
    std::function<QString()> pageFolder;
    // A preview: what is stored is read, nothing is stored. The project
    // repository is opened read-only (ProjectRepositoryValues::readOnly) and
    // identifiers that do not exist yet are made for the page only.
    bool preview = false;
};
