// Pictures and sounds of another format dropped on a row, converted to the
// entry's variant, and PCX entries in the viewer. The conversions run in the
// converters' module, loaded as the window loads it.

#include <sndfile.h>

#include <QtEndian>
#include <cmath>

#include "Bmp.h"
#include "MainWindowTest.h"

namespace {

using Palette = QList<QRgb>;

// An 8-bit bottom-up BMP with the info header: `indices` row by row from the top.
QByteArray bmp8(int w, int h, const Palette& palette, const QByteArray& indices) {
    // BMP rows are padded to a multiple of four bytes: a width of 3 gives (3 + 3) & ~3 = 4, and a
    // width of 4 stays 4.
    const int stride = (w + 3) & ~3;
    const int offset = 14 + 40 + 4 * int(palette.size());
    QByteArray out = "BM" + le32(offset + stride * h) + le32(0) + le32(offset);
    // The colour count is written as the palette's real size, because a zero there would mean a
    // full 256 colours for 8 bits and the pixels would be looked for too far on.
    out += le32(40) + le32(w) + le32(h) + le16(1) + le16(8) + le32(0) + le32(stride * h) + le32(2835) +
           le32(2835) + le32(palette.size()) + le32(0);
    // Palette entries are stored blue first, with a fourth, reserved byte.
    for (const QRgb c : palette)
        out.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c))).append('\0');
    // A positive height means the bottom row comes first, so the rows are written from last to
    // first, each with its padding.
    for (int y = h - 1; y >= 0; --y) out += indices.mid(y * w, w) + QByteArray(stride - w, 0);
    return out;
}

// An 8-bit PCX, one plane, run-length coded (every byte a literal below
// 0xC0), its 256 colours at the end.
QByteArray pcx8(int w, int h, const Palette& palette, const QByteArray& indices) {
    // PCX wants an even number of bytes per line: a width of 3 gives 4, so each row ends in one
    // byte that is not part of the picture.
    const int line = (w + 1) & ~1;
    QByteArray out(128, 0);
    out.replace(0, 4, QByteArray("\x0A\x05\x01\x08", 4));  // PCX, version 5, RLE, 8 bits
    // The header holds the last column and row, not the size, hence the minus one.
    out.replace(8, 4, le16(w - 1) + le16(h - 1));
    out[65] = 1;
    out.replace(66, 4, le16(line) + le16(1));
    for (int y = 0; y < h; ++y) out += indices.mid(y * w, w) + QByteArray(line - w, 0);
    // The byte 12 announces the palette. Readers look for it 769 bytes before the end, so all 256
    // colours must follow; value() supplies zeros for those the caller did not give.
    out += char(12);
    for (int i = 0; i < 256; ++i) {
        const QRgb c = palette.value(i);
        out.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c)));
    }
    return out;
}

// Entry `row` of an archive file, found through its header.
QByteArray entryOf(const QByteArray& archive, int row) {
    // The offset is read unsigned and widened to 64 bits, so one beyond 2 GiB would not turn
    // negative.
    const auto at = [&](int i) {
        return qint64(quint32(qFromLittleEndian<quint32>(archive.constData() + i)));
    };
    // The count is at byte 12 and the table starts at 14, with five bytes per entry: the type
    // code, then the offset. For row 1 the offset is read at 14 + 5 + 1 = 20.
    const int count = qFromLittleEndian<quint16>(archive.constData() + 12);
    const qint64 from = at(14 + 5 * row + 1);
    // No length is stored: an entry ends where the next one starts, and the last one ends with the
    // file.
    const qint64 to = row + 1 < count ? at(14 + 5 * (row + 1) + 1) : archive.size();
    return archive.mid(from, to - from);
}

// A sine of 440 Hz written by libsndfile in `format` (SF_FORMAT_FLAC | SF_FORMAT_PCM_16...).
void writeSine(const QString& path, int format, int rate, int channels, double seconds) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* out = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    // A failed check returns from this helper only; the calling test is marked as failed but runs
    // on.
    QVERIFY2(out, sf_strerror(nullptr));
    const auto frames = sf_count_t(rate * seconds);
    std::vector<float> samples(std::size_t(frames) * std::size_t(channels));
    // Samples are interleaved, one per channel in each frame: in stereo, frame 1 fills samples 2
    // and 3. Each channel gets the same wave, at half of full scale.
    for (sf_count_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[std::size_t(i * channels + c)] =
                0.5f * float(std::sin(2 * M_PI * 440.0 * double(i) / rate));
    QCOMPARE(sf_writef_float(out, samples.data(), frames), frames);
    sf_close(out);
}

vorlen::convert::PictureResult decoded(const QByteArray& bytes) {
    return vorlen::convert::decodeBmp(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                      std::size_t(bytes.size()));
}

const Palette kPalette = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 0, 0)};

}  // namespace

// A picture whose colours are all in the palette is converted silently and checked in the saved
// archive; then one with a foreign colour is dropped on the same row, which must bring up a box.
void MainWindowTest::pictureDroppedOnBmpRowIsConverted() {
    // The entry: 2 x 2, five colours, red twice (at 1 and 4).
    const QByteArray original = bmp8(2, 2, kPalette, QByteArray("\x00\x01\x02\x03", 4));
    writeFile(file("dados.dat"), archiveOf({{2, original}, {0, "texto"}}));
    writeFile(file("dados.inc"), "LOGO_BMP\r\nLEIAME\r\n");
    // The new picture: 3 x 2, in the palette's colours only.
    QImage exact(3, 2, QImage::Format_RGB32);
    const QList<QRgb> colours = {qRgb(0, 0, 255), qRgb(255, 0, 0), qRgb(0, 0, 0),
                                 qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 0, 0)};
    for (int i = 0; i < 6; ++i) exact.setPixel(i % 3, i / 3, colours[i]);
    QVERIFY(exact.save(file("logo.png"), "PNG"));
    dialogs_->answers << file("dados.dat");
    ui_->MenuArquivoAbrir->trigger();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_));

    QMimeData png;
    png.setUrls({QUrl::fromLocalFile(file("logo.png"))});
    QVERIFY(dragOverList(png, rowCentre(0)));
    // Every colour was in the palette: nothing to tell.
    QCOMPARE(dialogs_->boxes, QList<ScriptedDialogs::Box>());
    QCOMPARE(rowsOf(ui_->ListDAT), QStringList({"LOGO_BMP", "LEIAME"}));
    QCOMPARE(rowsOf(ui_->ListTipo), QStringList({"BMP", "---"}));
    // 14 + 40 bytes of headers, 5 colours, 2 rows of 4 bytes.
    QCOMPARE(rowsOf(ui_->ListTamanho).at(0), QString("82"));
    ui_->MenuArquivoSalvar->trigger();
    QCOMPARE(dialogs_->boxes, QList<ScriptedDialogs::Box>());

    // Saved in the entry's variant at the picture's size, the lowest index
    // where red repeats.
    const auto saved = decoded(entryOf(readAll(file("dados.dat")), 0));
    QVERIFY2(saved, saved.error.c_str());
    // By the palette's indices the picture reads blue 3, red 1, black 0, then green 2, blue 3, red
    // 1. Red must come out as 1 and not 4.
    QCOMPARE(saved.decoded->picture.pixels, std::vector<std::uint8_t>({3, 1, 0, 2, 3, 1}));
    // The expected variant is the original's with nothing but the size changed, so a palette or
    // header that was not carried over fails the comparison.
    vorlen::convert::PictureVariant variant = decoded(original).decoded->variant;
    variant.width = 3;
    variant.height = 2;
    QCOMPARE(saved.decoded->variant, variant);
    // The first entry changed size, so this one moved in the file; its bytes must still be found
    // whole through the new offset.
    QCOMPARE(entryOf(readAll(file("dados.dat")), 1), QByteArray("texto"));

    // A colour the palette lacks takes the nearest, and the user is told.
    QImage near(1, 1, QImage::Format_RGB32);
    // Red (255, 0, 0) is the closest entry, off by 5, 12 and 8, so the pixel should become index
    // 1.
    near.setPixel(0, 0, qRgb(250, 12, 8));
    QVERIFY(near.save(file("perto.png"), "PNG"));
    png.setUrls({QUrl::fromLocalFile(file("perto.png"))});
    QVERIFY(dragOverList(png, rowCentre(0)));
    QCOMPARE(
        dialogs_->boxes,
        QList<ScriptedDialogs::Box>(
            {{BoxKind::Information, utf8("As cores de perto.png foram ajustadas à paleta de LOGO_BMP.")}}));
    // Nothing is saved after this drop, so the result is read from the file the row now names, not
    // from the archive.
    const auto mapped = decoded(readAll(QString::fromStdString(ui_->table().ListNomes().at(0))));
    QVERIFY2(mapped, mapped.error.c_str());
    QCOMPARE(mapped.decoded->picture.pixels, std::vector<std::uint8_t>({1}));
}

// The FLAC differs from the row's WAV in sample rate, channels and sample width, so the drop has
// to convert all three. The row keeps its type and takes the size of the new file.
void MainWindowTest::soundDroppedOnWavRowIsConverted() {
    writeSine(file("som.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 22050, 1, 0.1);
    writeSine(file("voz.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 0.5);
    add(file("som.wav"));
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_));
    QMimeData flac;
    flac.setUrls({QUrl::fromLocalFile(file("voz.flac"))});
    QVERIFY(dragOverList(flac, rowCentre(0)));
    QCOMPARE(dialogs_->boxes,
             QList<ScriptedDialogs::Box>(
                 {{BoxKind::Information,
                   utf8("O som de voz.flac foi convertido para 22050 Hz, mono, PCM de 8 bits.")}}));
    const QString converted = QString::fromStdString(ui_->table().ListNomes().at(0));
    QCOMPARE(rowsOf(ui_->ListTipo), QStringList({"WAV"}));
    QCOMPARE(rowsOf(ui_->ListTamanho), QStringList({QString::number(QFileInfo(converted).size())}));
    // libsndfile expects the format field to be zero when a file is opened for reading.
    SF_INFO info{};
    SNDFILE* in = sf_open(QFile::encodeName(converted).constData(), SFM_READ, &info);
    QVERIFY(in);
    sf_close(in);
    QCOMPARE(info.samplerate, 22050);
    QCOMPARE(info.channels, 1);
    QCOMPARE(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
    // Half a second at 22050 Hz is 11025 frames; two frames either way are allowed for the
    // resampler's rounding at the ends.
    QVERIFY2(std::abs(info.frames - 11025) <= 2, qPrintable(QString::number(info.frames)));  // half a second
}

// The rows refer to the archive built in the test below: 0 is a BMP, 1 has no type, 2 is a WAV. A
// drop is converted only when its format can serve the row's kind.
void MainWindowTest::dropsThatStayRawOrAreRefused_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("refusal");  // the box's start; empty: replaced as it is
    const QByteArray other = bmp8(1, 1, {qRgb(1, 2, 3)}, QByteArray(1, 0));
    // The row's own format, whatever its variant: the file itself.
    QTest::newRow("BMP on BMP") << "outro.bmp" << other << 0 << "";
    // A type of the archive's by its name: as ever, raw.
    QTest::newRow("PCX on BMP") << "capa.pcx" << QByteArray("PCX") << 0 << "";
    QTest::newRow("PNG on a row of no picture") << "logo.png" << QByteArray("\x89PNG") << 1 << "";
    // Four 0xFF bytes have the sync bits of an MPEG frame, but their bitrate index is 15, which is
    // not allowed, so they do not count as sound and are taken raw.
    QTest::newRow("no sound on WAV") << "dados.bin" << QByteArray("\xFF\xFF\xFF\xFF") << 2 << "";
    // Read by no decoder: refused, nothing changes.
    QTest::newRow("not a PNG") << "logo.png" << QByteArray("no picture") << 0
                               << utf8("Não foi possível converter logo.png: ");
    // The extension says nothing here: the eight signature bytes alone mark the file as a PNG, and
    // with no data after them the decoding fails. The next row does the same with the start of an
    // MP3 frame.
    QTest::newRow("PNG by its bytes") << "logo.img" << QByteArray("\x89PNG\r\n\x1A\n") << 0
                                      << utf8("Não foi possível converter logo.img: ");
    QTest::newRow("MP3 by its bytes")
        << "voz.som" << QByteArray("\xFF\xFB\x90\x00") << 2 << utf8("Não foi possível converter voz.som: ");
    QTest::newRow("not a FLAC") << "voz.flac" << QByteArray("no sound") << 2
                                << utf8("Não foi possível converter voz.flac: ");
}

void MainWindowTest::dropsThatStayRawOrAreRefused() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(int, row);
    QFETCH(QString, refusal);
    writeFile(file("dados.dat"),
              archiveOf({{2, bmp8(2, 1, kPalette, QByteArray("\x01\x02", 2))}, {0, "texto"}, {4, "RIFF"}}));
    writeFile(file("dados.inc"), "LOGO_BMP\r\nLEIAME\r\nSOM_WAV\r\n");
    writeFile(file(name), bytes);
    dialogs_->answers << file("dados.dat");
    ui_->MenuArquivoAbrir->trigger();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_));
    // A copy of the names, types and sizes from before the drop; a refusal must leave all three
    // lists exactly like this.
    const std::vector<std::string> before = ui_->table().ListNomes().rows();
    const QStringList types = rowsOf(ui_->ListTipo), sizes = rowsOf(ui_->ListTamanho);

    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(file(name))});
    QVERIFY(dragOverList(dropped, rowCentre(row)));
    if (!refusal.isEmpty()) {
        QCOMPARE(dialogs_->boxes.size(), 1);
        QCOMPARE(dialogs_->boxes[0].kind, BoxKind::Warning);
        QVERIFY2(dialogs_->boxes[0].text.startsWith(refusal), qPrintable(dialogs_->boxes[0].text));
        QCOMPARE(ui_->table().ListNomes().rows(), before);
        QCOMPARE(rowsOf(ui_->ListTipo), types);
        QCOMPARE(rowsOf(ui_->ListTamanho), sizes);
        return;
    }
    // As the core's Replace takes it.
    QCOMPARE(dialogs_->boxes, QList<ScriptedDialogs::Box>());
    // The raw case is measured against the core: a second table opens the same archive and
    // replaces the same row. The window has not saved, so dados.dat still holds the state from
    // before the drop and both tables start equal.
    vorlen::EntryTable table;
    QVERIFY(!vorlen::openArchive(table, file("dados.dat").toStdString()));
    QVERIFY(!vorlen::replaceEntryFile(table, row, file(name).toStdString()));
    QCOMPARE(ui_->table().ListNomes().rows(), table.ListNomes().rows());
    QCOMPARE(ui_->table().ListTipo().rows(), table.ListTipo().rows());
    QCOMPARE(ui_->table().ListTamanho().rows(), table.ListTamanho().rows());
}

void MainWindowTest::pcxEntryIsViewed() {
    const Palette palette = {qRgb(0, 0, 0), qRgb(200, 10, 20), qRgb(5, 250, 9)};
    // The picture is three pixels wide, so each PCX line carries a padding byte. A decoder that
    // took it for a pixel would shift the second row.
    writeFile(file("dados.dat"),
              archiveOf({{0, "texto"}, {1, pcx8(3, 2, palette, QByteArray("\x01\x02\x00\x02\x01\x01", 6))}}));
    writeFile(file("dados.inc"), "LEIAME\r\nCAPA_PCX\r\n");
    dialogs_->answers << file("dados.dat");
    ui_->MenuArquivoAbrir->trigger();
    selectRow(ui_->ListDAT, 1);
    ui_->Visualizar1->trigger();
    QCOMPARE(dialogs_->boxes, QList<ScriptedDialogs::Box>());
    TFormFigura* viewer = windows_.FormFigura;
    QVERIFY(viewer->isVisible());
    QCOMPARE(viewer->windowTitle(), QString("Visualizar Figura - CAPA_PCX"));
    // A pixmap's format depends on the platform. RGB32 gives opaque pixels, which compare equal to
    // the qRgb() values of the palette.
    const QImage shown = viewer->Image1->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), QSize(3, 2));
    const QByteArray indices("\x01\x02\x00\x02\x01\x01", 6);
    // Pixel i lies at column i % 3 and row i / 3: i = 3 is the start of the second row, with index
    // 2, the colour (5, 250, 9).
    for (int i = 0; i < 6; ++i) QCOMPARE(shown.pixel(i % 3, i / 3), palette[int(indices[i])]);
}
