#pragma once
// Documents made inside a test: PDFs drawn with QPdfWriter or written object by object (for what a
// writer refuses to make: no pages, encryption), and WAV files written byte by byte.
#include <QByteArray>
#include <QDataStream>
#include <QFile>
#include <QFont>
#include <QList>
#include <QPainter>
#include <QPdfWriter>
#include <QString>

// A PDF of `pages` pages, each with its number in large type.
inline bool writePdf(const QString &path, int pages)
{
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A5));
    QPainter painter(&writer);
    if (!painter.isActive())
        return false;
    for (int page = 1; page <= pages; ++page) {
        if (page > 1)
            writer.newPage();
        QFont font = painter.font();
        font.setPixelSize(64);
        painter.setFont(font);
        painter.drawText(QRect(0, 0, 400, 500), Qt::AlignCenter, QStringLiteral("Page %1").arg(page));
    }
    return painter.end();
}

// A PDF from numbered objects, with a correct cross-reference table; extraTrailer goes into the
// trailer dictionary.
inline QByteArray pdfFromObjects(const QList<QByteArray> &objects, const QByteArray &extraTrailer = {})
{
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets.append(out.size());
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R " + extraTrailer +
           " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

inline QByteArray zeroPagePdf()
{
    return pdfFromObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"});
}

// Standard security handler whose user password is not empty: it cannot be opened without one.
inline QByteArray encryptedPdf()
{
    const QByteArray key32 = QByteArray(32, '\x5a').toHex();
    const QByteArray id = QByteArray(16, '\x11').toHex();
    return pdfFromObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
                           "<< /Filter /Standard /V 1 /R 2 /O <" + key32 + "> /U <" + key32 + "> /P -44 >>"},
                          "/Encrypt 4 0 R /ID [<" + id + "> <" + id + ">]");
}

// A page tree whose /Pages node lists itself among its kids: PDFium walks it for as long as it is
// let, at full speed.
inline QByteArray selfListingPageTreePdf()
{
    return pdfFromObjects({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [2 0 R 2 0 R 3 0 R] /Count 1 >>",
                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"});
}

// Two pages: the first takes minutes to draw (a form of 100 translucent fills of the whole page,
// drawn 1,000 times: 10 KB of file), the second is one small square.
inline QByteArray slowFirstPagePdf()
{
    const auto stream = [](const QByteArray &dictionary, const QByteArray &body) {
        return "<< " + dictionary + " /Length " + QByteArray::number(body.size()) + " >>\nstream\n" + body +
               "\nendstream";
    };
    return pdfFromObjects(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 7 0 R] /Count 2 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /F 5 0 R >> >> "
         "/Contents 4 0 R >>",
         stream({}, QByteArray("/F Do\n").repeated(1000)),
         stream("/Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources << /ExtGState << /G 6 0 R >> >>",
                QByteArray("/G gs 0.5 0 0 rg 0 0 200 200 re f\n").repeated(100)),
         "<< /Type /ExtGState /ca 0.5 >>", "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 8 0 R >>",
         stream({}, "0 0 1 rg 50 50 100 100 re f")});
}

// 16-bit mono PCM at 8 kHz: a square wave of `seconds` seconds (none: a file without sound).
inline QByteArray wav(double seconds)
{
    const quint32 rate = 8000;
    const qsizetype samples = qsizetype(seconds * rate);
    QByteArray data(samples * 2, '\0');
    for (qsizetype i = 0; i < samples; ++i) {
        const qint16 sample = (i / 20) % 2 ? 6000 : -6000;
        data[2 * i] = char(sample & 0xff);
        data[2 * i + 1] = char((sample >> 8) & 0xff);
    }
    QByteArray out;
    QDataStream stream(&out, QIODevice::WriteOnly);
    stream.setByteOrder(QDataStream::LittleEndian);
    stream.writeRawData("RIFF", 4);
    stream << quint32(36 + data.size());
    stream.writeRawData("WAVEfmt ", 8);
    stream << quint32(16) << quint16(1) << quint16(1) << rate << quint32(rate * 2) << quint16(2) << quint16(16);
    stream.writeRawData("data", 4);
    stream << quint32(data.size());
    stream.writeRawData(data.constData(), int(data.size()));
    return out;
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}
