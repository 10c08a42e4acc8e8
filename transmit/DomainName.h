#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>

#include <memory>

class CrvC_NameLookup;
class QTimer;

// The network domain sent beside the page ("domain=") and named on the review
// dialog's destination line: the last two labels of the machine's fully
// qualified DNS name. A host name without a dot is completed with the
// canonical name the resolver gives for it, which may mean DNS and seconds,
// so an object of this class asks the resolver without waiting for it
// (CrvC_NameLookup): start() returns at once and finished() follows on the
// object's thread. When the resolver gives no name, or none within the
// limit, the host name is taken as it is.
class CrvC_DomainName : public QObject
{
    Q_OBJECT
public:
    static const int LimitMs = 10000;

    explicit CrvC_DomainName(QObject *parent = nullptr);
    ~CrvC_DomainName() override;

    // Call once; finished() always comes after start() has returned.
    void start(int limitMs = LimitMs);

    // Without waiting: the answer of the last lookup in this process, else
    // what the host name alone gives.
    static QString known();
    // The whole lookup, waiting up to LimitMs for the resolver: for tools and
    // tests, never on the GUI thread.
    static QString lookUp();
    // "a.b.c.d" gives "c.d"; a name with fewer than two dots is returned whole.
    static QString lastTwoLabels(const QString &name);

Q_SIGNALS:
    void finished(const QString &domain);

private:
    void poll();

    QByteArray m_host;
    std::unique_ptr<CrvC_NameLookup> m_lookup;
    QDeadlineTimer m_deadline;
    QTimer *m_poll = nullptr;
};
