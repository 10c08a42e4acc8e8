/*
 * Parses a multipart/form-data body incrementally. feed() appends bytes to m_buffer and calls
 * step() until step() makes no progress. step() walks through Preamble, AfterBoundary, Headers,
 * Body and Done, passing each part's header block to beginPart() and its data to the data
 * callback. Body bytes that might still be the start of a delimiter stay buffered, so the buffer
 * holds little more than one delimiter or one header block. Any failure switches to Failed, and
 * every later feed() then returns false.
 */
#include "MultipartReader.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace {

std::string lower(std::string text)
{
    for (char &c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Strips spaces and tabs at both ends; text made only of blanks gives an empty string.
std::string trimmed(const std::string &text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A header value "type; name=value; name="quoted value"": the first item in
// lower case and the parameters by lower-case name (the first of each).
// False when a quoted string is not closed.
bool parse(const std::string &value, std::string &first, std::map<std::string, std::string> &parameters)
{
    // For "form-data; name=a" the first item is "form-data", and i points at the first ';' or is
    // npos.
    std::size_t i = value.find(';');
    first = lower(trimmed(value.substr(0, i)));
    while (i != std::string::npos && i < value.size()) {
        ++i; // past ";"
        const std::size_t equals = value.find_first_of("=;", i);
        // A segment such as "; flag;" has no '=' before the next ';', so it is skipped. When
        // neither character follows, i becomes npos and the loop ends.
        if (equals == std::string::npos || value[equals] == ';') {
            i = equals;
            continue; // a parameter without a value
        }
        const std::string name = lower(trimmed(value.substr(i, equals - i)));
        std::size_t at = value.find_first_not_of(" \t", equals + 1);
        std::string text;
        if (at != std::string::npos && value[at] == '"') {
            for (++at;; ++at) {
                if (at >= value.size())
                    return false;
                if (value[at] == '"')
                    break;
                // A backslash makes the next character literal: the quoted text "a\"b" yields a"b.
                if (value[at] == '\\' && at + 1 < value.size())
                    ++at;
                text += value[at];
            }
            // Anything after the closing quote, up to the next ';', is ignored.
            i = value.find(';', at);
        } else {
            i = at == std::string::npos ? at : value.find(';', at);
            if (at != std::string::npos)
                text = trimmed(value.substr(at, i == std::string::npos ? std::string::npos : i - at));
        }
        // emplace leaves an existing entry in place, so the first value of a repeated name wins.
        parameters.emplace(name, text);
    }
    return true;
}

} // namespace

bool MultipartReader::boundaryOf(const std::string &contentType, std::string &boundary)
{
    std::string type;
    std::map<std::string, std::string> parameters;
    if (!parse(contentType, type, parameters) || type != "multipart/form-data")
        return false;
    const auto found = parameters.find("boundary");
    // RFC 2046 allows boundaries of 1 to 70 characters.
    if (found == parameters.end() || found->second.empty() || found->second.size() > 70)
        return false;
    boundary = found->second;
    return true;
}

MultipartReader::MultipartReader(const std::string &boundary, PartBegin begin, PartData data)
    // The first boundary may open the body: read as if a line end came before.
    : m_delimiter("\r\n--" + boundary), m_begin(std::move(begin)), m_data(std::move(data)), m_buffer("\r\n")
{
}

bool MultipartReader::fail(const std::string &why)
{
    m_state = State::Failed;
    m_error = why;
    return false;
}

bool MultipartReader::feed(const char *data, std::size_t size)
{
    if (m_state == State::Failed)
        return false;
    if (m_state == State::Done)
        return true; // the epilogue is ignored
    m_buffer.append(data, size);
    // Steps repeat until nothing is taken, so a single feed may finish several parts.
    for (bool progress = true; progress;) {
        progress = false;
        if (!step(progress))
            return false;
    }
    return true;
}

// One step on the buffer; `progress` when it took something from it.
bool MultipartReader::step(bool &progress)
{
    switch (m_state) {
    case State::Preamble:
    case State::Body: {
        const std::size_t found = m_buffer.find(m_delimiter);
        // Data up to the delimiter, or all but what may be its beginning.
        const std::size_t end = found != std::string::npos ? found
                                : m_buffer.size() >= m_delimiter.size()
                                    ? m_buffer.size() - m_delimiter.size() + 1
                                    : 0;
        // In Preamble the bytes are dropped unseen. A false from the data callback fails with an
        // empty error, which marks it as the caller's stop rather than a malformed form.
        if (m_state == State::Body && end > 0 && !m_data(m_buffer.data(), end))
            return fail(std::string());
        if (found != std::string::npos) {
            m_buffer.erase(0, found + m_delimiter.size());
            m_state = State::AfterBoundary;
        } else {
            m_buffer.erase(0, end);
        }
        progress = end > 0 || found != std::string::npos;
        return true;
    }
    case State::AfterBoundary: {
        // Two bytes are needed to tell the closing "--" from a line end.
        if (m_buffer.size() < 2)
            return true;
        if (m_buffer.compare(0, 2, "--") == 0) {
            // The epilogue after the closing delimiter is discarded.
            m_buffer.clear();
            m_state = State::Done;
            return true;
        }
        const std::size_t end = m_buffer.find("\r\n");
        // Only blanks (transport padding) may stand between a boundary and its CR LF, and up to
        // 256 bytes are buffered while waiting for that line end.
        if (end == std::string::npos)
            return m_buffer.size() <= 256 || fail("a boundary line is too long");
        if (!trimmed(m_buffer.substr(0, end)).empty())
            return fail("a boundary is followed by other text");
        m_buffer.erase(0, end + 2);
        m_state = State::Headers;
        progress = true;
        return true;
    }
    case State::Headers: {
        // The header lines, each ending in CR LF, then an empty line; a part
        // may have none, and then the empty line comes at once.
        const std::size_t end = m_buffer.compare(0, 2, "\r\n") == 0 ? 0 : m_buffer.find("\r\n\r\n");
        const std::string tooLong =
            "a part's header is longer than " + std::to_string(MaxPartHeaderBytes) + " bytes";
        if (end == std::string::npos)
            return m_buffer.size() <= MaxPartHeaderBytes || fail(tooLong);
        if (end > MaxPartHeaderBytes)
            return fail(tooLong);
        const std::string headers = m_buffer.substr(0, end);
        m_buffer.erase(0, end == 0 ? 2 : end + 4);
        m_state = State::Body;
        progress = true;
        // The state is already Body, so the loop goes on to the part's data in the same feed.
        return beginPart(headers);
    }
    case State::Done:
    case State::Failed:
        return true;
    }
    return true;
}

bool MultipartReader::beginPart(const std::string &headers)
{
    std::string name, fileName;
    std::size_t at = 0;
    // The block lacks the final CR LF, so its last line ends at the block's end.
    while (at < headers.size()) {
        std::size_t end = headers.find("\r\n", at);
        if (end == std::string::npos)
            end = headers.size();
        const std::string line = headers.substr(at, end - at);
        at = end + 2;
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            return fail("a part's header line has no colon");
        // Other headers, such as a part's Content-Type, are ignored.
        if (lower(trimmed(line.substr(0, colon))) != "content-disposition")
            continue;
        std::string disposition;
        std::map<std::string, std::string> parameters;
        if (!parse(line.substr(colon + 1), disposition, parameters) || disposition != "form-data")
            return fail("a part is not form data");
        // operator[] yields an empty string for an absent parameter, and a later
        // Content-Disposition line replaces earlier values.
        name = parameters["name"];
        fileName = parameters["filename"];
    }
    // A refusal by the caller fails with an empty error, just as a refusal from the data callback
    // does.
    return m_begin(name, fileName) || fail(std::string());
}
