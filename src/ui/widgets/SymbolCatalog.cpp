/*
 * Maps symbol names to code points in an icon font and draws them as single characters. The table
 * resolves names, and any unknown name falls back to one glyph. loadedFamily finds the font once
 * per process, either already installed or registered from a file. font(), pixmap() and the icon
 * engine all draw through paint(), so each path draws the same glyph centred in its rectangle in
 * one colour at the requested pixel size. icon() wraps this in a QIcon engine that renders at any
 * size and device pixel ratio and dims the disabled mode.
 */
#include "ui/widgets/SymbolCatalog.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QPainter>

namespace {

// Debian's fonts-materialdesignicons-webfont 1.6.50; the glyph names in the comments are that
// release's own (its stylesheet maps them to these code points).
const QHash<QString, char16_t> &glyphTable()
{
    // The table is a function-local static, built once on first use. Some outline and filled names
    // map to the same code point, so they draw identically.
    static const QHash<QString, char16_t> table = {
        {QStringLiteral("arrow.triangle.2.circlepath"), 0xF4E6}, // sync
        {QStringLiteral("arrow.triangle.branch"), 0xF62C}, // source-branch
        {QStringLiteral("arrow.up.forward"), 0xF05C}, // arrow-top-right
        {QStringLiteral("arrow.uturn.backward.circle.fill"), 0xF54D}, // undo-variant
        {QStringLiteral("bird"), 0xF3D2}, // owl
        {QStringLiteral("book.closed.fill"), 0xF0BA}, // book
        {QStringLiteral("bookmark"), 0xF0C3}, // bookmark-outline
        {QStringLiteral("bookmark.fill"), 0xF0C0}, // bookmark
        {QStringLiteral("bookmark.circle.fill"), 0xF0C1}, // bookmark-check
        {QStringLiteral("camera.fill"), 0xF100}, // camera
        {QStringLiteral("chart.xyaxis.line"), 0xF12A}, // chart-line
        {QStringLiteral("checkmark"), 0xF12C}, // check
        {QStringLiteral("checkmark.circle.fill"), 0xF5E0}, // check-circle
        {QStringLiteral("clipboard"), 0xF14D}, // clipboard-outline
        {QStringLiteral("clock"), 0xF150}, // clock
        {QStringLiteral("clock.arrow.circlepath"), 0xF2DA}, // history
        {QStringLiteral("clock.arrow.trianglehead.counterclockwise.rotate.90"), 0xF06F}, // backup-restore
        {QStringLiteral("doc"), 0xF224}, // file-outline
        {QStringLiteral("doc.fill"), 0xF214}, // file
        {QStringLiteral("doc.on.clipboard"), 0xF14E}, // clipboard-text
        {QStringLiteral("doc.on.clipboard.fill"), 0xF14E}, // clipboard-text
        {QStringLiteral("doc.on.doc"), 0xF18F}, // content-copy
        {QStringLiteral("doc.on.doc.fill"), 0xF18F}, // content-copy
        {QStringLiteral("doc.text"), 0xF21A}, // file-document-box
        {QStringLiteral("doc.text.fill"), 0xF219}, // file-document
        {QStringLiteral("doc.text.magnifyingglass"), 0xF21E}, // file-find
        {QStringLiteral("ellipsis"), 0xF1D8}, // dots-horizontal
        {QStringLiteral("exclamationmark.triangle"), 0xF02A}, // alert-outline
        {QStringLiteral("externaldrive.badge.exclamationmark"), 0xF1D1}, // disk-alert
        {QStringLiteral("eye.slash.fill"), 0xF209}, // eye-off
        {QStringLiteral("film.fill"), 0xF22F}, // film
        {QStringLiteral("film.stack.fill"), 0xF230}, // filmstrip
        {QStringLiteral("folder"), 0xF256}, // folder-outline
        {QStringLiteral("folder.fill"), 0xF24B}, // folder
        {QStringLiteral("folder.badge.gearshape"), 0xF252}, // folder-move
        {QStringLiteral("gearshape"), 0xF493}, // settings
        {QStringLiteral("gearshape.fill"), 0xF493}, // settings
        {QStringLiteral("globe"), 0xF59F}, // web
        {QStringLiteral("globe.americas.fill"), 0xF1E7}, // earth
        {QStringLiteral("hammer.fill"), 0xF5B7}, // wrench
        {QStringLiteral("hand.raised.fill"), 0xF2C7}, // hand-pointing-right
        {QStringLiteral("info.circle"), 0xF2FD}, // information-outline
        {QStringLiteral("internaldrive.fill"), 0xF2CA}, // harddisk
        {QStringLiteral("leaf.fill"), 0xF32A}, // leaf
        {QStringLiteral("lightbulb.fill"), 0xF335}, // lightbulb
        {QStringLiteral("lock"), 0xF341}, // lock-outline
        {QStringLiteral("lock.fill"), 0xF33E}, // lock
        {QStringLiteral("lock.shield"), 0xF483}, // security
        {QStringLiteral("lock.shield.fill"), 0xF483}, // security
        {QStringLiteral("macwindow.on.rectangle"), 0xF614}, // application
        {QStringLiteral("magnifyingglass"), 0xF349}, // magnify
        {QStringLiteral("music.note"), 0xF387}, // music-note
        {QStringLiteral("paintbrush.pointed.fill"), 0xF0E3}, // brush
        {QStringLiteral("paintpalette.fill"), 0xF3D8}, // palette
        {QStringLiteral("pause.fill"), 0xF3E4}, // pause
        {QStringLiteral("pin"), 0xF403}, // pin
        {QStringLiteral("pin.fill"), 0xF403}, // pin
        {QStringLiteral("play.circle"), 0xF40D}, // play-circle-outline
        {QStringLiteral("play.fill"), 0xF40A}, // play
        {QStringLiteral("plus"), 0xF415}, // plus
        {QStringLiteral("plus.circle.fill"), 0xF417}, // plus-circle
        {QStringLiteral("power"), 0xF425}, // power
        {QStringLiteral("quote.opening"), 0xF27E}, // format-quote
        {QStringLiteral("rectangle.on.rectangle"), 0xF5B2}, // window-restore
        {QStringLiteral("safari"), 0xF18C}, // compass-outline
        {QStringLiteral("safari.fill"), 0xF18B}, // compass
        {QStringLiteral("scope"), 0xF1A4}, // crosshairs-gps
        {QStringLiteral("shippingbox.fill"), 0xF3D7}, // package-variant-closed
        {QStringLiteral("slider.horizontal.3"), 0xF62E}, // tune
        {QStringLiteral("sparkles"), 0xF068}, // auto-fix
        {QStringLiteral("square.grid.2x2.fill"), 0xF570}, // view-grid
        {QStringLiteral("square.grid.3x3.fill"), 0xF03B}, // apps
        {QStringLiteral("square.stack.3d.up.badge.plus"), 0xF334}, // library-plus
        {QStringLiteral("square.stack.3d.up.fill"), 0xF328}, // layers
        {QStringLiteral("square.stack.3d.up.slash"), 0xF329}, // layers-off
        {QStringLiteral("star.fill"), 0xF4CE}, // star
        {QStringLiteral("terminal"), 0xF18D}, // console
        {QStringLiteral("terminal.fill"), 0xF18D}, // console
        {QStringLiteral("trash"), 0xF1C0}, // delete
        {QStringLiteral("tray.and.arrow.down.fill"), 0xF2FB}, // inbox
        {QStringLiteral("xmark"), 0xF156}, // close
        {QStringLiteral("xmark.circle.fill"), 0xF159}, // close-circle
    };
    // A reference is returned, so lookups never copy the table.
    return table;
}

// glyph() draws this for any name missing from the table, and fallbackGlyph() returns it directly.
constexpr char16_t kFallback = 0xF625; // help-circle-outline

const QString &loadedFamily()
{
    // The lambda runs once, and its result is kept for the process. That includes an empty string
    // when nothing is found, so a missing font is not searched for again.
    static const QString family = [] {
        const QString installedFamily = QStringLiteral("Material Design Icons");
        // Installed where fontconfig knows about it, as the Debian package puts it: adding the
        // file again would parse its thousands of glyphs at start-up for nothing.
        if (QFontDatabase::families().contains(installedFamily))
            return installedFamily;
        // Candidates are tried in order; the first file that exists and yields a family wins.
        const char *candidates[] = {
            "/usr/share/fonts/truetype/materialdesignicons-webfont/materialdesignicons-webfont.ttf",
            "/usr/share/fonts-materialdesignicons-webfont/fonts/materialdesignicons-webfont.ttf",
        };
        for (const char *path : candidates) {
            // Paths that do not exist are skipped before any attempt to register them.
            if (!QFile::exists(QString::fromLatin1(path)))
                continue;
            const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(path));
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            // If registering the file gives no family, the loop moves on to the next candidate.
            if (!families.isEmpty())
                return families.first();
        }
        // An empty family reaches font() as-is; callers that need the icon font can check
        // fontFamily() for emptiness.
        return QString();
    }();
    return family;
}

class GlyphIconEngine final : public QIconEngine {
public:
    // The engine stores only the name, colour and nominal size, and draws the glyph on demand for
    // whatever size is asked.
    GlyphIconEngine(QString name, QColor color, int size) : m_name(std::move(name)), m_color(color), m_size(size) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        QColor color = m_color;
        // Disabled keeps the hue but scales alpha to 35%, so an opaque colour goes from alpha 1.0
        // to 0.35. Every other mode, and both states, draw the base colour unchanged.
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.35);
        // The glyph size is the shorter side, so a 24 × 16 rectangle gets a 16 px glyph centred in
        // it.
        SymbolCatalog::paint(*painter, rect, m_name, color, qMin(rect.width(), rect.height()));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        // A plain pixmap request is the scale 1.0 case of scaledPixmap.
        return scaledPixmap(size, mode, state, 1.0);
    }

    // `size` is already in device pixels here; the glyph is drawn in the matching logical size.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        QPixmap pixmap(size);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        // Example: size 48 × 48 at scale 2 gives a 48-device-pixel buffer painted through a 24 ×
        // 24 logical rectangle. The glyph is 24 logical px, which fills the 48 device pixels.
        paint(&painter, QRect(QPoint(), (QSizeF(size) / scale).toSize()), mode, state);
        return pixmap;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        // The answer is always square, sized by the shorter side of the request.
        const int side = qMin(size.width(), size.height());
        return QSize(side, side);
    }

    // Only the nominal size is advertised; paint and scaledPixmap still serve any size requested.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {QSize(m_size, m_size)}; }
    QString key() const override { return QStringLiteral("corvane-glyph"); }
    // The clone copies all three fields, so a copied icon draws exactly like the original.
    QIconEngine *clone() const override { return new GlyphIconEngine(m_name, m_color, m_size); }

private:
    QString m_name;
    QColor m_color;
    int m_size;
};

} // namespace

QString SymbolCatalog::fontFamily()
{
    return loadedFamily();
}

QFont SymbolCatalog::font(qreal pixelSize)
{
    QFont font(fontFamily());
    // The pixel size is rounded and kept at least 1, so 0.4 becomes 1 and 17.6 becomes 18.
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setStyleStrategy(QFont::PreferAntialias);
    // With no hinting, the glyph outlines scale smoothly with size instead of snapping to the
    // pixel grid.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QChar SymbolCatalog::glyph(const QString &name)
{
    // Unknown names silently give the fallback glyph; use contains() to tell the two cases apart.
    return QChar(glyphTable().value(name, kFallback));
}

QChar SymbolCatalog::fallbackGlyph()
{
    return QChar(kFallback);
}

bool SymbolCatalog::contains(const QString &name)
{
    return glyphTable().contains(name);
}

QStringList SymbolCatalog::knownNames()
{
    // The keys come in QHash order, which is unspecified, so callers that need a stable order must
    // sort them.
    return glyphTable().keys();
}

void SymbolCatalog::paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color,
                          qreal pixelSize)
{
    // save and restore leave the caller's font, pen and render hints as they were.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font(pixelSize));
    painter.setPen(color);
    // The glyph is drawn as a one-character string centred in rect, at the pixel size given, not
    // at the rectangle's size.
    painter.drawText(rect, Qt::AlignCenter, QString(glyph(name)));
    painter.restore();
}

QPixmap SymbolCatalog::pixmap(const QString &name, const QColor &color, int size, qreal devicePixelRatio)
{
    // size is in logical pixels. Example: 18 at ratio 2.0 gives a 36 × 36 buffer, drawn through 18
    // × 18 logical coordinates.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(painter, QRectF(0, 0, size, size), name, color, size);
    return pixmap;
}

QIcon SymbolCatalog::icon(const QString &name, const QColor &color, int size)
{
    // The QIcon takes ownership of the engine it is given.
    return QIcon(new GlyphIconEngine(name, color, size));
}
