// Cutting texts to a size never splits a character the user sees as one.
#include "base/Graphemes.h"

#include <QTest>

// Registers TextMeasure with the meta-type system so it can be a QTest data column and be read
// back by QFETCH in cut().
Q_DECLARE_METATYPE(TextMeasure)

class GraphemesTest : public QObject {
    Q_OBJECT

private slots:
    // Each row gives a text, a limit, the measure the limit counts in and the exact prefix that
    // cutAtGrapheme must return.
    void cut_data();
    void cut();
    void tail_data();
    void tail();
};

namespace {

const QString thumbsUp = QStringLiteral("👍");             // one surrogate pair
const QString flag = QStringLiteral("🇩🇪");                // two regional indicators, four units
const QString family = QStringLiteral("👩\u200D👩\u200D👧"); // a joined sequence, eight units
const QString accented = QStringLiteral("e\u0301");       // a letter and its combining mark

} // namespace

void GraphemesTest::cut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("limit");
    QTest::addColumn<TextMeasure>("measure");
    QTest::addColumn<QString>("expected");

    const auto units = TextMeasure::utf16Units;
    const auto bytes = TextMeasure::utf8Bytes;
    const auto graphemes = TextMeasure::graphemes;
    // Nine plain letters put the limit of 10 or 11 units right inside the character that follows.
    // For example, a9 + thumbsUp is 11 units, so a limit of 10 would keep half a surrogate pair.
    const QString a9(9, u'a');

    QTest::newRow("ASCII shorter than the limit") << QStringLiteral("abc") << qsizetype(5) << units << "abc";
    QTest::newRow("ASCII exactly at the limit") << QStringLiteral("abcde") << qsizetype(5) << units << "abcde";
    QTest::newRow("ASCII one over the limit") << QStringLiteral("abcdef") << qsizetype(5) << units << "abcde";
    QTest::newRow("empty text") << QString() << qsizetype(5) << units << QString();
    QTest::newRow("no room at all") << QStringLiteral("abc") << qsizetype(0) << units << QString();
    QTest::newRow("emoji across the limit") << a9 + thumbsUp << qsizetype(10) << units << a9;
    QTest::newRow("emoji just fits") << a9 + thumbsUp << qsizetype(11) << units << a9 + thumbsUp;
    // "ab" plus the flag is 6 units; a limit of 5 would keep three of the flag's four units, so
    // the whole flag goes.
    QTest::newRow("flag across the limit") << QStringLiteral("ab") + flag << qsizetype(5) << units << "ab";
    // Two flags are 8 units. A limit of 6 holds the first flag's 4 units and half of the second's,
    // so only the first flag stays. The pairing of indicators starts from the front of the text.
    QTest::newRow("flag after a flag") << flag + flag << qsizetype(6) << units << flag;
    // "x" plus the family is 9 units. A limit of 8 drops the whole joined sequence, even though
    // its first person would fit.
    QTest::newRow("joined family across the limit") << QStringLiteral("x") + family << qsizetype(8) << units << "x";
    // a9 plus the accented letter is 11 units. A limit of 10 would keep the "e" without its mark,
    // so both are dropped.
    QTest::newRow("combining mark across the limit") << a9 + accented << qsizetype(10) << units << a9;
    QTest::newRow("combining mark kept with its letter")
        << a9 + accented + "b" << qsizetype(11) << units << a9 + accented;
    // When the first character alone is longer than the limit, the result is empty rather than a
    // partial character.
    QTest::newRow("first character alone too long") << thumbsUp + "a" << qsizetype(1) << units << QString();
    // With the graphemes measure, the thumb, the accented letter and the flag each count one. A
    // limit of 4 therefore keeps those three and one "a".
    QTest::newRow("graphemes: emoji and accent count once")
        << thumbsUp + accented + flag + "abc" << qsizetype(4) << graphemes << thumbsUp + accented + flag + "a";
    QTest::newRow("graphemes: fewer than the limit")
        << accented + accented << qsizetype(3) << graphemes << accented + accented;
    QTest::newRow("bytes: ASCII at the limit") << QStringLiteral("abcd") << qsizetype(4) << bytes << "abcd";
    // "é" is two bytes, the thumb four: the thumb does not fit in the five bytes left after "é".
    QTest::newRow("bytes: accent fits, emoji does not")
        << QStringLiteral("é") + "a" + thumbsUp << qsizetype(6) << bytes << QStringLiteral("éa");
    // In UTF-8 "ab" is 2 bytes, "e" 1 and the combining acute 2. The "e" alone would fit in 4
    // bytes, but with its mark the sequence needs 5, so it is left out whole.
    QTest::newRow("bytes: a combining sequence stays whole")
        << QStringLiteral("ab") + accented << qsizetype(4) << bytes << "ab";
}

void GraphemesTest::cut()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, limit);
    QFETCH(TextMeasure, measure);
    QFETCH(QString, expected);
    QCOMPARE(cutAtGrapheme(text, limit, measure), expected);
}

// No measure column is given. The rows only work out when the limit counts UTF-16 units: "x" plus
// the flag is 5 units and a limit of 4 keeps exactly the flag.
void GraphemesTest::tail_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("limit");
    QTest::addColumn<QString>("expected");

    QTest::newRow("fits") << QStringLiteral("abc") << qsizetype(3) << "abc";
    QTest::newRow("ASCII") << QStringLiteral("abcdef") << qsizetype(3) << "def";
    // The thumb plus "ab" is 4 units. The last 3 would begin in the middle of the surrogate pair,
    // so only "ab" is returned.
    QTest::newRow("emoji across the start") << thumbsUp + "ab" << qsizetype(3) << "ab";
    // The last 3 units are the combining mark and "ab". A tail may not begin with a mark cut off
    // from its letter, so only "ab" remains.
    QTest::newRow("mark across the start") << QStringLiteral("x") + accented + "ab" << qsizetype(3) << "ab";
    QTest::newRow("flag whole") << QStringLiteral("x") + flag << qsizetype(4) << flag;
}

void GraphemesTest::tail()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, limit);
    QFETCH(QString, expected);
    QCOMPARE(tailAtGrapheme(text, limit), expected);
}

// Creates a core application only, so these tests run without a display.
QTEST_GUILESS_MAIN(GraphemesTest)
#include "tst_graphemes.moc"
