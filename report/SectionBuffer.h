#pragma once

#include <QByteArray>
#include <QStringView>
#include <QTemporaryFile>

#include <cstring>
#include <functional>
#include <memory>

// A large section of the page on its way to the page file, as UTF-8. The
// first megabyte stays in memory; beyond that the text goes to an anonymous
// temporary file, so that the sections read side by side cost no memory
// while they wait for their turn on the page. Without a temporary folder it
// all stays in memory. A buffer given an outlet offers its full slices there
// first: the section due on the page goes straight to it. Not copyable: a
// section is written once, then drained.
class CrvC_SectionBuffer
{
public:
    // Takes a full slice and returns true, or returns false to leave it to the
    // temporary file. Once it has taken a slice of a buffer it must take the
    // rest; once it has declined one, it is not asked again (so the text
    // keeps its order). Called on the thread that writes the buffer.
    using Outlet = std::function<bool(QByteArrayView slice)>;

    CrvC_SectionBuffer();
    ~CrvC_SectionBuffer();
    CrvC_SectionBuffer(const CrvC_SectionBuffer &) = delete;
    CrvC_SectionBuffer &operator=(const CrvC_SectionBuffer &) = delete;

    // Small pieces are the common case (a tag, a cell's text): they are
    // copied straight into the free room of the slice in memory.
    CrvC_SectionBuffer &operator+=(QByteArrayView utf8)
    {
        const qsizetype n = utf8.size();
        if (n == 0)
            return *this;
        if (n > qsizetype(m_head.size()) - m_used)
            makeRoom(n);
        std::memcpy(m_head.data() + m_used, utf8.data(), size_t(n));
        m_used += n;
        m_size += n;
        if (m_used >= SliceSize)
            spill();
        return *this;
    }
    CrvC_SectionBuffer &operator+=(QStringView text);
    CrvC_SectionBuffer &operator+=(char c) { return *this += QByteArrayView(&c, 1); }

    // Before the first piece is added.
    void setOutlet(Outlet outlet) { m_outlet = std::move(outlet); }

    bool isEmpty() const { return m_size == 0; }
    // Everything added, the outlet's share too.
    qint64 size() const { return m_size; }

    // Hands the text the outlet did not take to `sink` in order, in slices of
    // at most a megabyte, and empties the buffer. False when the temporary
    // file could not be read back: the text is then incomplete.
    bool drain(const std::function<void(const QByteArray &slice)> &sink);

    // The whole text at once (tests and small sections).
    QByteArray takeAll();

    void clear();

private:
    static constexpr qsizetype SliceSize = 1 << 20;

    // Makes m_head hold at least `n` bytes more than m_used.
    void makeRoom(qsizetype n);
    void spill();

    // The slice in memory: its first m_used bytes. Kept allocated from one
    // slice to the next once the section has gone past one.
    QByteArray m_head;
    qsizetype m_used = 0;
    Outlet m_outlet;
    bool m_outletTook = false;
    std::unique_ptr<QTemporaryFile> m_file;
    qint64 m_fileSize = 0; // bytes written whole to m_file
    bool m_fileFailed = false;
    qint64 m_size = 0;
};
