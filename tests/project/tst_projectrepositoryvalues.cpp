/*
 * Runs ProjectRepositoryValues against real project files in the test environment. A report reads
 * the project identifier and the send iteration, countSend stores the next counter, and
 * projectAgeInDays turns the creation stamp into days. Each reportsAndSends row gets its own
 * folder, optionally with a damaged repository or a preset counter. It then runs a report, a send
 * and a second report, and checks what was stored and which files exist. projectAge writes a
 * creation stamp, or lets orb create the project, and compares the age against a given day.
 */
#include "common/TestEnvironment.h"

#include "host/project/OrbProject.h"
#include "host/project/RepositoryAccess.h"
#include "project/ProjectRepositoryValues.h"

#include <QRegularExpression>
#include <QUuid>
#include <QtTest>

// Corvid's values in the project repository: the project identifier, the
// send counter across reports and sends, and the project's age.
class TestProjectRepositoryValues : public QObject
{
    Q_OBJECT
    CorvidTest::Environment m_env;
    // The shared instance serves every row; rows differ only in the project path they pass.
    const ProjectRepositoryValues &values = ProjectRepositoryValues::instance();

    // A stored value, read without creating a repository.
    static QString stored(const QString &project, const char *key)
    {
        // Starts empty, which is what the rows compare against when nothing is stored.
        QString value;
        RepositoryAccess::read(project, QStringLiteral("Corvid"), QStringLiteral("DesignDataCollection"),
                               QLatin1String(key), &value);
        return value;
    }

    // The identifier and iteration one report shows.
    QStringList report(const QString &project)
    {
        // A fresh random 32-hex-digit candidate is offered on every call, so a second report
        // matches the first only when the project keeps the identifier it stored.
        return {values.projectIdentifier(project, QUuid::createUuid().toString(QUuid::Id128)),
                values.sendIteration(project)};
    }

private Q_SLOTS:
    void reportsAndSends_data()
    {
        QTest::addColumn<QString>("project");       // "new", "damaged" repository, "missing" file
        QTest::addColumn<QString>("storedCounter"); // before the first report; empty: none
        QTest::addColumn<QString>("firstIteration");
        QTest::addColumn<QString>("counterAfterSend"); // stored after the first send
        QTest::addColumn<QString>("secondIteration");

        // A new project shows 1, the send stores 2, and the next report shows 2.
        QTest::newRow("new project") << "new" << QString() << "1"
                                     << "2"
                                     << "2";
        // With no project file nothing is stored, so every report shows 1 and a new identifier.
        QTest::newRow("no project file") << "missing" << QString() << "1" << QString() << "1";
        // Unreadable is not empty: the page shows no values, nothing is stored.
        QTest::newRow("damaged repository") << "damaged" << QString() << QString() << QString() << QString();
        // A counter that is not a number is shown as 1 and left untouched by the send.
        QTest::newRow("counter abc") << "new"
                                     << "abc"
                                     << "1"
                                     << "abc"
                                     << "1";
        // 007 is read as 7 and stored back as 8, without the zeros.
        QTest::newRow("leading zeros") << "new"
                                       << "007"
                                       << "7"
                                       << "8"
                                       << "8";
        // The counter is 64 bits wide and stops at its maximum instead of wrapping.
        QTest::newRow("one below the cap") << "new"
                                           << "9223372036854775806"
                                           << "9223372036854775806"
                                           << "9223372036854775807"
                                           << "9223372036854775807";
        QTest::newRow("at the cap") << "new"
                                    << "9223372036854775807"
                                    << "9223372036854775807"
                                    << "9223372036854775807"
                                    << "9223372036854775807";
        // One past the signed 64-bit maximum does not parse, so it behaves like abc.
        QTest::newRow("beyond 64 bits") << "new"
                                        << "9223372036854775808"
                                        << "1"
                                        << "9223372036854775808"
                                        << "1";
    }

    void reportsAndSends()
    {
        QFETCH(QString, project);
        QFETCH(QString, storedCounter);
        // Each row's folder is named after its data tag, so no two rows share a repository.
        const QString name = QLatin1String("sends-") + QLatin1String(QTest::currentDataTag());
        const QString dir = m_env.path(name);
        QVERIFY(QDir().mkpath(dir));
        // Only the new and damaged rows write the project file; the missing row keeps just the
        // path.
        const bool exists = project == QLatin1String("new") || project == QLatin1String("damaged");
        const QString file = exists ? m_env.write(name + QLatin1String("/p.orb"), "<project/>")
                                    : dir + QLatin1String("/p.orb");
        // Plain text repeated 100 times is written as the repository file in the damaged row.
        const QByteArray damage = QByteArray("this is not SQLite at all, just text\n").repeated(100);
        if (project == QLatin1String("damaged"))
            m_env.write(name + QLatin1String("/p.orbrepo"), damage);
        // Stored before the first report, so that report reads the preset counter.
        if (!storedCounter.isEmpty())
            values.setValue(file, QLatin1String(ProjectRepositoryValues::SendIterationKey), storedCounter);

        // Only a new project keeps its identifier: the missing project stores nothing, and the
        // damaged repository cannot be read.
        const bool kept = project == QLatin1String("new");
        const QStringList first = report(file);
        const bool unreadable = project == QLatin1String("damaged");
        // A readable identifier is 32 lower-case hex digits, the Id128 form; a damaged repository
        // gives an empty one.
        QVERIFY2(unreadable ? first[0].isEmpty()
                            : QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(first[0]).hasMatch(),
                 qPrintable(first[0]));
        QTEST(first[1], "firstIteration");
        QCOMPARE(stored(file, ProjectRepositoryValues::ProjectIdKey), kept ? first[0] : QString());
        // countSend gets the iteration that the report showed and stores the next one where it
        // can.
        values.countSend(file, first[1]);
        QTEST(stored(file, ProjectRepositoryValues::SendIterationKey), "counterAfterSend");
        const QStringList second = report(file);
        QTEST(second[1], "secondIteration");
        // The identifiers match for a new project, which stored it, and for a damaged one, where
        // both are empty.
        QCOMPARE(second[0] == first[0], kept || unreadable);

        // p.orbrepo sits beside p.orb only when the project file exists; a missing project leaves
        // the folder empty.
        QCOMPARE(QDir(dir).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 exists ? QStringList({"p.orb", "p.orbrepo"}) : QStringList());
        // A damaged repository is left for the user to look at, not replaced.
        if (project == QLatin1String("damaged"))
            QCOMPARE(CorvidTest::readFile(dir + QLatin1String("/p.orbrepo")), damage);
    }

    void projectAge_data()
    {
        QTest::addColumn<QString>("stamp"); // "created": made by orb today
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("age");

        const QDate march17(2024, 3, 17);
        // The age is today minus the stamp's date in days: from day 1 to day 17 of the same month
        // is 16.
        QTest::newRow("1 March read on 17 March") << "2024-03-01" << march17 << "16";
        // Only the date part counts: the late time and the offset do not move it to the next day.
        QTest::newRow("date and time with offset") << "2024-03-01T23:59:59+01:00" << march17 << "16";
        // A stamp after today gives a negative age; it is not clamped.
        QTest::newRow("in the future") << "2024-03-20" << march17 << "-3";
        // An invalid month gives an empty string, not a number.
        QTest::newRow("thirteenth month") << "2024-13-01" << march17 << QString();
        QTest::newRow("created by orb") << "created" << QDate::currentDate() << "0";
    }

    void projectAge()
    {
        QFETCH(QString, stamp);
        QFETCH(QDate, today);
        const QString project = m_env.path(QStringLiteral("age-%1.orb").arg(QTest::currentDataTag()));
        if (stamp == QLatin1String("created")) {
            QString error;
            QVERIFY2(OrbProject::createProject(project, {}, &error), qPrintable(error));
            today = QDate::currentDate(); // the day it was created, also just after midnight
        } else {
            CorvidTest::writeFile(project, "<project/>");
            // The creation stamp is written where orb keeps it, so the age is read from this
            // value.
            QVERIFY(RepositoryAccess::write(project, QLatin1String(RepositoryAccess::CreationSection),
                                            QLatin1String(RepositoryAccess::CreationSubSection),
                                            QLatin1String(RepositoryAccess::CreationKey), stamp));
        }
        // The age comes back as text and is compared with the row's string.
        QTEST(values.projectAgeInDays(project, today), "age");
    }
};

QTEST_GUILESS_MAIN(TestProjectRepositoryValues)
#include "tst_projectrepositoryvalues.moc"
