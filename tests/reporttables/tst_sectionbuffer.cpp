#include "report/SectionBuffer.h"

#include <QTemporaryDir>
#include <QTest>

// A large section must come back whole and in order, whether it went to a
// temporary file, stayed in memory for want of a temporary folder, or went in
// part to an outlet.
class tst_SectionBuffer : public QObject
{
    Q_OBJECT

    static constexpr int NoOutlet = 0, Takes = 1, DeclinesFirst = 2;

private Q_SLOTS:
    void roundTrip_data()
    {
        QTest::addColumn<int>("pieces");
        QTest::addColumn<bool>("tempUsable");
        QTest::addColumn<int>("large"); // bytes of one piece after the first tenth
        QTest::addColumn<int>("outlet");
        QTest::newRow("small, in memory") << 10 << true << 0 << NoOutlet;
        QTest::newRow("spilled to a file") << 60000 << true << 0 << NoOutlet;
        QTest::newRow("no temporary folder") << 60000 << false << 0 << NoOutlet;
        QTest::newRow("one piece of three slices") << 60000 << true << (3 << 20) << NoOutlet;
        QTest::newRow("one piece of three slices, in memory") << 60000 << false << (3 << 20) << NoOutlet;
        QTest::newRow("a piece just short of a slice") << 20 << true << (1 << 20) - 1 << NoOutlet;
        QTest::newRow("to an outlet") << 60000 << true << (3 << 20) << Takes;
        QTest::newRow("an outlet that declines") << 60000 << true << 0 << DeclinesFirst;
    }

    void roundTrip()
    {
        QFETCH(int, pieces);
        QFETCH(bool, tempUsable);
        QFETCH(int, large);
        QFETCH(int, outlet);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray oldTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(dir.path() + (tempUsable ? "" : "/missing")));

        QByteArray expected;
        QByteArray drained;
        int offers = 0;
        {
            CrvC_SectionBuffer buffer;
            if (outlet != NoOutlet) {
                // One that declines the first slice and would take the next.
                buffer.setOutlet([&](QByteArrayView slice) {
                    if (outlet == DeclinesFirst && offers++ == 0)
                        return false;
                    drained += slice;
                    return true;
                });
            }
            for (int i = 0; i < pieces; ++i) {
                if (i == pieces / 10) {
                    QByteArray piece(large, 'x');
                    for (int at = 0; at < large; at += 4099)
                        piece[at] = char('a' + at % 26);
                    buffer += QByteArrayView(piece);
                    buffer += QByteArrayView(); // nothing
                    expected += piece;
                }
                // Text with characters of two, three and four UTF-8 bytes.
                const QString text = QStringLiteral("<LI>cell %1 \u00e9\u20ac\U0001F600</LI>\n").arg(i);
                buffer += QStringView(text);
                expected += text.toUtf8();
                buffer += QByteArrayView("|");
                expected += '|';
            }
            QCOMPARE(buffer.size(), qint64(expected.size()));
            const qsizetype taken = drained.size();
            int slices = 0;
            QVERIFY(buffer.drain([&](const QByteArray &slice) {
                QVERIFY(slice.size() <= 1 << 20);
                drained += slice;
                ++slices;
            }));
            QCOMPARE(drained, expected);
            QVERIFY(buffer.isEmpty());
            QCOMPARE(slices > 1, expected.size() - taken > 1 << 20);
            QCOMPARE(offers, outlet == DeclinesFirst ? 1 : 0);
            QCOMPARE(taken > 0, outlet == Takes);
        }
        // Nothing is left behind in the temporary folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
        qputenv("TMPDIR", oldTemp);
    }
};

QTEST_GUILESS_MAIN(tst_SectionBuffer)
#include "tst_sectionbuffer.moc"
