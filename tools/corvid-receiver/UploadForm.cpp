/*
 * Collects one upload form from MultipartReader's callbacks. beginPart() ends the previous part
 * and opens either a file in a fresh incoming directory or a text field; addData() writes or
 * appends that part's bytes; finish() checks the closing boundary, the access code and the file.
 * store() then writes the metadata beside the file and commits the directory for its number. The
 * first refusal is kept and makes every later callback return false, and the destructor discards
 * an incoming directory that was never committed.
 */
#include "UploadForm.h"

#include "ReceiverText.h"
#include "UploadStore.h"

#include <unistd.h>

namespace {

const char fileField[] = "file_loc";
const char accessField[] = "access";
const char *const textFields[] = {"domain", "regid", "access"};
const char storeError[] = "error: the report could not be stored\n";

// Flushes and closes `file`, with its data on disk; false when any of it failed.
bool closeSynced(std::FILE *file)
{
    // fsync after fflush puts the data on disk. fclose runs even when the earlier steps fail, so
    // the FILE is always released.
    const bool written = std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
    return std::fclose(file) == 0 && written;
}

} // namespace

UploadForm::UploadForm(UploadStore &store, std::string accessCode)
    : m_store(store), m_accessCode(std::move(accessCode))
{
}

UploadForm::~UploadForm()
{
    if (m_file)
        std::fclose(m_file);
    if (!m_stored && !m_incoming.empty())
        UploadStore::discard(m_incoming);
}

bool UploadForm::refuse(int status, const std::string &text)
{
    // Only the first refusal is kept, so a follow-up failure cannot replace its status or text.
    if (!m_status) {
        m_status = status;
        m_refusal = text;
    }
    return false;
}

bool UploadForm::beginPart(const std::string &name, const std::string &fileName)
{
    if (!endPart())
        return false;
    m_part = name;
    // A file_loc part without a file name is not a text field either, so its data is dropped.
    if (name == fileField && !fileName.empty()) {
        if (m_haveFile)
            return refuse(400, "refused: more than one file in field file_loc\n");
        m_haveFile = true;
        m_fileName = fileName;
        m_storedAs = UploadStore::safeFileName(fileName);
        m_incoming = m_store.createIncoming();
        // "wbx" fails if the file already exists.
        if (m_incoming.empty() || !(m_file = std::fopen((m_incoming + "/" + m_storedAs).c_str(), "wbx")))
            return refuse(500, storeError);
        return true;
    }
    for (const char *field : textFields)
        if (name == field && !m_fields.count(name))
            m_textTarget = &m_fields[name];
    return true;
}

bool UploadForm::addData(const char *data, std::size_t size)
{
    if (m_status)
        return false;
    if (m_file) {
        if (std::fwrite(data, 1, size, m_file) != size)
            return refuse(500, storeError);
        m_fileBytes += size;
    } else if (m_textTarget) {
        // The check comes before appending, so a field never exceeds MaxFieldBytes.
        if (m_textTarget->size() + size > MaxFieldBytes)
            return refuse(400, "refused: field " + m_part + " is longer than " + std::to_string(MaxFieldBytes)
                                   + " bytes\n");
        m_textTarget->append(data, size);
    }
    return true;
}

bool UploadForm::endPart()
{
    if (m_status)
        return false;
    if (m_file) {
        const bool written = closeSynced(m_file);
        m_file = nullptr;
        if (!written)
            return refuse(500, storeError);
    }
    // The access code is checked as soon as its part ends, before any later part is read.
    if (m_part == accessField && m_textTarget && *m_textTarget != m_accessCode)
        return refuse(403, "refused: wrong access code\n");
    m_part.clear();
    m_textTarget = nullptr;
    return true;
}

bool UploadForm::finish(bool complete, const std::string &why)
{
    // An empty reason means the reader gave no error, so the form ended without its closing
    // boundary.
    if (!complete && !m_status)
        return refuse(400, why.empty() ? "refused: the form is cut short (no closing boundary)\n"
                                       : "refused: the form could not be read: " + why + "\n");
    // Closes and syncs the last part's file, if any.
    if (!endPart())
        return false;
    // A missing access field is refused exactly like a wrong one.
    if (!m_fields.count(accessField))
        return refuse(403, "refused: wrong access code\n");
    if (!m_haveFile)
        return refuse(400, "refused: no file in field file_loc\n");
    return true;
}

unsigned UploadForm::store(const std::string &remoteAddress)
{
    using ReceiverText::escaped;
    const std::string fields =
        "received=" + ReceiverText::utcNow() + "\nremote=" + escaped(remoteAddress)
        + "\nfile_loc=" + escaped(m_fileName) + "\nsize=" + std::to_string(m_fileBytes)
        + "\ndomain=" + escaped(m_fields["domain"]) + "\nregid=" + escaped(m_fields["regid"])
        + "\naccess=" + escaped(m_fields[accessField]) + "\nstored_as=" + m_storedAs + "\n";
    // "wbx" refuses to overwrite an existing metadata file.
    std::FILE *file = std::fopen((m_incoming + "/" + UploadStore::MetadataName).c_str(), "wbx");
    const bool written = file && std::fwrite(fields.data(), 1, fields.size(), file) == fields.size();
    if (!file || !closeSynced(file) || !written) {
        refuse(500, storeError);
        return 0;
    }
    // commit() returns 0 on failure; on success, m_stored keeps the destructor from discarding the
    // committed directory.
    const unsigned number = m_store.commit(m_incoming);
    if (!number) {
        refuse(500, storeError);
        return 0;
    }
    m_stored = true;
    return number;
}
