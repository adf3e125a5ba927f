// Questions about documents seen before: parsing days and words, matching visits, and the index
// answering exactly what the plain search answers.
#include "history/HistoryIndex.h"
#include "history/HistoryQuery.h"
#include "model/Uuid.h"

#include <QtTest>

namespace {

// Every timestamp and day boundary in these tests is computed in this one named zone, so weekdays
// and midnights follow New York local time and not the machine's own zone.
const QTimeZone zone("America/New_York");

// A local time in New York; 2026-03-12 is a Thursday.
Timestamp at(QDate day, int hour = 12, int minute = 0)
{
    // With the default arguments a day maps to its local noon; for example, at(2026-03-12) is
    // 12:00 New York time on that Thursday.
    return Time::fromDateTime(QDateTime(day, QTime(hour, minute), zone));
}

// Splits on single spaces and drops empty pieces, so "" gives an empty set and "pricing
// spreadsheet" gives two words. Order and repeats are lost, which matches how the query's word
// sets are compared.
QSet<QString> set(const QString &words)
{
    const QStringList list = words.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return QSet<QString>(list.begin(), list.end());
}

DocumentVisit visit(Timestamp date, const QStringList &paths)
{
    // Each visit gets a fresh id and the windows source, and starts with no documents.
    DocumentVisit v{Uuid::fresh(), date, DocumentVisit::Source::windows, {}};
    // A document's name is its file name without the last extension; for example, "/a/offer.pdf"
    // gives "offer" and "/b/budget-q1.xlsx" gives "budget-q1".
    for (const QString &path : paths)
        v.documents.push_back({QFileInfo(path).completeBaseName(), path});
    return v;
}

// Only the name and the history are set; every other member keeps what default construction gives
// it.
Project projectWith(const QString &name, std::vector<DocumentVisit> history)
{
    Project project;
    project.name = name;
    project.documentHistory = std::move(history);
    return project;
}

// Renders each match as "project:file name" in result order, so a comparison with a QStringList
// checks both which documents matched and their order.
QStringList describe(const std::vector<HistoryMatch> &matches)
{
    QStringList lines;
    for (const HistoryMatch &match : matches)
        lines.append(match.projectName + QLatin1Char(':') + QFileInfo(match.document.path).fileName());
    return lines;
}

} // namespace

class TestHistoryQuery : public QObject {
    Q_OBJECT

private slots:
    void parsing_data();
    void parsing();
    void badQuestionsFindNothingWithoutTrouble_data();
    void badQuestionsFindNothingWithoutTrouble();
    void documentWords_data();
    void documentWords();
    void matching_data();
    void matching();
    void indexAnswersLikeThePlainSearch();
};

// The columns are the question, the day it is asked, the expected day (invalid means no day), the
// target words and the companion words.
void TestHistoryQuery::parsing_data()
{
    QTest::addColumn<QString>("question");
    QTest::addColumn<QDate>("asked");
    QTest::addColumn<QDate>("day"); // invalid: no day
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("companion");

    const QDate thursday(2026, 3, 12), tuesday(2026, 3, 10), wednesday(2026, 3, 11);
    const QString example = QStringLiteral("The PDF I had open with the pricing spreadsheet last Tuesday");
    // Asked on Thursday the 12th, "last Tuesday" is the 10th, two days back. Words such as "the",
    // "I", "had", "open" and "last" drop out, leaving "pdf" as the target.
    QTest::newRow("example on a Thursday") << example << thursday << QDate(2026, 3, 10) << "pdf"
                                           << "pricing spreadsheet";
    // Asked on a Tuesday, "last Tuesday" skips today and lands on the 3rd.
    QTest::newRow("example on a Tuesday: last means a week back") << example << tuesday << QDate(2026, 3, 3) << "pdf"
                                                                  << "pricing spreadsheet";
    // A bare "monday" asked on Wednesday the 11th resolves to the latest Monday, the 9th.
    QTest::newRow("weekday two days back") << "excel budget monday" << wednesday << QDate(2026, 3, 9) << "excel budget"
                                           << "";
    QTest::newRow("today's weekday without last") << "notes wednesday" << wednesday << wednesday << "notes"
                                                  << "";
    QTest::newRow("yesterday with a companion")
        << "deck with the budget sheet yesterday" << wednesday << tuesday << "deck"
        << "budget sheet";
    QTest::newRow("today") << "pdf with pricing today" << wednesday << wednesday << "pdf"
                           << "pricing";
    // Only the first weekday name sets the day; the later "tuesday" stays among the target words.
    QTest::newRow("only the first day name counts")
        << "monday tuesday budget" << wednesday << QDate(2026, 3, 9) << "tuesday budget"
        << "";
    // Asked on Friday the 13th, "friday" selects that day even though "yesterday" comes first in
    // the question.
    QTest::newRow("a day name wins over yesterday")
        << "yesterday friday" << QDate(2026, 3, 13) << QDate(2026, 3, 13) << ""
        << "";
    QTest::newRow("only ignored words and a day") << "what was open yesterday" << wednesday << tuesday << ""
                                                  << "";
    // Only the first separator splits target from companion, so "beside" stays as a companion
    // word.
    QTest::newRow("second separator is a companion word")
        << "deck with notes beside plan" << wednesday << QDate() << "deck"
        << "notes beside plan";
    // Words are lower-cased and stripped of accents, so "RÉSUMÉ" becomes "resume".
    QTest::newRow("no day, case and accents folded") << "RÉSUMÉ Draft" << wednesday << QDate() << "resume draft"
                                                     << "";
    QTest::newRow("empty") << "" << wednesday << QDate() << ""
                           << "";
}

void TestHistoryQuery::parsing()
{
    QFETCH(QString, question);
    QFETCH(QDate, asked);
    QFETCH(QDate, day);
    QFETCH(QString, target);
    QFETCH(QString, companion);
    // The question is asked at 15:30, so the expected range below depends only on the day and not
    // on the time of asking.
    const HistoryQuery query = HistoryQuery::parse(question, at(asked, 15, 30), zone);
    if (day.isValid()) {
        QVERIFY(query.date);
        // A day is the half-open range from one local midnight to the next, both computed in the
        // zone, so a day on which clocks change spans 23 or 25 hours.
        QCOMPARE(query.date->start, Time::fromDateTime(day.startOfDay(zone)));
        QCOMPARE(query.date->end, Time::fromDateTime(day.addDays(1).startOfDay(zone)));
    } else {
        QVERIFY(!query.date);
    }
    QCOMPARE(query.target, set(target));
    QCOMPARE(query.companion, set(companion));
}

// Each question must come out as either nothing or, for stop words alone, everything. The rows
// cover emoji, non-Latin scripts, 80,000 characters of repeated "pdf ", a lone high surrogate and
// an impossible date.
void TestHistoryQuery::badQuestionsFindNothingWithoutTrouble_data()
{
    QTest::addColumn<QString>("question");
    QTest::newRow("stop words only") << "the a an my which what";
    QTest::newRow("emoji") << QStringLiteral("📄 with 💰");
    QTest::newRow("other scripts") << QStringLiteral("отчёт 報告書 with تقرير");
    QTest::newRow("very long") << QStringLiteral("pdf ").repeated(20000);
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + QStringLiteral("pdf");
    QTest::newRow("a day 30 February does not exist") << "february 30 pdf";
}

void TestHistoryQuery::badQuestionsFindNothingWithoutTrouble()
{
    QFETCH(QString, question);
    const std::vector<Project> projects{
        projectWith(QStringLiteral("P"), {visit(at(QDate(2026, 3, 11)), {"/w/report.docx", "/w/budget.xlsx"})})};
    const HistoryQuery query = HistoryQuery::parse(question, at(QDate(2026, 3, 12)), zone);
    // Stop words alone leave every document wanted; anything else here names no stored document.
    const bool wantsAll = query.target.isEmpty() && query.companion.isEmpty();
    // A query with no target and no companion should match both stored documents; any other query
    // should match none.
    QCOMPARE(query.results(projects).empty(), !wantsAll);
    // The limit of 100 is far above the two stored documents, so the index must return exactly as
    // many matches as the plain search.
    QCOMPARE(HistoryIndex(projects).search(query, 100).size(), query.results(projects).size());
}

// A document's words come from its name and its file name, plus the extension and a kind word for
// known extensions. For example, xlsx adds "spreadsheet" and txt or pages add "text", while pdf
// adds nothing.
void TestHistoryQuery::documentWords_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("words");
    QTest::newRow("spreadsheet extension") << "Report"
                                           << "/w/report.xlsx"
                                           << "report xlsx spreadsheet";
    QTest::newRow("text extension, upper case") << "Notes"
                                                << "/w/NOTES.TXT"
                                                << "notes txt text";
    // The hyphen splits "offer-final", digits are kept, and the "offer" from both name and file
    // name collapses into one word of the set.
    QTest::newRow("no kind word") << "Offer 2026"
                                  << "/w/offer-final.pdf"
                                  << "offer 2026 final pdf";
    QTest::newRow("accents") << "Résumé"
                             << "/w/Résumé.pages"
                             << "resume pages text";
}

void TestHistoryQuery::documentWords()
{
    QFETCH(QString, name);
    QFETCH(QString, path);
    QFETCH(QString, words);
    // The comparison is between sets, so word order and repeats do not matter.
    QCOMPARE(HistoryQuery::words(DocumentReference{name, path}), set(words));
}

void TestHistoryQuery::matching_data()
{
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("expected");
    // Both report.xlsx files match. B's comes first because its visit at 09:00 on the 12th is
    // newer than A's visit at 23:59 on the 10th.
    QTest::newRow("extension") << "report xlsx" << QStringList{"B:report.xlsx", "A:report.xlsx"};
    QTest::newRow("kind word") << "report spreadsheet" << QStringList{"B:report.xlsx", "A:report.xlsx"};
    // The text kind covers docx and txt but not report.pdf. Both matches come from the same visit
    // and keep that visit's document order.
    QTest::newRow("text kind") << "report text" << QStringList{"A:report.docx", "A:report.txt"};
    QTest::newRow("accent-free question") << "RESUME" << QStringList{"A:Résumé.pages"};
    // Only offer.pdf qualifies. Its visit holds pricing.ods, while report.pdf was open in a visit
    // without any pricing document.
    QTest::newRow("companion in the same visit") << "pdf with pricing" << QStringList{"A:offer.pdf"};
    // Each budget file matches through the other budget file in the same visit; a document alone
    // in its visit with that word would not match.
    QTest::newRow("companion is never the document itself")
        << "budget with budget" << QStringList{"B:budget-q1.xlsx", "B:budget-q2.xlsx"};
    // Asked on the 12th, yesterday is the 11th. The visit at 00:00 on the 11th belongs to it, and
    // the one at 23:59 on the 10th does not.
    QTest::newRow("everything of a day, midnight belongs to the new day")
        << "what was open yesterday" << QStringList{"A:midnight.pdf"};
    // A day alone returns every document of every visit that day; here that is only B's visit at
    // 09:00.
    QTest::newRow("today") << "today" << QStringList{"B:report.xlsx", "B:budget-q1.xlsx", "B:budget-q2.xlsx"};
    QTest::newRow("nothing") << "invoice" << QStringList{};
}

void TestHistoryQuery::matching()
{
    QFETCH(QString, question);
    QFETCH(QStringList, expected);
    const QDate today(2026, 3, 12);
    // A's visits are older; B's newer visit must still come first.
    const std::vector<Project> projects{
        projectWith(
            QStringLiteral("A"),
            {visit(at(today.addDays(-1), 0, 0), {"/a/midnight.pdf"}),
             visit(at(today.addDays(-2), 23, 59), {"/a/offer.pdf", "/a/pricing.ods", "/a/report.xlsx"}),
             visit(at(today.addDays(-3)), {"/a/report.docx", "/a/report.txt", "/a/report.pdf", "/a/Résumé.pages"})}),
        projectWith(QStringLiteral("B"),
                    {visit(at(today, 9), {"/b/report.xlsx", "/b/budget-q1.xlsx", "/b/budget-q2.xlsx"})}),
    };
    // The question is asked at 15:00 on the 12th, after B's visit.
    const HistoryQuery query = HistoryQuery::parse(question, at(today, 15), zone);
    const auto results = query.results(projects);
    QCOMPARE(describe(results), expected);
    // With a limit of 1000 the index must give the same list, in the same order, as the plain
    // search.
    QCOMPARE(describe(HistoryIndex(projects).search(query, 1000)), expected);
    // A match's id is the text of the project id, then the visit id, then the document path,
    // joined with no separator.
    for (const HistoryMatch &match : results)
        QCOMPARE(match.id(), Uuid::text(match.project) + Uuid::text(match.visit.id) + match.document.path);
}

void TestHistoryQuery::indexAnswersLikeThePlainSearch()
{
    // Equal dates across projects keep project order; the limit cuts the same list.
    std::vector<Project> projects;
    // Four projects of ten visits each. Visit v is at 20 − v o'clock on the 12th, so every project
    // has the same times, from 20:00 down to 11:00, and equal dates occur across projects.
    for (int p = 0; p < 4; ++p) {
        std::vector<DocumentVisit> history;
        // The offer files cycle through offer-0, offer-1 and offer-2, and every visit also holds
        // the same shared notes.txt.
        for (int v = 0; v < 10; ++v)
            history.push_back(visit(at(QDate(2026, 3, 12), 20 - v),
                                    {QStringLiteral("/p%1/offer-%2.pdf").arg(p).arg(v % 3),
                                     QStringLiteral("/p%1/pricing.ods").arg(p), QStringLiteral("/shared/notes.txt")}));
        projects.push_back(projectWith(QStringLiteral("P%1").arg(p), history));
    }
    const HistoryIndex index(projects);
    // The questions cover no words at all, a companion, a shared document, a word together with a
    // day, and a kind word used as companion.
    for (const QString &question : {QStringLiteral(""), QStringLiteral("pdf with pricing"), QStringLiteral("notes"),
                                    QStringLiteral("offer 2 today"), QStringLiteral("pricing with text")}) {
        // Asked at 22:00, after the latest visit at 20:00, so "today" covers every visit.
        const HistoryQuery query = HistoryQuery::parse(question, at(QDate(2026, 3, 12), 22), zone);
        const auto all = query.results(projects);
        // Each question must match something; otherwise the comparisons below would hold
        // trivially.
        QVERIFY2(!all.empty(), qPrintable(question));
        QCOMPARE(index.search(query, all.size() + 5), all);
        const auto cut = index.search(query, 7);
        // The cut list must equal the first seven plain results; std::min keeps the slice in range
        // when there are fewer than seven.
        QCOMPARE(cut, std::vector<HistoryMatch>(all.begin(), all.begin() + std::min<size_t>(7, all.size())));
    }
}

QTEST_GUILESS_MAIN(TestHistoryQuery)
#include "tst_historyquery.moc"
