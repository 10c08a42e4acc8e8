#pragma once

#include "common/InputFile.h"
#include "common/XmlGuard.h"

#include <QString>

class QXmlContentHandler;

// The way into a SAX parse of an XML input. Qt's SAX reader
// (QXmlSimpleReader) recurses once per level of nesting and overflows the
// stack some ten thousand levels down, taking the host with it, and it would
// expand whatever entities an internal DTD declares. parseFile() therefore
// hands it only what CrvC_XmlGuard accepts (a regular file within the size
// limit of its kind, no internal DTD subset, few attributes per element, as
// the bytes are read), and stops it the moment an element opens deeper than
// allowed: the reader reports a start tag before it descends into the
// element's content.
class CrvC_XmlDepthGuard
{
public:
    enum class Outcome {
        NotRead,   // missing or unreadable file: the handler saw nothing
        Parsed,    // parsed to the end without error
        Malformed, // the SAX reader stopped at an error; what came before was reported
        Refused,   // too large, a DTD trick or too deep; whatever the handler collected must be dropped
    };

    // Reads the file at `path`, an input of the given kind, and parses it
    // with a QXmlSimpleReader, with `handler` as its only handler. Linear in
    // the size of the file; the file is read as the parse goes on.
    static Outcome parseFile(const QString &path, CrvC_InputFile::Kind kind, QXmlContentHandler &handler,
                             int maxDepth = CrvC_XmlGuard::MaxDepth);
};
