/*
 * Keeps a per-folder SQLite record of sent reports, using Qt SQL, in three tables: entries, their
 * attempts, and compressed pages. Each object registers one named connection, opened lazily by
 * open() or the first run() and released by close(). Every read and write goes through run(): a
 * write wraps its work in BEGIN IMMEDIATE and COMMIT, rolls back on failure and retries busy
 * locks. insert() adds an entry, its page and its first attempt, and prunes old entries in one
 * transaction; vacuum() then returns freed space. An error classed as damage sets m_damaged, which
 * clear() uses to delete the files instead of refusing.
 */
#include "SendHistory.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>
#include <QVariant>

#include <algorithm>

namespace {

const int SchemaVersion = 1;
// Given to the Qt SQLite driver as its busy timeout, so a statement waits up to five seconds for
// another connection's lock before it fails with a busy error.
const int BusyTimeoutMs = 5000;
// The total number of tries run() gives a transaction that keeps hitting busy or locked errors.
const int MaxBusyRetries = 5;

QString tr(const char *text)
{
    // The fixed context groups these messages in Qt's translation files, because the class is not
    // a QObject and has no tr() of its own.
    return QCoreApplication::translate("CrvC_SendHistory", text);
}

int sqliteCode(const QSqlError &error)
{
    // The driver reports SQLite's extended result code as text, and its low byte is the primary
    // code. For example, 517 & 0xff = 5, so an extended busy code matches the plain checks below,
    // while non-numeric text gives 0 and matches nothing.
    return error.nativeErrorCode().toInt() & 0xff;
}

bool isBusy(const QSqlError &error)
{
    const int code = sqliteCode(error);
    // These are the only errors run() retries, after a short sleep.
    return code == 5 /* SQLITE_BUSY */ || code == 6 /* SQLITE_LOCKED */;
}

QString reason(const QSqlError &error)
{
    // Prefers SQLite's own message and falls back to Qt's combined text when the driver gave none.
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

bool isDamage(const QSqlError &error)
{
    // Only these two codes mark the object damaged, which lets clear() delete the files.
    const int code = sqliteCode(error);
    return code == 11 /* SQLITE_CORRUPT */ || code == 26 /* SQLITE_NOTADB */;
}

// Prepares `sql`, binds `values` to its ? placeholders in order, and runs it. On false the cause
// stays in query.lastError(), where run() classifies it.
bool execute(QSqlQuery &query, const QString &sql, const QVariantList &values = QVariantList())
{
    if (!query.prepare(sql))
        return false;
    for (const QVariant &value : values)
        query.addBindValue(value);
    return query.exec();
}

// SQLite takes a null text for NULL.
QString text(const QString &value)
{
    // Used for every TEXT NOT NULL column, so a default-constructed QString is stored as an empty
    // string.
    return value.isNull() ? QStringLiteral("") : value;
}

qint64 msecs(const QDateTime &time)
{
    return time.toMSecsSinceEpoch();
}

QDateTime fromMsecs(const QVariant &value)
{
    // A NULL column, such as ended while an attempt is sending, becomes an invalid QDateTime.
    // Stored values are milliseconds since the epoch and are read back as UTC.
    return value.isNull() ? QDateTime() : QDateTime::fromMSecsSinceEpoch(value.toLongLong(), Qt::UTC);
}

// Indexed by the State enum values, so the order must stay Sending, Sent, Failed, Handed. These
// names are what attempts.state holds.
const char *const StateNames[] = {"sending", "sent", "failed", "handed"};

CrvC_SendHistory::State stateFromName(const QString &name)
{
    // The bound 4 is the length of StateNames.
    for (int i = 0; i < 4; ++i) {
        if (name == QLatin1String(StateNames[i]))
            return CrvC_SendHistory::State(i);
    }
    // Any name not in the table reads as Failed rather than as an error.
    return CrvC_SendHistory::State::Failed;
}

} // namespace

QString CrvC_SendHistory::defaultDirectory()
{
    // GenericDataLocation is the data folder shared by all applications, not one named after this
    // one.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QLatin1String("/orb/corvid");
}

QString CrvC_SendHistory::methodName(Method method)
{
    // These strings go into entries.method; readEntries maps every value except "upload" back to
    // Email.
    return method == Method::Upload ? QStringLiteral("upload") : QStringLiteral("e-mail");
}

QString CrvC_SendHistory::stateName(State state)
{
    // Relies on the enum values 0 to 3 lining up with StateNames.
    return QLatin1String(StateNames[int(state)]);
}

CrvC_SendHistory::State CrvC_SendHistory::Entry::state(const QDateTime &now) const
{
    // An entry with no attempts counts as failed.
    if (attempts.isEmpty())
        return State::Failed;
    const Attempt &last = attempts.last();
    // For example, an attempt started at 10:00 and still sending reads as Failed from 11:00:01,
    // since secsTo gives 3601 > 3600. At exactly 3600 seconds it still reads as Sending.
    if (last.state == State::Sending && last.started.secsTo(now) > StaleSendingSecs)
        return State::Failed;
    return last.state;
}

QString CrvC_SendHistory::Entry::outcome(const QDateTime &now) const
{
    const State current = state(now);
    // Taken before the switch because both the handed and the failed outcomes quote the last
    // attempt's detail.
    const QString detail = attempts.isEmpty() ? QString() : attempts.last().detail;
    switch (current) {
    case State::Sent:
        return QStringLiteral("sent");
    case State::Handed:
        return QLatin1String("handed to ") + detail;
    case State::Sending:
        return QStringLiteral("sending");
    case State::Failed:
        break;
    }
    // A last attempt still marked sending only reaches this point by being stale, so its empty
    // detail is replaced by "interrupted".
    const bool cutOff = !attempts.isEmpty() && attempts.last().state == State::Sending;
    return QLatin1String("failed: ") + (cutOff ? tr("interrupted") : detail);
}

bool CrvC_SendHistory::Entry::retryable(const QDateTime &now) const
{
    // Goes through state(now), so an upload stuck in sending past StaleSendingSecs becomes
    // retryable too.
    return method == Method::Upload && pageKept && state(now) == State::Failed;
}

bool CrvC_SendHistory::Entry::left(const QDateTime &now) const
{
    const State last = state(now);
    // Requires Sent or Handed where retryable() requires Failed, so for the same `now` the two are
    // never both true.
    return method == Method::Upload && pageKept && (last == State::Sent || last == State::Handed);
}

// Delegates with the default limits, MaxEntries entries and MaxBytes of stored pages.
CrvC_SendHistory::CrvC_SendHistory(const QString &directory) : CrvC_SendHistory(directory, Limits())
{
}

// Only stores the folder and the limits; nothing touches the disk until open() or the first run().
CrvC_SendHistory::CrvC_SendHistory(const QString &directory, Limits limits)
    : m_directory(directory), m_limits(limits)
{
}

CrvC_SendHistory::~CrvC_SendHistory()
{
    // Releases the named connection so Qt's process-wide registry does not keep it after the
    // object is gone.
    close();
}

QString CrvC_SendHistory::fileName() const
{
    return m_directory + QLatin1String("/history.sqlite");
}

QString CrvC_SendHistory::viewFileName() const
{
    return m_directory + QLatin1String("/view.html");
}

void CrvC_SendHistory::close()
{
    if (m_connection.isEmpty())
        return;
    {
        // The handle is scoped so it is destroyed before removeDatabase(), which otherwise warns
        // that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
    // With the name cleared, the next run() reopens the file.
    m_connection.clear();
}

bool CrvC_SendHistory::fail(const QString &what, const QString &why)
{
    // Stores the sentence for error() and returns false, so callers, including lambdas inside
    // run(), can write return fail(...).
    m_error = why.isEmpty() ? what : what + QLatin1String(": ") + why;
    return false;
}

bool CrvC_SendHistory::open(bool create)
{
    // Error and damage are reset on every call, even when a connection is already open.
    m_error.clear();
    m_damaged = false;
    if (!m_connection.isEmpty())
        return true;
    const QString file = fileName();
    if (!QFileInfo::exists(file)) {
        if (!create)
            return true; // nothing was ever recorded
        // mkpath also succeeds when the folder already exists.
        if (!QDir().mkpath(m_directory))
            return fail(tr("Cannot create the folder of the send history %1").arg(m_directory), QString());
        // Owner-only access (0700) on the folder, applied whenever a new file is about to be
        // created, whether the folder was just made or already there.
        QFile::setPermissions(m_directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    } else if (!QFileInfo(file).isFile()) {
        // A directory or any other non-file at that path is reported as damage without trying to
        // open it.
        m_damaged = true;
        return fail(tr("The send history %1 is damaged").arg(file), tr("not a file"));
    }

    // Each object needs its own name in Qt's process-wide connection registry. The atomic counter
    // keeps names distinct across objects and threads, e.g. CrvC_SendHistory-1,
    // CrvC_SendHistory-2.
    static QAtomicInteger<quint64> counter;
    const QString name = QStringLiteral("CrvC_SendHistory-%1").arg(++counter);
    bool opened = false;
    QString why;
    {
        // Scoped like close(), so no handle outlives the removal of a failed connection below.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(BusyTimeoutMs));
        // isValid() is false when the QSQLITE driver is not available, and then open() is not
        // attempted. The error is read either way.
        opened = db.isValid() && db.open();
        why = reason(db.lastError());
    }
    if (!opened) {
        QSqlDatabase::removeDatabase(name);
        return fail(tr("Cannot open the send history %1").arg(file), why);
    }
    // From here on, any failure must go through close() to undo the registration.
    m_connection = name;

    // Inspects the file before writing anything to it: user_version gives the schema age, and the
    // table list tells a new empty file from some other database.
    QSqlQuery setup(QSqlDatabase::database(m_connection, false));
    int version = -1;
    QStringList tables;
    // If this read fails, version stays -1 and the file counts as damaged, with SQLite's reason.
    if (setup.exec(QStringLiteral("PRAGMA user_version")) && setup.next())
        version = setup.value(0).toInt();
    if (version >= 0 && setup.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"))) {
        while (setup.next())
            tables << setup.value(0).toString();
    } else {
        // A failed table listing is handled like a failed version read.
        version = -1;
    }
    QString damage;
    // The cases are checked in order: unreadable; newer schema; version 0 with tables already
    // present, which is some other SQLite database. A version-0 file with no tables is a fresh
    // file to set up.
    if (version < 0)
        damage = reason(setup.lastError());
    else if (version > SchemaVersion)
        damage = tr("written by a newer version of Corvid");
    else if (version == 0 && !tables.isEmpty())
        damage = tr("not a send history");
    // Only checked for a file claiming the current schema. When several tables are missing, the
    // message names the last one.
    for (const char *table : {"entries", "attempts", "pages"}) {
        if (version == SchemaVersion && !tables.contains(QLatin1String(table)))
            damage = tr("the table %1 is missing").arg(QLatin1String(table));
    }
    if (!damage.isEmpty()) {
        // The query is finished before close() so no statement stays active on the connection
        // being removed.
        setup.finish();
        close();
        m_damaged = true;
        return fail(tr("The send history %1 is damaged").arg(file), damage);
    }
    // Pages removed by retention give their space back to the file system;
    // set before anything else is written to a new file.
    if (version == 0)
        setup.exec(QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL"));
    // A commit is atomic without waiting for the disk: a crash loses at most
    // the last changes, never leaves half of one.
    setup.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    setup.exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    setup.finish();
    // A current file needs no setup; version 0 falls through to create the tables.
    if (version == SchemaVersion)
        return true;
    // Setup runs as one write transaction, so the tables and user_version appear together. run()
    // sees m_connection already set and does not call open() again. IF NOT EXISTS lets a second
    // process doing the same setup find the tables already made.
    const bool created = run(true, [](QSqlQuery &query) {
        return query.exec(
                   QStringLiteral("CREATE TABLE IF NOT EXISTS entries(id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                  "time INTEGER NOT NULL, project TEXT NOT NULL, design TEXT NOT NULL, "
                                  "method TEXT NOT NULL, destination TEXT NOT NULL, "
                                  "domain TEXT NOT NULL, regid TEXT NOT NULL, bytes INTEGER NOT NULL, "
                                  "sha256 TEXT NOT NULL, stored INTEGER NOT NULL)"))
               && query.exec(
                   QStringLiteral("CREATE TABLE IF NOT EXISTS attempts(id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                  "entry INTEGER NOT NULL, started INTEGER NOT NULL, ended INTEGER, "
                                  "state TEXT NOT NULL, detail TEXT NOT NULL, "
                                  "exit_status INTEGER NOT NULL, http_status INTEGER NOT NULL, "
                                  "automatic INTEGER NOT NULL)"))
               && query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS attempts_entry ON attempts(entry)"))
               && query.exec(QStringLiteral(
                   "CREATE TABLE IF NOT EXISTS pages(entry INTEGER PRIMARY KEY, data BLOB NOT NULL)"))
               && query.exec(QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion));
    });
    // Restricts the file to its owner, whether or not setup succeeded.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    if (!created)
        close();
    return created;
}

bool CrvC_SendHistory::run(bool write, const std::function<bool(QSqlQuery &)> &work)
{
    // Cleared first so that a success leaves error() empty.
    m_error.clear();
    if (m_connection.isEmpty()) {
        // Reads pass write=false, so a missing file is not created. open() then returns true
        // without a connection.
        if (!open(write))
            return false;
        if (m_connection.isEmpty())
            return true; // no file: an empty history
        m_error.clear();
    }
    const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    for (int attempt = 1;; ++attempt) {
        // A fresh query on each try, so a retry starts with no leftover bindings or results.
        QSqlQuery query(db);
        // Forward-only results avoid caching rows; readEntries and prune only step forward.
        query.setForwardOnly(true);
        QSqlError error;
        // BEGIN IMMEDIATE takes the write lock at the start, so a conflict with another writer
        // shows up here, before `work` runs. This is what makes claimRetry's check and insert one
        // step.
        if (write && !query.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
            error = query.lastError();
        } else {
            const bool done = work(query);
            error = query.lastError();
            // Releases the last statement's result set before COMMIT or the next use of the
            // connection.
            query.finish();
            // A read needs no commit. A write succeeds only when both `work` and COMMIT succeed.
            if (done && (!write || query.exec(QStringLiteral("COMMIT"))))
                return true;
            // A failed COMMIT's error replaces the error of `work`'s last statement.
            if (done)
                error = query.lastError();
            // Any failed write is rolled back on its own query, so a later try or call starts
            // outside a transaction.
            if (write) {
                QSqlQuery rollback(db);
                rollback.exec(QStringLiteral("ROLLBACK"));
            }
            if (!error.isValid())
                return false; // refused by `work`, which said why
        }
        // For example, with MaxBusyRetries at 5, tries 1 to 4 that hit busy sleep 50, 100, 150 and
        // 200 ms and repeat the whole transaction, including `work`; a busy fifth try fails.
        if (isBusy(error) && attempt < MaxBusyRetries) {
            QThread::msleep(50 * attempt);
            continue;
        }
        // Any other error, or a busy last try, ends the call. m_damaged is set for the damage
        // codes and reset for every other error.
        m_damaged = isDamage(error);
        return fail(m_damaged ? tr("The send history %1 is damaged").arg(fileName())
                              : tr("Cannot use the send history %1").arg(fileName()),
                    reason(error));
    }
}

void CrvC_SendHistory::vacuum()
{
    // Steps to the end: each step gives free pages back to the file system.
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    // Runs on the open connection outside run(). Its result is ignored; a failure only leaves free
    // pages inside the file.
    if (query.exec(QStringLiteral("PRAGMA incremental_vacuum")))
        while (query.next()) {
        }
}

bool CrvC_SendHistory::readEntries(QSqlQuery &query, qint64 onlyId, QList<Entry> *result)
{
    // An onlyId of 0 or less reads every entry, and a positive id restricts both queries. The id
    // is formatted into the SQL as a number.
    const QString filter = onlyId > 0 ? QStringLiteral(" WHERE id = %1").arg(onlyId) : QString();
    if (!execute(query, QLatin1String("SELECT id, time, project, design, method, destination, domain, regid, "
                                      "bytes, sha256, stored FROM entries")
                            + filter + QLatin1String(" ORDER BY id DESC")))
        return false;
    // Maps each entry id to its position in `result`, so attempts are attached in a single pass
    // over the second query.
    QHash<qint64, int> index;
    while (query.next()) {
        Entry e;
        e.id = query.value(0).toLongLong();
        e.time = fromMsecs(query.value(1));
        e.project = query.value(2).toString();
        e.design = query.value(3).toString();
        // Any method text other than "upload" reads as Email.
        e.method = query.value(4).toString() == QLatin1String("upload") ? Method::Upload : Method::Email;
        e.destination = query.value(5).toString();
        e.domain = query.value(6).toString();
        e.regid = query.value(7).toString();
        e.bytes = query.value(8).toLongLong();
        e.sha256 = query.value(9).toByteArray();
        // The stored column holds the compressed page's size, so 0 means the page was not kept.
        e.pageKept = query.value(10).toLongLong() > 0;
        index.insert(e.id, result->size());
        result->append(e);
    }
    const QString attemptFilter = onlyId > 0 ? QStringLiteral(" WHERE entry = %1").arg(onlyId) : QString();
    if (!execute(query, QLatin1String("SELECT entry, id, started, ended, state, detail, exit_status, "
                                      "http_status, automatic FROM attempts")
                            + attemptFilter + QLatin1String(" ORDER BY id")))
        return false;
    // Attempts arrive oldest first by id. An attempt whose entry is not in this result is skipped.
    while (query.next()) {
        const auto found = index.constFind(query.value(0).toLongLong());
        if (found == index.constEnd())
            continue;
        Attempt a;
        a.id = query.value(1).toLongLong();
        a.started = fromMsecs(query.value(2));
        a.ended = fromMsecs(query.value(3));
        a.state = stateFromName(query.value(4).toString());
        a.detail = query.value(5).toString();
        a.exitStatus = query.value(6).toInt();
        a.httpStatus = query.value(7).toInt();
        a.automatic = query.value(8).toBool();
        (*result)[*found].attempts.append(a);
    }
    return true;
}

bool CrvC_SendHistory::prune(QSqlQuery &query)
{
    // Walks entries newest first, adding up stored page sizes, and drops every entry after the
    // first that would break either limit.
    if (!execute(query, QStringLiteral("SELECT id, stored FROM entries ORDER BY id DESC")))
        return false;
    QVariantList drop;
    qint64 total = 0;
    int kept = 0;
    while (query.next()) {
        total += query.value(1).toLongLong();
        // The newest entry is always kept, even when its page alone exceeds maxBytes. For example,
        // with 200 MiB, stored sizes of 150, 30 and 40 MiB (newest first) keep 150 and 30 and drop
        // 40, since the total reaches 220. The total still counts dropped pages and only grows, so
        // every older entry is dropped too.
        if (kept > 0 && (kept >= m_limits.maxEntries || total > m_limits.maxBytes))
            drop << query.value(0);
        else
            ++kept;
    }
    // Dependent rows are deleted before the entry, inside the caller's transaction, so a failure
    // rolls all of it back.
    for (const QVariant &id : drop) {
        if (!execute(query, QStringLiteral("DELETE FROM pages WHERE entry = ?"), {id})
            || !execute(query, QStringLiteral("DELETE FROM attempts WHERE entry = ?"), {id})
            || !execute(query, QStringLiteral("DELETE FROM entries WHERE id = ?"), {id}))
            return false;
    }
    return true;
}

qint64 CrvC_SendHistory::addEntry(const Entry &entry, const QByteArray &page, qint64 *attemptId)
{
    // A page over maxBytes is not compressed at all. One that fits raw can still be too large once
    // compressed, which the next check catches.
    QByteArray stored = page.size() <= m_limits.maxBytes ? qCompress(page) : QByteArray();
    if (stored.size() > m_limits.maxBytes)
        stored.clear(); // recorded, but too large to keep
    // The size and hash describe the whole page even when its stored copy is dropped.
    return insert(entry, page.size(), QCryptographicHash::hash(page, QCryptographicHash::Sha256).toHex(),
                  stored, attemptId);
}

qint64 CrvC_SendHistory::addEntry(const Entry &entry, const QString &path, qint64 *attemptId)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return addEntry(entry, QByteArray(), attemptId); // the send fails too; its try is recorded
    // A file within the limit is read whole and handled like an in-memory page.
    if (file.size() <= m_limits.maxBytes)
        return addEntry(entry, file.readAll(), attemptId);
    QCryptographicHash sha(QCryptographicHash::Sha256);
    sha.addData(&file);
    // With nothing stored, the entry keeps the file's size and hash, but pageKept reads false.
    return insert(entry, file.size(), sha.result().toHex(), QByteArray(), attemptId);
}

qint64 CrvC_SendHistory::insert(const Entry &entry, qint64 bytes, const QByteArray &sha,
                                const QByteArray &stored, qint64 *attemptId)
{
    qint64 id = 0;
    // An invalid entry.time is replaced by the current UTC time. The same instant also starts the
    // first attempt.
    const qint64 now = msecs(entry.time.isValid() ? entry.time : QDateTime::currentDateTimeUtc());
    // The entry, its page, its first attempt and pruning share one write transaction, so a failure
    // leaves none of them behind.
    const bool done = run(true, [&](QSqlQuery &query) {
        if (!execute(query,
                     QStringLiteral("INSERT INTO entries(time, project, design, method, destination, domain, "
                                    "regid, bytes, sha256, stored) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                     {now, text(entry.project), text(entry.design), methodName(entry.method),
                      text(entry.destination), text(entry.domain), text(entry.regid), bytes,
                      QString::fromLatin1(sha), qint64(stored.size())}))
            return false;
        // AUTOINCREMENT rowids start at 1 and are never reused, so 0 is free to mean failure and
        // pruned ids do not come back.
        id = query.lastInsertId().toLongLong();
        // An empty stored page adds no pages row, and the entry's stored column is then 0.
        if (!stored.isEmpty()
            && !execute(query, QStringLiteral("INSERT INTO pages(entry, data) VALUES(?, ?)"), {id, stored}))
            return false;
        // exit_status -1 and http_status 0 match the Attempt defaults for an attempt that has not
        // ended.
        if (!execute(query,
                     QStringLiteral("INSERT INTO attempts(entry, started, state, detail, exit_status, "
                                    "http_status, automatic) VALUES(?, ?, 'sending', '', -1, 0, 0)"),
                     {id, now}))
            return false;
        *attemptId = query.lastInsertId().toLongLong();
        // Pruning runs after the insert, so the new entry is the newest one and is never dropped
        // itself.
        return prune(query);
    });
    if (!done)
        return 0;
    // Runs after the commit to return the space freed by pruning.
    vacuum();
    return id;
}

qint64 CrvC_SendHistory::addAttempt(qint64 id, bool automatic)
{
    qint64 attempt = 0;
    const bool done = run(true, [&](QSqlQuery &query) {
        // The check runs inside the write transaction, so the entry cannot be removed between the
        // check and the insert.
        if (!execute(query, QStringLiteral("SELECT id FROM entries WHERE id = ?"), {id}))
            return false;
        if (!query.next())
            return fail(tr("The send history has no entry %1").arg(id), QString());
        if (!execute(query,
                     QStringLiteral("INSERT INTO attempts(entry, started, state, detail, exit_status, "
                                    "http_status, automatic) VALUES(?, ?, 'sending', '', -1, 0, ?)"),
                     {id, msecs(QDateTime::currentDateTimeUtc()), automatic ? 1 : 0}))
            return false;
        attempt = query.lastInsertId().toLongLong();
        return true;
    });
    return done ? attempt : 0;
}

bool CrvC_SendHistory::finishAttempt(qint64 attemptId, State state, const QString &detail, int exitStatus,
                                     int httpStatus)
{
    // numRowsAffected is 1 only when the attempt exists. Otherwise the call fails with a not-found
    // error and the transaction is rolled back.
    return run(true, [&](QSqlQuery &query) {
        return execute(
                   query,
                   QStringLiteral("UPDATE attempts SET ended = ?, state = ?, detail = ?, exit_status = ?, "
                                  "http_status = ? WHERE id = ?"),
                   {msecs(QDateTime::currentDateTimeUtc()), stateName(state), text(detail), exitStatus,
                    httpStatus, attemptId})
               && (query.numRowsAffected() == 1
                   || fail(tr("The send history has no attempt %1").arg(attemptId), QString()));
    });
}

bool CrvC_SendHistory::setDestination(qint64 id, const QString &destination, const QString &domain,
                                      const QString &regid)
{
    // Replaces all three fields together; null strings are stored as empty through text().
    return run(true, [&](QSqlQuery &query) {
        return execute(
                   query,
                   QStringLiteral("UPDATE entries SET destination = ?, domain = ?, regid = ? WHERE id = ?"),
                   {text(destination), text(domain), text(regid), id})
               && (query.numRowsAffected() == 1
                   || fail(tr("The send history has no entry %1").arg(id), QString()));
    });
}

bool CrvC_SendHistory::entries(QList<Entry> *result)
{
    result->clear();
    // A read run: with no file at all, this gives an empty list and true.
    return run(false, [&](QSqlQuery &query) { return readEntries(query, 0, result); });
}

bool CrvC_SendHistory::entry(qint64 id, Entry *result)
{
    QList<Entry> found;
    // A missing entry, or no file at all, yields an empty list and the not-found error below.
    if (!run(false, [&](QSqlQuery &query) { return readEntries(query, id, &found); }))
        return false;
    if (found.isEmpty())
        return fail(tr("The send history has no entry %1").arg(id), QString());
    *result = found.first();
    return true;
}

bool CrvC_SendHistory::page(qint64 id, QByteArray *result)
{
    Entry e;
    // Reads the entry first for pageKept and its hash, in a read separate from the page query
    // below.
    if (!entry(id, &e))
        return false;
    if (!e.pageKept)
        return fail(tr("The page of entry %1 was too large to be kept").arg(id), QString());
    QByteArray stored;
    if (!run(false, [&](QSqlQuery &query) {
            if (!execute(query, QStringLiteral("SELECT data FROM pages WHERE entry = ?"), {id}))
                return false;
            if (query.next())
                stored = query.value(0).toByteArray();
            return true;
        }))
        return false;
    *result = qUncompress(stored);
    if (stored.isEmpty()
        || QCryptographicHash::hash(*result, QCryptographicHash::Sha256).toHex() != e.sha256) {
        result->clear();
        m_damaged = true;
        return fail(tr("The send history %1 is damaged").arg(fileName()),
                    tr("the page of entry %1 does not match its SHA-256").arg(id));
    }
    return true;
}

bool CrvC_SendHistory::remove(qint64 id)
{
    Entry e;
    // Looked up first, so a missing id fails with a not-found error instead of a delete of nothing
    // succeeding.
    if (!entry(id, &e))
        return false;
    const bool removed = run(true, [&](QSqlQuery &query) {
        return execute(query, QStringLiteral("DELETE FROM pages WHERE entry = ?"), {id})
               && execute(query, QStringLiteral("DELETE FROM attempts WHERE entry = ?"), {id})
               && execute(query, QStringLiteral("DELETE FROM entries WHERE id = ?"), {id});
    });
    if (removed)
        vacuum();
    return removed;
}

bool CrvC_SendHistory::clear()
{
    // The browser copy is removed first, whatever then happens to the history.
    QFile::remove(viewFileName());
    // A damaged file makes open() fail, but it is handled below rather than returned.
    if (!open(false) && !m_damaged)
        return false;
    if (m_damaged) {
        // Drops any connection still held before the files are deleted; close() does nothing when
        // there is none.
        close();
        const QString file = fileName();
        // Removes the database and its rollback-journal, WAL and shared-memory companions; the
        // empty suffix is the database file itself.
        for (const char *suffix : {"", "-journal", "-wal", "-shm"}) {
            const QString path = file + QLatin1String(suffix);
            if (QFileInfo::exists(path) && !QFile::remove(path))
                return fail(tr("Cannot remove the send history %1").arg(path), QString());
        }
        m_damaged = false;
        m_error.clear();
        return true;
    }
    if (m_connection.isEmpty())
        return true; // nothing was ever recorded
    // Deleting rows keeps the file and its schema, so connections that other objects hold on the
    // file stay usable.
    const bool cleared = run(true, [](QSqlQuery &query) {
        return query.exec(QStringLiteral("DELETE FROM pages"))
               && query.exec(QStringLiteral("DELETE FROM attempts"))
               && query.exec(QStringLiteral("DELETE FROM entries"));
    });
    if (cleared)
        vacuum();
    return cleared;
}

qint64 CrvC_SendHistory::claimRetry(qint64 id, bool again)
{
    qint64 attempt = 0;
    // One `now` serves every state test and the new attempt's start, so the checks agree with each
    // other.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const bool done = run(true, [&](QSqlQuery &query) {
        QList<Entry> found;
        // Reading inside the write transaction makes the check and the insert atomic. A competing
        // claim waits at BEGIN IMMEDIATE and then finds this attempt sending.
        if (!readEntries(query, id, &found))
            return false;
        if (found.isEmpty())
            return fail(tr("The send history has no entry %1").arg(id), QString());
        const Entry &entry = found.first();
        // A stale sending reads as Failed here, so an attempt cut off more than an hour ago can be
        // claimed again.
        if (entry.state(now) == State::Sending)
            return fail(tr("Report %1 is being sent already").arg(id), QString());
        // Passes when the entry is retryable, or when `again` is set and the report already left.
        // Anything else is refused, and the message quotes its outcome.
        if (!entry.retryable(now) && !(again && entry.left(now)))
            return fail(entry.left(now) ? tr("Report %1 has left already (%2); send it again only when you "
                                             "mean to")
                                              .arg(id)
                                              .arg(entry.outcome(now))
                                        : tr("Report %1 is not an upload with its page kept (%2)")
                                              .arg(id)
                                              .arg(entry.outcome(now)),
                        QString());
        if (!execute(query,
                     QStringLiteral("INSERT INTO attempts(entry, started, state, detail, exit_status, "
                                    "http_status, automatic) VALUES(?, ?, 'sending', '', -1, 0, 0)"),
                     {id, msecs(now)}))
            return false;
        attempt = query.lastInsertId().toLongLong();
        return true;
    });
    return done ? attempt : 0;
}
