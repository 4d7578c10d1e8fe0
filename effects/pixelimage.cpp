#include "effects/pixelimage.h"

#include "platform/pixel_memory.h"

#include <limits>

namespace {

constexpr qsizetype kDefaultLimit = qsizetype(1) << 30;
qsizetype g_limit = kDefaultLimit;

void releaseBlock(void *block)
{
    delete static_cast<platform::PixelBlock *>(block);
}

// Bytes of an image of this size at four bytes a pixel, rows rounded up to
// the given multiple; 0 when it is empty or beyond the limit.
qsizetype allowedBytes(const QSize &size, qsizetype rowAlignment, qsizetype *stride)
{
    if (size.isEmpty())
        return 0;
    *stride = (qsizetype(size.width()) * 4 + rowAlignment - 1) / rowAlignment * rowAlignment;
    // QImage takes its row length as an int.
    if (*stride > std::numeric_limits<int>::max() || *stride > g_limit / size.height())
        return 0;
    return *stride * size.height();
}

} // namespace

QImage largePixelImage(const QSize &size, qreal devicePixelRatio)
{
    qsizetype stride = 0;
    const qsizetype bytes = allowedBytes(size, 64, &stride);
    if (bytes == 0)
        return QImage();
    auto *block = new platform::PixelBlock(std::size_t(bytes));
    QImage image;
    if (block->data()) {
        image = QImage(static_cast<uchar *>(block->data()), size.width(), size.height(), stride,
                       QImage::Format_ARGB32_Premultiplied, releaseBlock, block);
    } else {
        delete block;
        image = QImage(size, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            return QImage();
        image.fill(Qt::transparent);
    }
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

QImage pixelImage(const QSize &size, QImage::Format format)
{
    qsizetype stride = 0;
    if (allowedBytes(size, 4, &stride) == 0)
        return QImage();
    // Null when the allocation fails.
    return QImage(size, format);
}

qsizetype pixelImageLimit()
{
    return g_limit;
}

void setPixelImageLimit(qsizetype bytes)
{
    g_limit = bytes > 0 ? bytes : 0;
}
