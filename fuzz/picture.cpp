// A picture as the viewer opens one: Qt's reader with the format the file's
// extension names (never guessed from the content), then read whole.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    reader.setDecideFormatFromContent(false);
    const QImage image = reader.read();
    if (!image.isNull()) {
        // Touch every row, as showing the picture would.
        unsigned sum = 0;
        for (int y = 0; y < image.height(); ++y) sum += image.constScanLine(y)[0];
        asm volatile("" : : "r"(sum));
        if (image.width() <= 0 || image.height() <= 0) std::abort();
    }
    return 0;
}
