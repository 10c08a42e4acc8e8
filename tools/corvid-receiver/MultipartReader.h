#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Reads a multipart/form-data body as it arrives (RFC 7578 on RFC 2046),
// handing each part's name and file name, then its data, to the caller, so
// that a file goes to disk without being held in memory. It takes what
// clients send: the boundary among other parameters of the media type, the
// media type, header and parameter names in any case, names quoted or not.
//
// cpp-httplib's own reader (0.11 on Debian 12) takes the rest of the media
// type after "boundary=" for the boundary, a media type only in lower case
// and names only quoted, and so refuses forms of this kind; hence this one.
class MultipartReader
{
public:
    using PartBegin = std::function<bool(const std::string &name, const std::string &fileName)>;
    using PartData = std::function<bool(const char *data, std::size_t size)>;

    // Longest header block of a part.
    static const std::size_t MaxPartHeaderBytes = 16 * 1024;

    // The boundary of a Content-Type value "multipart/form-data; ...
    // boundary=..."; false when it is no such value or the boundary is
    // not 1 to 70 characters.
    static bool boundaryOf(const std::string &contentType, std::string &boundary);

    MultipartReader(const std::string &boundary, PartBegin begin, PartData data);

    // The body's next bytes; false stops reading: a callback said so, or the
    // form is malformed (error() says how).
    bool feed(const char *data, std::size_t size);
    // Whether the closing boundary was read.
    bool complete() const { return m_state == State::Done; }
    const std::string &error() const { return m_error; }

private:
    enum class State { Preamble, AfterBoundary, Headers, Body, Done, Failed };

    bool step(bool &progress);
    bool fail(const std::string &why);
    bool beginPart(const std::string &headers);

    const std::string m_delimiter; // CR LF "--" boundary
    PartBegin m_begin;
    PartData m_data;
    std::string m_buffer;
    State m_state = State::Preamble;
    std::string m_error;
};
