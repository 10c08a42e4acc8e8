#include "SectionBuffer.h"

#include <QDir>
#include <QStringEncoder>

CrvC_SectionBuffer::CrvC_SectionBuffer() = default;
CrvC_SectionBuffer::~CrvC_SectionBuffer() = default;

void CrvC_SectionBuffer::makeRoom(qsizetype n)
{
    // Doubling up to a little more than a slice: a slice that is spilled at
    // SliceSize never needs a second allocation for its last pieces. Text
    // that stays in memory (no temporary file) keeps doubling.
    constexpr qsizetype Largest = SliceSize + SliceSize / 16;
    const qsizetype needed = m_used + n;
    qsizetype grown = qMax<qsizetype>(4096, 2 * m_head.size());
    if (needed <= Largest)
        grown = qMin(grown, Largest);
    m_head.resize(qMax(needed, grown));
}

CrvC_SectionBuffer &CrvC_SectionBuffer::operator+=(QStringView text)
{
    // Encoded straight into the buffer: no UTF-8 copy of a long text.
    QStringEncoder encode(QStringEncoder::Utf8);
    constexpr qsizetype Chunk = 16 * 1024;
    for (qsizetype at = 0; at < text.size(); at += Chunk) {
        const QStringView chunk = text.mid(at, Chunk);
        const qsizetype room = encode.requiredSpace(chunk.size());
        if (room > m_head.size() - m_used)
            makeRoom(room);
        const qsizetype written = encode.appendToBuffer(m_head.data() + m_used, chunk) - m_head.data();
        m_size += written - m_used;
        m_used = written;
        if (m_used >= SliceSize)
            spill();
    }
    return *this;
}

void CrvC_SectionBuffer::spill()
{
    if (m_outlet) {
        const bool taken = m_outlet(QByteArrayView(m_head.constData(), m_used));
        Q_ASSERT_X(taken || !m_outletTook, "CrvC_SectionBuffer",
                   "an outlet that took a slice takes the rest");
        if (taken) {
            m_outletTook = true;
            m_used = 0;
            return;
        }
        m_outlet = nullptr; // the file has the rest
    }
    if (m_fileFailed)
        return;
    if (!m_file) {
        m_file = std::make_unique<QTemporaryFile>(QDir::tempPath() + QLatin1String("/corvid-section-XXXXXX"));
        if (!m_file->open()) {
            m_file.reset();
            m_fileFailed = true;
            return;
        }
    }
    if (m_file->write(m_head.constData(), m_used) != m_used) {
        // A full disk: what the file holds whole stays there, the rest in memory.
        m_file->resize(m_fileSize);
        m_file->seek(m_fileSize);
        m_fileFailed = true;
        return;
    }
    m_fileSize += m_used;
    m_used = 0;
}

bool CrvC_SectionBuffer::drain(const std::function<void(const QByteArray &slice)> &sink)
{
    bool complete = true;
    if (m_file) {
        complete = m_file->seek(0);
        for (qint64 left = m_fileSize; complete && left > 0;) {
            const QByteArray slice = m_file->read(qMin<qint64>(SliceSize, left));
            complete = !slice.isEmpty();
            left -= slice.size();
            if (complete)
                sink(slice);
        }
    }
    if (m_used > 0) {
        m_head.resize(m_used);
        sink(m_head);
    }
    clear();
    return complete;
}

QByteArray CrvC_SectionBuffer::takeAll()
{
    QByteArray all;
    all.reserve(m_size);
    drain([&all](const QByteArray &slice) { all += slice; });
    return all;
}

void CrvC_SectionBuffer::clear()
{
    m_outlet = nullptr;
    m_outletTook = false;
    m_file.reset();
    m_fileSize = 0;
    m_head = QByteArray();
    m_used = 0;
    m_size = 0;
    m_fileFailed = false;
}
