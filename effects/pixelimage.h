#pragma once

#include <QImage>
#include <QSize>

// A transparent premultiplied image whose pixels lie in the platform's pixel
// memory (large pages where the OS offers them), for the big layers a frame
// reads in many scattered pieces. Rows start on 64-byte boundaries. A plain
// image when that memory cannot be had.
QImage largePixelImage(const QSize &size, qreal devicePixelRatio = 1.0);
