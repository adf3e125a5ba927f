// How the wrapping layout measures and places its items, including the awkward widths.
#include "ui/widgets/FlowLayout.h"

#include <QTest>
#include <QWidget>

namespace {
// A widget that asks for exactly the size it is given, like a fixed-size button.
class Block final : public QWidget {
public:
    // The hint is fixed at construction, so a block reports the same size for the whole test,
    // whatever space it is offered.
    Block(QSize hint, QWidget *parent = nullptr) : QWidget(parent), m_hint(hint) {}
    QSize sizeHint() const override { return m_hint; }

private:
    QSize m_hint;
};

// A container holding one flow layout filled with blocks of the given sizes.
struct Fixture {
    // host is declared first, so it is destroyed last; it owns the layout, which is why layout is
    // a plain pointer that is never deleted here.
    QWidget host;
    FlowLayout *layout;
    QList<Block *> blocks;

    Fixture(const QList<QSize> &sizes, int spacing)
    {
        // Passing &host installs the layout on the host widget; the blocks start without a parent
        // and are positioned only through this layout.
        layout = new FlowLayout(spacing, &host);
        for (const QSize &size : sizes) {
            auto *block = new Block(size);
            layout->addWidget(block);
            // blocks keeps the order of insertion, which is the order the layout flows them and
            // the order geometries() reports them in.
            blocks.append(block);
        }
    }
    // Reads back each block's geometry after a placement, in insertion order, so it can be
    // compared as a whole with the expected rectangles.
    QList<QRect> geometries() const
    {
        QList<QRect> result;
        for (const Block *block : blocks)
            result.append(block->geometry());
        return result;
    }
};

QList<QSize> repeated(QSize size, int times)
{
    // QList's count-and-value constructor gives `times` copies of size, and an empty list when
    // times is 0.
    return QList<QSize>(times, size);
}
} // namespace

class TestFlowLayout : public QObject {
    Q_OBJECT
private slots:
    void measures_data();
    void measures();
    void places_data();
    void places();
    void layoutOfAWidgetHonoursMarginsAndWidth();
    void hiddenItemsTakeNoPlace();
    void spacingChangeRemeasures();
};

void TestFlowLayout::measures_data()
{
    QTest::addColumn<QList<QSize>>("sizes");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<int>("proposedWidth"); // -1: no proposal
    QTest::addColumn<QSize>("expected");

    const QSize block(100, 30);
    QTest::newRow("empty takes the full width and no height") << QList<QSize>{} << 10 << 400 << QSize(400, 0);
    QTest::newRow("empty without proposal") << QList<QSize>{} << 10 << -1 << QSize(600, 0);
    // Worked: 100 + 10 + 100 + 10 + 100 = 320, so three blocks exactly fill one row and the height
    // stays 30.
    QTest::newRow("three fit in 320") << repeated(block, 3) << 10 << 320 << QSize(320, 30);
    // At 310 only two blocks fit (210). The third starts a second row, so the height is 30 + 10 +
    // 30 = 70.
    QTest::newRow("third wraps in 310") << repeated(block, 3) << 10 << 310 << QSize(310, 70);
    // The answered width is the proposal, 500, even though the single block uses only 100 of it.
    QTest::newRow("width used is not the width answered") << repeated(block, 1) << 10 << 500 << QSize(500, 30);
    QTest::newRow("exact fit ignores the trailing gap") << repeated(block, 2) << 10 << 210 << QSize(210, 30);
    QTest::newRow("one short of fitting wraps") << repeated(block, 2) << 10 << 209 << QSize(209, 70);
    // Two blocks fit in 210. The first row is 40 tall because of its middle item, so the height is
    // 40 + 10 + 30 = 80.
    QTest::newRow("row height is its tallest item")
        << QList<QSize>{{100, 20}, {100, 40}, {100, 30}} << 10 << 210 << QSize(210, 80);
    QTest::newRow("item wider than the line stands alone") << QList<QSize>{{500, 30}} << 10 << 300 << QSize(300, 30);
    // The 500 item cannot follow the first block, so it takes a row of its own, and the last block
    // wraps after it: 20 + 10 + 30 + 10 + 20 = 90.
    QTest::newRow("wide item between narrow ones gets its own row")
        << QList<QSize>{{100, 20}, {500, 30}, {100, 20}} << 10 << 300 << QSize(300, 90);
    // Five blocks take 540 of 600 and a sixth would need 650, so seven blocks make rows of five
    // and two: 30 + 10 + 30 = 70.
    QTest::newRow("no proposal measures against 600") << repeated(block, 7) << 10 << -1 << QSize(600, 70);
    // With no spacing, two blocks fill 200 exactly, so four blocks make two rows of 30.
    QTest::newRow("no spacing") << repeated(block, 4) << 0 << 200 << QSize(200, 60);
    // Two blocks would need 205, which is more than 150, so each block stands alone: 3 × 30 + 2 ×
    // 5 = 100.
    QTest::newRow("every item on its own row") << repeated(block, 3) << 5 << 150 << QSize(150, 100);
}

void TestFlowLayout::measures()
{
    QFETCH(QList<QSize>, sizes);
    QFETCH(int, spacing);
    QFETCH(int, proposedWidth);
    QFETCH(QSize, expected);

    Fixture f(sizes, spacing);
    // A negative width in the data means no proposal and becomes nullopt.
    const std::optional<int> proposal = proposedWidth < 0 ? std::nullopt : std::optional(proposedWidth);
    QCOMPARE(f.layout->sizeThatFits(proposal), expected);
    // With a proposal, heightForWidth must agree with the height from sizeThatFits; without one,
    // sizeHint must equal the whole unproposed measurement.
    if (proposal)
        QCOMPARE(f.layout->heightForWidth(*proposal), expected.height());
    else
        QCOMPARE(f.layout->sizeHint(), expected);
}

void TestFlowLayout::places_data()
{
    QTest::addColumn<QList<QSize>>("sizes");
    QTest::addColumn<int>("spacing");
    QTest::addColumn<QRect>("bounds");
    QTest::addColumn<QList<QRect>>("expected");

    const QSize block(100, 30);
    QTest::newRow("three in one row") << repeated(block, 3) << 10 << QRect(0, 0, 320, 200)
                                      << QList<QRect>{{0, 0, 100, 30}, {110, 0, 100, 30}, {220, 0, 100, 30}};
    // The wrapped block starts below the 45-tall middle item, at 45 + 10 = 55.
    QTest::newRow("third wraps below the tallest of the row")
        << QList<QSize>{{100, 30}, {100, 45}, {100, 30}} << 10 << QRect(0, 0, 310, 200)
        << QList<QRect>{{0, 0, 100, 30}, {110, 0, 100, 45}, {0, 55, 100, 30}};
    // Positions are offset by the origin of the bounds: the second x is 20 + 110 = 130 and the
    // wrapped y is 10 + 30 + 10 = 50.
    QTest::newRow("bounds away from the origin")
        << repeated(block, 3) << 10 << QRect(20, 10, 310, 200)
        << QList<QRect>{{20, 10, 100, 30}, {130, 10, 100, 30}, {20, 50, 100, 30}};
    // The 500 item keeps its width beyond the 300 bounds, and the next block goes one row down, at
    // 30 + 10 = 40.
    QTest::newRow("wide item overflows unshrunk and the next wraps")
        << QList<QSize>{{500, 30}, {100, 20}} << 10 << QRect(0, 0, 300, 200)
        << QList<QRect>{{0, 0, 500, 30}, {0, 40, 100, 20}};
    // Row two starts at 4 + 20 + 8 = 32: the top, plus the first row's height, plus spacing 8.
    QTest::newRow("wide item after a narrow one starts a new row")
        << QList<QSize>{{100, 20}, {500, 30}} << 8 << QRect(4, 4, 300, 200)
        << QList<QRect>{{4, 4, 100, 20}, {4, 32, 500, 30}};
    // x advances by width plus 9 (0, 51, 140), and every item sits top-aligned at y 0 with its own
    // height.
    QTest::newRow("items of different sizes keep their natural size")
        << QList<QSize>{{42, 42}, {80, 24}, {42, 42}} << 9 << QRect(0, 0, 200, 100)
        << QList<QRect>{{0, 0, 42, 42}, {51, 0, 80, 24}, {140, 0, 42, 42}};
}

void TestFlowLayout::places()
{
    QFETCH(QList<QSize>, sizes);
    QFETCH(int, spacing);
    QFETCH(QRect, bounds);
    QFETCH(QList<QRect>, expected);

    Fixture f(sizes, spacing);
    f.layout->placeSubviews(bounds);
    QCOMPARE(f.geometries(), expected);
}

void TestFlowLayout::layoutOfAWidgetHonoursMarginsAndWidth()
{
    Fixture f(repeated(QSize(100, 30), 3), 10);
    f.layout->setContentsMargins(8, 6, 8, 6);

    // Measured inside the margins, answered with them.
    QCOMPARE(f.layout->heightForWidth(336), 6 + 30 + 6);
    // An inner width of 335 − 16 = 319 is one short of the 320 that three blocks need, so the
    // third wraps; at 336 the inner 320 holds all three.
    QCOMPARE(f.layout->heightForWidth(335), 6 + 70 + 6);
    // Without a width the content measures 600 wide, as in measures(); the margins add 16 to the
    // width and 12 to the height.
    QCOMPARE(f.layout->sizeHint(), QSize(600 + 16, 30 + 12));
    // The minimum is the widest single item plus the margins, here one 100-wide block.
    QCOMPARE(f.layout->minimumSize(), QSize(100 + 16, 30 + 12));

    // Shown at 335 wide, the inner width is 319, so the third block wraps to y 6 + 30 + 10 = 46,
    // just inside the left margin.
    f.host.resize(335, 200);
    f.host.show();
    f.layout->activate();
    QCOMPARE(f.geometries(), (QList<QRect>{{8, 6, 100, 30}, {118, 6, 100, 30}, {8, 46, 100, 30}}));

    // Growing the widget reflows without being asked to.
    f.host.resize(336, 200);
    // At 336 the third block fits on the first row, at x 8 + 220 = 228.
    QCOMPARE(f.blocks.at(2)->geometry(), QRect(228, 6, 100, 30));
}

void TestFlowLayout::hiddenItemsTakeNoPlace()
{
    Fixture f(repeated(QSize(100, 30), 3), 10);
    f.host.show();
    f.blocks.at(1)->hide();
    // The hidden block is left out, so the other two measure as if they were adjacent: 100 + 10 +
    // 100 = 210.
    QCOMPARE(f.layout->sizeThatFits(210), QSize(210, 30));
    f.layout->placeSubviews(QRect(0, 0, 210, 100));
    // Block 2 takes the place right after block 0; no gap is left for the hidden block.
    QCOMPARE(f.blocks.at(2)->geometry(), QRect(110, 0, 100, 30));
}

void TestFlowLayout::spacingChangeRemeasures()
{
    Fixture f(repeated(QSize(100, 30), 2), 10);
    QCOMPARE(f.layout->heightForWidth(210), 30);
    // Spacing 11 makes two blocks need 211, one more than 210, so the second wraps: 30 + 11 + 30 =
    // 71.
    f.layout->setSpacing(11);
    QCOMPARE(f.layout->spacing(), 11);
    QCOMPARE(f.layout->heightForWidth(210), 71);
}

QTEST_MAIN(TestFlowLayout)
#include "tst_flowlayout.moc"
