// The desktop clipboard through the Linux port: text, types and the privacy markers.
#include "platform/linux/LinuxPasteboard.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>

class TestLinuxPasteboard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void privacy_data();
    void privacy();
    void writeReplacesAPrivateItem();
};

// Writes a probe format to the clipboard and reads it back. If the platform plugin hands back
// nothing, QSKIP in initTestCase skips the whole case, because every later row depends on the
// clipboard holding what was put there.
void TestLinuxPasteboard::initTestCase()
{
    auto *probe = new QMimeData;
    probe->setData(QStringLiteral("x-probe/marker"), "1");
    // The clipboard takes ownership of probe, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(probe, QClipboard::Clipboard);
    const QMimeData *back = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!back || !back->hasFormat(QStringLiteral("x-probe/marker")))
        QSKIP("this platform plugin keeps no clipboard contents");
}

void TestLinuxPasteboard::privacy_data()
{
    // A null QString means the row adds no second format, so the item carries only its text.
    QTest::addColumn<QString>("marker"); // empty: none
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("isPrivate");

    QTest::newRow("plain text") << QString() << QByteArray() << false;
    QTest::newRow("concealed") << QStringLiteral("org.nspasteboard.ConcealedType") << QByteArray() << true;
    QTest::newRow("transient") << QStringLiteral("org.nspasteboard.TransientType") << QByteArray() << true;
    // This row and the next carry different values under the same hint, showing that the format's
    // presence alone makes the item private.
    QTest::newRow("password manager hint: secret") << QStringLiteral("x-kde-passwordManagerHint") << QByteArray("secret")
                                                   << true;
    QTest::newRow("password manager hint: any value") << QStringLiteral("x-kde-passwordManagerHint") << QByteArray("other")
                                                      << true;
    // A second format that is not a privacy marker must leave the item public, so privacy is not
    // simply "more than one type".
    QTest::newRow("unrelated extra type") << QStringLiteral("text/html") << QByteArray("<b>hi</b>") << false;
}

void TestLinuxPasteboard::privacy()
{
    QFETCH(QString, marker);
    QFETCH(QByteArray, value);
    QFETCH(bool, isPrivate);

    auto *item = new QMimeData;
    item->setText(QStringLiteral("hunter2"));
    if (!marker.isEmpty())
        item->setData(marker, value);
    QGuiApplication::clipboard()->setMimeData(item, QClipboard::Clipboard);

    // Built after the clipboard write. isPrivate is static and takes only the type list, so
    // privacy is judged from the formats and never from the text.
    LinuxPasteboard pasteboard;
    QVERIFY(pasteboard.types().contains(QStringLiteral("text/plain")));
    QCOMPARE(Pasteboard::isPrivate(pasteboard.types()), isPrivate);
    // The text is still returned for private items, so privacy is not enforced when reading.
    QCOMPARE(pasteboard.plainText(), std::optional(QStringLiteral("hunter2")));
}

void TestLinuxPasteboard::writeReplacesAPrivateItem()
{
    auto *item = new QMimeData;
    item->setText(QStringLiteral("hunter2"));
    item->setData(QStringLiteral("org.nspasteboard.ConcealedType"), QByteArray());
    QGuiApplication::clipboard()->setMimeData(item, QClipboard::Clipboard);

    LinuxPasteboard pasteboard;
    // clearAndWrite must drop every old format, the concealed marker included, and not just swap
    // the text.
    pasteboard.clearAndWrite(QStringLiteral("make test"));
    QCOMPARE(pasteboard.plainText(), std::optional(QStringLiteral("make test")));
    QVERIFY(!Pasteboard::isPrivate(pasteboard.types()));

    // An item without text has none to offer.
    auto *image = new QMimeData;
    // Replaces the clipboard behind the pasteboard's back. The same instance must see the new item
    // and report no text instead of a remembered one.
    image->setData(QStringLiteral("image/png"), QByteArray("\x89PNG", 4));
    QGuiApplication::clipboard()->setMimeData(image, QClipboard::Clipboard);
    QCOMPARE(pasteboard.plainText(), std::nullopt);
}

// QTEST_MAIN builds a QApplication here, which the system clipboard needs.
QTEST_MAIN(TestLinuxPasteboard)
#include "tst_linuxpasteboard.moc"
