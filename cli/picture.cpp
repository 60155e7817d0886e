/*
 * Converts between picture files and BgrImage through QImage. Loading turns anything Qt can read
 * into packed 24-bit BGR and copies it into out. Saving wraps the image and encodes it in memory
 * in the format named by the path's suffix. The bytes are then handed to cfg::WriteFileAtomic.
 * Qt's image plugins rely on the QCoreApplication that main creates before running a handler.
 */
#include "cli/picture.h"

#include <QFileInfo>
#include <QImage>
#include <QBuffer>

#include <cstring>

#include "cfg/fileio.h"

namespace qv::cli {

bool loadPicture(const std::string& path, BgrImage& out, std::string& error) {
    QImage img;
    if (!img.load(QString::fromStdString(path))) {
        error = "cannot read picture " + path;
        return false;
    }
    img = img.convertToFormat(QImage::Format_BGR888);
    out = BgrImage(img.width(), img.height());
    for (int y = 0; y < img.height(); ++y)
        std::memcpy(out.row(y), img.constScanLine(y), out.stride());
    return true;
}

bool savePicture(const std::string& path, const BgrImage& image, std::string& error) {
    if (image.empty()) {
        error = "empty picture";
        return false;
    }
    // This QImage constructor uses image.data without copying it. The conversion below produces
    // the separate image that gets encoded.
    QImage img(image.data.data(), image.width, image.height, int(image.stride()), QImage::Format_BGR888);
    QString qpath = QString::fromStdString(path);
    QByteArray fmt = QFileInfo(qpath).suffix().toLower().toLatin1();
    // A path with no suffix is encoded as BMP.
    if (fmt.isEmpty()) fmt = "bmp";
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    // Format_BGR888 saves as 24-bit BMP; Qt would otherwise pick 32-bit.
    if (!img.convertToFormat(QImage::Format_RGB888).save(&buffer, fmt.constData())) {
        error = "cannot encode " + path + " as " + fmt.toStdString();
        return false;
    }
    return cfg::WriteFileAtomic(path, encoded.toStdString(), &error);
}

}  // namespace qv::cli
