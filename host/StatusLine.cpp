/*
 * Keeps the status line's display function and its last text and outcome in one process-wide
 * state, which every static member shares.
 */
#include "StatusLine.h"
#include "MsgManData.h"

namespace Port {
namespace {

struct State
{
    StatusLine::Display display;
    QString lastText;
    StatusLine::Outcome lastOutcome = StatusLine::Outcome::News;
};

State &state()
{
    static State s;
    return s;
}

} // namespace

StatusLine::Display StatusLine::setDisplay(Display display)
{
    Display previous = std::move(state().display);
    state().display = std::move(display);
    return previous;
}

void StatusLine::show(const QString &text, Outcome outcome)
{
    state().lastText = text;
    // News lines replace the text but leave the last reported outcome standing.
    if (outcome != Outcome::News)
        state().lastOutcome = outcome;
    // An empty display function sends the text to the debug stub instead.
    if (state().display)
        state().display(text);
    else
        Port_MsgManData::debugStub("Status: %s\n", qUtf8Printable(text));
}

QString StatusLine::lastText()
{
    return state().lastText;
}

StatusLine::Outcome StatusLine::lastOutcome()
{
    return state().lastOutcome;
}

} // namespace Port
