#include "effects/pixelimage.h"

#include "platform/pixel_memory.h"

#include <limits>

namespace {

void releaseBlock(void *block)
{
    delete static_cast<platform::PixelBlock *>(block);
}

} // namespace

QImage largePixelImage(const QSize &size, qreal devicePixelRatio)
{
    if (size.isEmpty())
        return QImage();
    const qsizetype stride = (qsizetype(size.width()) * 4 + 63) / 64 * 64;
    // QImage takes its row length as an int.
    if (stride > std::numeric_limits<int>::max())
        return QImage();
    auto *block = new platform::PixelBlock(std::size_t(stride) * std::size_t(size.height()));
    QImage image;
    if (block->data()) {
        image = QImage(static_cast<uchar *>(block->data()), size.width(), size.height(), stride,
                       QImage::Format_ARGB32_Premultiplied, releaseBlock, block);
    } else {
        delete block;
        image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
    }
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}
