#pragma once

#include "ReportData.h"

#include <memory>

// One reading of a usage XML (<design>_usage.xml) into the section tables,
// shared out between two threads when the file is large: the usage XML is
// the largest input of a build, and its parse alone would otherwise set the
// build's pace.
//
// readStart() parses the document from its beginning. readRest() looks for
// a place in the second half of the file that lies between two elements of
// the document element or of a plain element inside it (not in a group or an
// item), and parses on from there with the open elements put in front; the
// first part then stops at that place. The two may run side by side or one
// after the other; when readRest() has not begun by the time the first part
// reaches the middle, the first part reads the whole file.
//
// finish() gives the outcome of CrvC_UsageXml::readUsageXml in every case:
// when either part fails, or they disagree on what lay open at the place
// (the section in force, items waiting for a group), the file is read again
// in one pass, so that a malformed, oddly encoded or unusual document is
// judged exactly as a single reading judges it. Only documents in UTF-8 (or
// without an encoding declaration) are shared out.
class CrvC_UsageXmlReading
{
public:
    // Files smaller than this are read by the first part alone.
    static constexpr qint64 DefaultShareBytes = 8 * 1024 * 1024;

    explicit CrvC_UsageXmlReading(const QString &path, qint64 shareBytes = DefaultShareBytes);
    ~CrvC_UsageXmlReading();
    CrvC_UsageXmlReading(const CrvC_UsageXmlReading &) = delete;
    CrvC_UsageXmlReading &operator=(const CrvC_UsageXmlReading &) = delete;

    // Each at most once, on any thread.
    void readStart();
    void readRest();

    // After readStart() (and readRest(), when it was called) have returned:
    // fills the section tables and item counters of `data` and answers as
    // CrvC_UsageXml::readUsageXml would. Reads the file itself when needed.
    bool finish(CrvC_ReportData &data);

    // True when the last finish() used the two parts as they were read.
    bool wasShared() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
