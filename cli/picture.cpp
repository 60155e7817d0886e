#include "cli/picture.h"

#include <QFileInfo>
#include <QImage>
#include <QSaveFile>

#include <cstring>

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
    QImage img(image.data.data(), image.width, image.height, int(image.stride()), QImage::Format_BGR888);
    QString qpath = QString::fromStdString(path);
    QByteArray fmt = QFileInfo(qpath).suffix().toLower().toLatin1();
    if (fmt.isEmpty()) fmt = "bmp";
    QSaveFile file(qpath);
    if (!file.open(QIODevice::WriteOnly)) {
        error = "cannot write " + path + ": " + file.errorString().toStdString();
        return false;
    }
    // Format_BGR888 saves as 24-bit BMP; Qt would otherwise pick 32-bit.
    if (!img.convertToFormat(QImage::Format_RGB888).save(&file, fmt.constData())) {
        file.cancelWriting();
        error = "cannot encode " + path + " as " + fmt.toStdString();
        return false;
    }
    if (!file.commit()) {
        error = "cannot write " + path + ": " + file.errorString().toStdString();
        return false;
    }
    return true;
}

}  // namespace qv::cli
