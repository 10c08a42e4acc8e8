#pragma once

#include "ReportData.h"
#include "Section.h"

class CrvC_SectionBuffer;

// The design tools' command history (<design>.cmd_log and fuse.log) and the
// "Tool Usage" table made from it. Entries are made anonymous on reading: the
// design name, quoted arguments and file names give way to placeholders.
// As a section of the page it leaves no line when there is no entry.
class CrvC_CommandLog : public CrvC_Section
{
public:
    void write(const CrvC_SectionContext &context, CrvC_SectionBuffer &out) override;
    bool omittedWhenEmpty() const override { return true; }

    // Appends one entry per line of the log; false when it is missing or unreadable.
    static bool readCommandLog(const QString &path, CrvC_ReportData &data);
    // Appends "fuse" when a regular file is at `path` (it is not read); false otherwise.
    static bool checkFuseLog(const QString &path, CrvC_ReportData &data);
    // Writes the "Tool Usage" table of the entries that readCommandLog() and
    // checkFuseLog() would append, its lines joined with "\n", into `out` (in
    // place of what it held) as the log is read; nothing when there are none.
    // A long log costs no memory: its entries are never held together.
    static void writeHistorySection(const QString &logPath, const QString &fusePath, CrvC_SectionBuffer &out);

    // One log line as it is reported, for a log whose file base name is `design`.
    static QString anonymized(const QString &line, const QString &design);
};
