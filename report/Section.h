#pragma once

#include "BuildEnvironment.h"
#include "ReportData.h"

class CrvC_SectionBuffer;

// What a section of the page sees of its build. prepare() may change the
// build's fields (the target, the identifiers); write() only reads them.
struct CrvC_SectionContext
{
    CrvC_ReportData &data;
    const CrvC_BuildEnvironment &environment;
    // The folder the design tools' files are read from: absolute, fixed
    // before any section is prepared.
    QString folder;
    // The design the files are named after.
    QString designName;

    // `name` in the folder.
    QString input(const QString &name) const { return folder + QLatin1Char('/') + name; }
    // The design's own file with `suffix` (".snx", "_usage.xml") in the folder.
    QString designInput(const QString &suffix) const { return input(designName + suffix); }
};

// One section of the usage page: a table, or a page another tool made. The
// report builder holds its sections in page order, prepares each on the GUI
// thread and then has them write, side by side on threads of a pool, each
// into a buffer of its own, which the builder puts on the page in order.
//
// prepare() is where a section asks the host, the project repository or the
// settings; write() reads files and nothing else, and touches no state that
// another section's write() may touch. A section is prepared and written once
// per build; errors of its input give its documented empty text, never an
// exception (running out of memory excepted).
class CrvC_Section
{
public:
    // When the builder starts a section's write() on its pool.
    enum class Start {
        InPageOrder,
        // Before the others: the page waits for it early (the tables near
        // the top) and it is among the longest to write.
        First,
    };

    virtual ~CrvC_Section();

    // On the GUI thread, before any section writes. By default nothing.
    virtual void prepare(CrvC_SectionContext &context);
    // On any thread: appends the section's text, in UTF-8, to `out`. Several
    // lines of the page are joined with "\n" within it.
    virtual void write(const CrvC_SectionContext &context, CrvC_SectionBuffer &out) = 0;

    virtual Start start() const { return Start::InPageOrder; }
    // True when a section that wrote nothing leaves no line on the page at
    // all (rather than an empty one).
    virtual bool omittedWhenEmpty() const { return false; }
};
