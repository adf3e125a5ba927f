// The shared visual blocks: symbol glyphs, and what the tiles, cards, background, headings and empty
// panel actually draw and lay out in light and dark palettes.
#include "ui/widgets/AppBackground.h"
#include "ui/widgets/Card.h"
#include "ui/widgets/DesignSystem.h"
#include "ui/widgets/EmptyShelfView.h"
#include "ui/widgets/SectionTitle.h"
#include "ui/widgets/SymbolCatalog.h"
#include "ui/widgets/SymbolTile.h"
#include "ui/widgets/ToneLabel.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Every symbol name the application stores or shows, as its screens, toasts and starter shelves use them.
const QStringList kSystemSymbols = {
    // project editor, in its order, with the bird of the starter shelves
    "square.stack.3d.up.fill",
    "hammer.fill",
    "paintpalette.fill",
    "globe.americas.fill",
    "film.stack.fill",
    "music.note",
    "bird",
    "shippingbox.fill",
    "lightbulb.fill",
    "chart.xyaxis.line",
    "book.closed.fill",
    "camera.fill",
    "sparkles",
    "leaf.fill",
    // detail sections and item kinds
    "square.grid.2x2.fill",
    "folder.fill",
    "safari.fill",
    "terminal.fill",
    "doc.on.clipboard.fill",
    "doc.text.fill",
    "clock.arrow.trianglehead.counterclockwise.rotate.90",
    "doc.fill",
    // toasts
    "trash",
    "doc.on.doc",
    "checkmark.circle.fill",
    "lock",
    "clipboard",
    "doc.on.doc.fill",
    "safari",
    "folder",
    "exclamationmark.triangle",
    "plus.circle.fill",
    // captured links and starter items
    "globe",
    "paintbrush.pointed.fill",
    "square.grid.3x3.fill",
    "film.fill",
    // main window, sidebar and quick panel
    "square.stack.3d.up.slash",
    "externaldrive.badge.exclamationmark",
    "plus",
    "magnifyingglass",
    "xmark.circle.fill",
    "square.stack.3d.up.badge.plus",
    "clock.arrow.circlepath",
    "arrow.uturn.backward.circle.fill",
    "lock.fill",
    "gearshape.fill",
    "star.fill",
    "bookmark.fill",
    "bookmark",
    "checkmark",
    // project screens
    "rectangle.on.rectangle",
    "scope",
    "terminal",
    "ellipsis",
    "arrow.up.forward",
    "quote.opening",
    "macwindow.on.rectangle",
    "play.fill",
    "pause.fill",
    "bookmark.circle.fill",
    "clock",
    "arrow.triangle.branch",
    "tray.and.arrow.down.fill",
    "doc.text",
    "doc.text.magnifyingglass",
    "slider.horizontal.3",
    "doc",
    "folder.badge.gearshape",
    "pin",
    // settings and menu-bar companion
    "gearshape",
    "play.circle",
    "arrow.triangle.2.circlepath",
    "lock.shield",
    "lock.shield.fill",
    "eye.slash.fill",
    "internaldrive.fill",
    "hand.raised.fill",
    "doc.on.clipboard",
    "power",
};

const QStringList kEditorSymbols = kSystemSymbols.mid(0, 14);

QPalette lightPalette()
{
    QPalette palette(QColor(236, 236, 236));
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Highlight, QColor(0, 122, 255));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
}

QPalette darkPalette()
{
    QPalette palette(QColor(45, 45, 45));
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Highlight, QColor(10, 132, 255));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    return palette;
}

QPalette paletteNamed(const QString &name)
{
    return name == QLatin1String("dark") ? darkPalette() : lightPalette();
}

// The widget drawn on a transparent canvas, without any window background behind it.
QImage render(QWidget &widget)
{
    widget.ensurePolished();
    if (QLayout *layout = widget.layout())
        layout->activate();
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

bool isNearlyWhite(QRgb pixel)
{
    return qAlpha(pixel) > 200 && qRed(pixel) > 230 && qGreen(pixel) > 230 && qBlue(pixel) > 230;
}

int colourDistance(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
}

} // namespace

class TestDesignSystem : public QObject {
    Q_OBJECT
private slots:
    void systemSymbolHasItsOwnGlyph_data();
    void systemSymbolHasItsOwnGlyph();
    void unknownSymbolDrawsTheFallback_data();
    void unknownSymbolDrawsTheFallback();
    void everyCatalogGlyphExistsInTheFont();
    void editorSymbolsAreDistinguishable();
    void iconDrawsInItsColourAtAnyScale();

    void symbolTileDraws_data();
    void symbolTileDraws();
    void cardInsetsContentAndFollowsTheme_data();
    void cardInsetsContentAndFollowsTheme();
    void backgroundGlowsFromTheTrailingCorner_data();
    void backgroundGlowsFromTheTrailingCorner();
    void sectionTitleShowsActionOnlyWhenComplete_data();
    void sectionTitleShowsActionOnlyWhenComplete();
    void sectionTitleLayout();
    void secondaryTextFollowsThemeChanges();
    void emptyShelfViewLayout_data();
    void emptyShelfViewLayout();
};

void TestDesignSystem::systemSymbolHasItsOwnGlyph_data()
{
    QTest::addColumn<QString>("name");
    for (const QString &name : kSystemSymbols)
        QTest::newRow(qPrintable(name)) << name;
}

void TestDesignSystem::systemSymbolHasItsOwnGlyph()
{
    QFETCH(QString, name);
    QVERIFY2(!SymbolCatalog::fontFamily().isEmpty(), "the icon font is not installed");
    QVERIFY(SymbolCatalog::contains(name));
    const QChar glyph = SymbolCatalog::glyph(name);
    QVERIFY(glyph != SymbolCatalog::fallbackGlyph());
    QVERIFY(QFontMetrics(SymbolCatalog::font(24)).inFont(glyph));
}

void TestDesignSystem::unknownSymbolDrawsTheFallback_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << QString();
    QTest::newRow("made up") << QStringLiteral("teapot.fill");
    QTest::newRow("different case") << QStringLiteral("Folder.Fill");
    QTest::newRow("extra suffix") << QStringLiteral("folder.fill.badge");
}

void TestDesignSystem::unknownSymbolDrawsTheFallback()
{
    QFETCH(QString, name);
    QVERIFY(!SymbolCatalog::contains(name));
    QCOMPARE(SymbolCatalog::glyph(name), SymbolCatalog::fallbackGlyph());
    QVERIFY(QFontMetrics(SymbolCatalog::font(24)).inFont(SymbolCatalog::fallbackGlyph()));
}

void TestDesignSystem::everyCatalogGlyphExistsInTheFont()
{
    const QFontMetrics metrics(SymbolCatalog::font(24));
    for (const QString &name : SymbolCatalog::knownNames()) {
        const QChar glyph = SymbolCatalog::glyph(name);
        QVERIFY2(metrics.inFont(glyph) && glyph != SymbolCatalog::fallbackGlyph(), qPrintable(name));
    }
}

void TestDesignSystem::editorSymbolsAreDistinguishable()
{
    QSet<QChar> glyphs;
    for (const QString &name : kEditorSymbols) {
        const QChar glyph = SymbolCatalog::glyph(name);
        QVERIFY2(!glyphs.contains(glyph), qPrintable(name + " looks like another editor symbol"));
        glyphs.insert(glyph);
    }
}

void TestDesignSystem::iconDrawsInItsColourAtAnyScale()
{
    const QColor coral(255, 94, 87);
    const QIcon icon = SymbolCatalog::icon(QStringLiteral("folder.fill"), coral, 16);
    for (qreal scale : {1.0, 2.0}) {
        const QImage image = icon.pixmap(QSize(32, 32), scale).toImage();
        QCOMPARE(image.size(), QSize(32, 32) * scale);
        int inked = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel.alpha() == 255) {
                    ++inked;
                    QVERIFY(colourDistance(pixel, coral) < 6);
                }
            }
        }
        // A folder covers a good part of its square, whatever the scale.
        QVERIFY2(inked > image.width() * image.height() / 5, qPrintable(QString::number(inked)));
    }
}

void TestDesignSystem::symbolTileDraws_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("theme");
    for (int size : {32, 36, 40, 42, 46, 72}) {
        for (const QString theme : {"light", "dark"})
            QTest::addRow("%d %s", size, qPrintable(theme)) << size << theme;
    }
}

void TestDesignSystem::symbolTileDraws()
{
    QFETCH(int, size);
    QFETCH(QString, theme);
    const QColor mint(48, 209, 140);

    SymbolTile tile(QStringLiteral("folder.fill"), mint, size);
    tile.setPalette(paletteNamed(theme));
    QCOMPARE(tile.sizeHint(), QSize(size, size));
    QCOMPARE(tile.size(), QSize(size, size));
    const QImage image = render(tile);

    // Rounded corners leave the very corner empty; the middle of each edge is filled.
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(size - 1, size - 1)), 0);
    // Along the diagonal, a corner radius of 0.3 of the side leaves 0.06 of it (nearly) empty and fills
    // from 0.16 on.
    QVERIFY(qAlpha(image.pixel(int(0.06 * size), int(0.06 * size))) < 64);
    QCOMPARE(qAlpha(image.pixel(int(0.16 * size), int(0.16 * size))), 255);
    QCOMPARE(qAlpha(image.pixel(size / 2, 0)), 255);
    QCOMPARE(qAlpha(image.pixel(0, size / 2)), 255);
    // The bottom of the gradient is the accent itself, whatever the theme.
    QVERIFY(colourDistance(image.pixelColor(size / 2, size - 2), mint) < 12);

    // The white symbol stays inside the middle 0.4 of the tile and is actually there.
    int white = 0;
    const QRect glyphBox(QPoint(int(0.28 * size), int(0.28 * size)), QPoint(int(0.72 * size), int(0.72 * size)));
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            if (!isNearlyWhite(image.pixel(x, y)))
                continue;
            ++white;
            QVERIFY2(glyphBox.contains(x, y), qPrintable(QStringLiteral("white at %1,%2").arg(x).arg(y)));
        }
    }
    QVERIFY(white > size * size / 40);
}

void TestDesignSystem::cardInsetsContentAndFollowsTheme_data()
{
    QTest::addColumn<int>("padding");
    QTest::addColumn<QString>("theme");
    QTest::addColumn<int>("height");
    QTest::newRow("no padding light") << 0 << "light" << 160;
    QTest::newRow("12 light") << 12 << "light" << 160;
    QTest::newRow("20 dark") << 20 << "dark" << 160;
    // Taller than a face worth keeping: drawn straight onto the widget, looking the same.
    QTest::newRow("hundreds of lines light") << 12 << "light" << 9000;
    QTest::newRow("hundreds of lines dark") << 20 << "dark" << 9000;
}

void TestDesignSystem::cardInsetsContentAndFollowsTheme()
{
    QFETCH(int, padding);
    QFETCH(QString, theme);
    QFETCH(int, height);

    auto *content = new QWidget;
    content->setMinimumSize(120, 60);
    Card card(padding, content);
    card.setPalette(paletteNamed(theme));
    card.resize(300, height);
    const QImage image = render(card);

    QCOMPARE(content->geometry(),
             QRect(0, 0, 300, height).marginsRemoved(QMargins(padding, padding, padding, padding)));
    QCOMPARE(card.content(), content);

    // Corner radius 20: the corner is empty, a point well inside is covered.
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(image.pixel(3, 3)), 0);
    const QColor middle = image.pixelColor(150, 80);
    QVERIFY(middle.alpha() > 0);
    // Translucent white: strong enough to lift the card in light mode, a faint veil in dark mode.
    if (theme == QLatin1String("dark"))
        QVERIFY2(middle.alpha() < 40, qPrintable(QString::number(middle.alpha())));
    else
        QVERIFY2(middle.alpha() > 120 && middle.alpha() < 255, qPrintable(QString::number(middle.alpha())));
    QVERIFY(middle.red() > 240 && middle.green() > 240 && middle.blue() > 240);
    // The hairline adds a little white at the edge over the material.
    QVERIFY(image.pixelColor(150, 0).alpha() > middle.alpha());
    // The far end is rounded and covered like the near one.
    QCOMPARE(qAlpha(image.pixel(3, height - 4)), 0);
    QCOMPARE(image.pixelColor(150, height - 80), middle);

    // Replacing the content deletes the old one and lays the new one out in the same inset.
    QPointer<QWidget> previous = content;
    auto *replacement = new QWidget;
    card.setContent(replacement);
    card.layout()->activate();
    QVERIFY(previous.isNull());
    QCOMPARE(card.content(), replacement);
    QCOMPARE(replacement->geometry(),
             QRect(0, 0, 300, height).marginsRemoved(QMargins(padding, padding, padding, padding)));
}

void TestDesignSystem::backgroundGlowsFromTheTrailingCorner_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<Qt::LayoutDirection>("direction");
    QTest::newRow("light") << "light" << Qt::LeftToRight;
    QTest::newRow("dark") << "dark" << Qt::LeftToRight;
    QTest::newRow("right to left") << "light" << Qt::RightToLeft;
}

void TestDesignSystem::backgroundGlowsFromTheTrailingCorner()
{
    QFETCH(QString, theme);
    QFETCH(Qt::LayoutDirection, direction);

    AppBackground background;
    background.setPalette(paletteNamed(theme));
    background.setLayoutDirection(direction);
    background.resize(900, 500);
    const QImage image = render(background);
    const QColor window = paletteNamed(theme).color(QPalette::Window);
    const bool rtl = direction == Qt::RightToLeft;
    const QPoint trailingTop(rtl ? 0 : 899, 0);
    const QPoint leadingBottom(rtl ? 899 : 0, 499);
    const QPoint leadingTop(rtl ? 899 : 0, 0);

    // Beyond 760 from the corner only the window colour remains.
    QCOMPARE(image.pixelColor(leadingBottom), window);
    QCOMPARE(image.pixelColor(leadingTop), window);
    // At the corner, about a tenth of indigo over the window colour.
    const QColor corner = image.pixelColor(trailingTop);
    QCOMPARE(corner.alpha(), 255);
    const int shift = corner.blue() - corner.red();
    QVERIFY2(shift >= 9 && shift <= 20, qPrintable(QString::number(shift)));
    // The glow fades with distance.
    const QColor halfway = image.pixelColor(rtl ? 400 : 499, 0);
    QVERIFY(halfway.blue() - halfway.red() < shift);
    QVERIFY(halfway.blue() - halfway.red() > 0);
}

void TestDesignSystem::sectionTitleShowsActionOnlyWhenComplete_data()
{
    QTest::addColumn<bool>("hasActionTitle");
    QTest::addColumn<bool>("hasAction");
    QTest::newRow("both") << true << true;
    QTest::newRow("title only") << true << false;
    QTest::newRow("action only") << false << true;
    QTest::newRow("neither") << false << false;
}

void TestDesignSystem::sectionTitleShowsActionOnlyWhenComplete()
{
    QFETCH(bool, hasActionTitle);
    QFETCH(bool, hasAction);

    int runs = 0;
    std::function<void()> action;
    if (hasAction)
        action = [&runs] { ++runs; };
    SectionTitle title(QStringLiteral("Folders"), std::nullopt,
                       hasActionTitle ? std::optional(QStringLiteral("Add Folder")) : std::nullopt, action);
    title.resize(500, 60);
    title.show();
    QVERIFY(QTest::qWaitForWindowExposed(&title));

    const bool shown = hasActionTitle && hasAction;
    QCOMPARE(title.actionButton()->isVisible(), shown);
    QVERIFY(!title.subtitleLabel()->isVisible());
    if (shown) {
        QCOMPARE(title.actionButton()->text(), QStringLiteral("Add Folder"));
        // On the right of the row, clear of the title.
        QVERIFY(title.actionButton()->geometry().left() > title.titleLabel()->geometry().right());
        QTest::mouseClick(title.actionButton(), Qt::LeftButton);
        QCOMPARE(runs, 1);
    }
}

void TestDesignSystem::sectionTitleLayout()
{
    SectionTitle title(QStringLiteral("Browser Tabs"), QStringLiteral("1 saved item"));
    title.resize(500, 80);
    title.show();
    QVERIFY(QTest::qWaitForWindowExposed(&title));

    QVERIFY(title.subtitleLabel()->isVisible());
    const QRect top = title.titleLabel()->geometry();
    const QRect below = title.subtitleLabel()->geometry();
    QCOMPARE(below.top() - (top.bottom() + 1), 3);
    QCOMPARE(below.left(), top.left());
    // Title is the larger, semibold font; the subtitle the smaller one.
    QVERIFY(title.titleLabel()->font().pixelSize() > title.subtitleLabel()->font().pixelSize());
    QVERIFY(title.titleLabel()->font().weight() >= QFont::DemiBold);

    title.setSubtitle(std::nullopt);
    QVERIFY(!title.subtitleLabel()->isVisible());
    title.setSubtitle(QStringLiteral("2 saved items"));
    QVERIFY(title.subtitleLabel()->isVisible());
    QCOMPARE(title.subtitleLabel()->text(), QStringLiteral("2 saved items"));
}

void TestDesignSystem::secondaryTextFollowsThemeChanges()
{
    QWidget screen;
    screen.setPalette(lightPalette());
    auto *title = new SectionTitle(QStringLiteral("Commands"), QStringLiteral("No commands saved yet"), std::nullopt,
                                   {}, &screen);
    auto *layout = new QVBoxLayout(&screen);
    layout->addWidget(title);

    const auto subtitleColour = [&] { return title->subtitleLabel()->palette().color(QPalette::WindowText); };
    QCOMPARE(subtitleColour(), DesignSystem::secondaryColor(lightPalette()));
    QVERIFY(subtitleColour() != lightPalette().color(QPalette::WindowText));

    // Switching the screen to dark must not leave dark grey text on a dark window.
    screen.setPalette(darkPalette());
    QCOMPARE(subtitleColour(), DesignSystem::secondaryColor(darkPalette()));
    QVERIFY(subtitleColour().lightness() > 128);
    // The primary title keeps the palette's own text colour.
    QCOMPARE(title->titleLabel()->palette().color(QPalette::WindowText), QColor(Qt::white));

    screen.setPalette(lightPalette());
    QCOMPARE(subtitleColour(), DesignSystem::secondaryColor(lightPalette()));
}

void TestDesignSystem::emptyShelfViewLayout_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<int>("width");
    QTest::newRow("light wide") << "light" << 900;
    QTest::newRow("dark narrow") << "dark" << 420;
    QTest::newRow("narrower than the message") << "light" << 300;
}

void TestDesignSystem::emptyShelfViewLayout()
{
    QFETCH(QString, theme);
    QFETCH(int, width);

    int runs = 0;
    const QString message = QStringLiteral("Keep the Finder locations you reach for with this project in one place, "
                                           "and they open again with it.");
    QWidget host;
    host.setPalette(paletteNamed(theme));
    auto *column = new QVBoxLayout(&host);
    column->setContentsMargins(0, 0, 0, 0);
    auto *view = new EmptyShelfView(QStringLiteral("folder.fill"), QStringLiteral("No folders yet"), message,
                                    QStringLiteral("Add Folder"), [&runs] { ++runs; });
    column->addWidget(view);
    host.resize(width, 100);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));

    // At least 300 high even in a short window, and as wide as it is given.
    QVERIFY(view->height() >= EmptyShelfView::minimumPanelHeight);
    QCOMPARE(view->width(), width);
    // A long message wraps at 340 (or the view's width when narrower) and shows every line.
    QLabel *label = view->messageLabel();
    QCOMPARE(label->width(), qMin(width, EmptyShelfView::messageMaximumWidth));
    QVERIFY(label->wordWrap());
    QVERIFY2(label->height() >= label->heightForWidth(label->width()),
             qPrintable(QStringLiteral("%1 < %2").arg(label->height()).arg(label->heightForWidth(label->width()))));
    QVERIFY(label->heightForWidth(label->width()) > QFontMetrics(label->font()).height());
    QCOMPARE(view->messageLabel()->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);

    // A centred column, 12 apart, top to bottom: symbol, title, message, button.
    const QList<QWidget *> items{view->symbolView(), view->titleLabel(), view->messageLabel(), view->actionButton()};
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QRect g = items.at(i)->geometry();
        QVERIFY2(qAbs(g.center().x() - view->width() / 2) <= 1, qPrintable(QString::number(i)));
        if (i > 0)
            QCOMPARE(g.top() - (items.at(i - 1)->geometry().bottom() + 1), EmptyShelfView::itemSpacing);
    }
    QVERIFY(view->symbolView()->width() >= EmptyShelfView::symbolSize);

    // The symbol is drawn in the secondary colour: some pixels are clearly off the window colour.
    const QImage symbol = view->symbolView()->grab().toImage();
    const QColor window = paletteNamed(theme).color(QPalette::Window);
    bool inked = false;
    for (int y = 0; y < symbol.height() && !inked; ++y) {
        for (int x = 0; x < symbol.width() && !inked; ++x)
            inked = colourDistance(symbol.pixelColor(x, y), window) > 90;
    }
    QVERIFY(inked);

    QTest::mouseClick(view->actionButton(), Qt::LeftButton);
    QCOMPARE(runs, 1);
    view->setAction(QStringLiteral("Add Command"), {});
    QCOMPARE(view->actionButton()->text(), QStringLiteral("Add Command"));
    QTest::mouseClick(view->actionButton(), Qt::LeftButton);
    QCOMPARE(runs, 1);
}

QTEST_MAIN(TestDesignSystem)
#include "tst_designsystem.moc"
