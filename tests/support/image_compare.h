/*
 * Compares two images pixel by pixel and keeps the worst gap in red, green, blue or alpha; scan
 * lines are read as QRgb, so both images must use a 32-bit ARGB layout.
 */
#pragma once

#include <QImage>

#include <algorithm>
#include <cstdlib>

// The largest difference of any channel between two images; 256 when their
// sizes differ.
inline int maxChannelDifference(const QImage &a, const QImage &b)
{
    // Channels differ by at most 255, so 256 can't be mistaken for a real difference.
    if (a.size() != b.size())
        return 256;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *pa = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *pb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            worst = std::max({worst, std::abs(qRed(pa[x]) - qRed(pb[x])), std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                              std::abs(qBlue(pa[x]) - qBlue(pb[x])), std::abs(qAlpha(pa[x]) - qAlpha(pb[x]))});
        }
    }
    return worst;
}
