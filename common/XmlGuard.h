#pragma once

#include "InputFile.h"

#include <QXmlStreamReader>

class QIODevice;

// The guard in front of every XML input. The design tools write plain
// documents: UTF-8, no internal DTD subset, a handful of attributes per
// element, a modest nesting depth, a bounded size. Anything else is a trap for
// the parsers rather than a report (entities that expand exponentially,
// content models nested tens of thousands deep that overflow a recursive
// parser's stack, attribute lists whose checking costs the square of their
// length), so it is refused as malformed:
//
// - the file is opened through CrvC_InputFile, with the size limit of its kind;
// - the prolog is scanned by hand before any parser sees it: an encoding
//   declaration naming anything but UTF-8, UTF-16, UTF-32, US-ASCII or
//   ISO-8859-1 (or one that does not fit the document's first bytes) refuses
//   the document, since the parsers would decode the rest in it and the scan
//   would no longer see what they see (in UTF-7 "<!DOCTYPE" is written
//   "+ADw-!DOCTYPE"); so do a document type declaration with an internal
//   subset ("[" ... "]") and any markup declaration other than a comment
//   before the document element; a document type line naming only an
//   external DTD is allowed (no parser here ever fetches it);
// - every byte read is scanned on its way to the parser: an element with
//   more than MaxAttributes attributes refuses the document before the parser
//   reads that far;
// - elements nested deeper than MaxDepth refuse the document: stream
//   readers count with readNext(), SAX readers in their handler.
class CrvC_XmlGuard
{
public:
    // Deeper than this many levels of elements is refused.
    static constexpr int MaxDepth = 1000;
    // More attributes than this on one element are refused.
    static constexpr int MaxAttributes = 256;

    enum class Outcome {
        NotRead,  // missing, or refused by CrvC_InputFile when opened: the caller saw nothing
        Accepted, // ready to parse
        Refused,  // a DTD trick, an encoding, too many attributes, too deep, too long: malformed
    };

    // For streaming readers: opens `path` into `file` (which must not be
    // open) and guards it (below). The caller reads it with readNext(), and
    // treats the document as malformed when the file is refused() afterwards.
    // `reason` receives the problem in a few words, as with CrvC_InputFile.
    static Outcome open(const QString &path, CrvC_InputFile::Kind kind, CrvC_InputFile &file,
                        QString *reason = nullptr);

    // The checks of open() for a file just opened through CrvC_InputFile: its
    // prolog is checked, and on Accepted it is rewound with the attribute
    // count installed as its inspector. Refused closes it.
    static Outcome guard(CrvC_InputFile &file, QString *reason = nullptr);

    // For a document read in parts, each by a parser of its own: installs
    // the attribute count on `file` (open through CrvC_InputFile) for the bytes
    // read from its current position on. That position must lie between two
    // pieces of markup of a document with one byte per character of markup;
    // its prolog is checked with the part that reads the beginning.
    static void guardContinuation(CrvC_InputFile &file);

    // Why the prolog of the document is refused (an encoding declaration or
    // a markup declaration, above), or empty text when it is not. Reads
    // `device` from its current position up to the document element at most.
    // Encodings recognised: UTF-8 and other ASCII-based ones, UTF-16 and
    // UTF-32 with or without a byte-order mark.
    static QString prologProblem(QIODevice &device);
    static QString prologProblem(const QByteArray &xml);

    // QXmlStreamReader::readNext() that keeps the element depth in `depth`
    // (start at 0) and raises an error on the reader, returning Invalid, when
    // an element opens deeper than maxDepth.
    static QXmlStreamReader::TokenType readNext(QXmlStreamReader &reader, int &depth,
                                                int maxDepth = MaxDepth);
};
