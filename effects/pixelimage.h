#pragma once

#include <QImage>
#include <QSize>

// The images the effects lay out at the size of the window or of one of its
// panels all come from here. Each is null when its memory cannot be had, or
// when it would be larger than pixelImageLimit(): whoever needed it skips
// that frame and tries again at the next.

// A transparent premultiplied image whose pixels lie in the platform's pixel
// memory (large pages where the OS offers them), for the big layers a frame
// reads in many scattered pieces. Rows start on 64-byte boundaries. A plain
// image when that memory cannot be had.
QImage largePixelImage(const QSize &size, qreal devicePixelRatio = 1.0);

// A plain image, its pixels left as they come unless filled.
QImage pixelImage(const QSize &size, QImage::Format format = QImage::Format_ARGB32_Premultiplied);

// The most bytes one image may take: far more than the largest screen's
// window needs, far less than an absurd size asks for. Tests lower it to
// make allocations fail.
qsizetype pixelImageLimit();
void setPixelImageLimit(qsizetype bytes);

// Another limit for as long as the object lives.
class ScopedPixelImageLimit
{
public:
    explicit ScopedPixelImageLimit(qsizetype bytes) : m_previous(pixelImageLimit()) { setPixelImageLimit(bytes); }
    ~ScopedPixelImageLimit() { setPixelImageLimit(m_previous); }
    ScopedPixelImageLimit(const ScopedPixelImageLimit &) = delete;
    ScopedPixelImageLimit &operator=(const ScopedPixelImageLimit &) = delete;

private:
    qsizetype m_previous;
};
