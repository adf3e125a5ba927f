#pragma once
// Limits shared by corvane-pdf-pages and the reader that talks to it.
#include <QtGlobal>

namespace PdfPagesProtocol {
// A path longer than Linux allows is not a request.
constexpr quint32 maxPathBytes = 4096;
// The longest side of a drawn page, in pixels: 8000 × 8000 × 4 bytes is 256 MB.
constexpr int maxSide = 8000;
// The largest message the reader accepts: one page at the largest size, and its header.
constexpr quint32 maxMessageBytes = quint32(maxSide) * quint32(maxSide) * 4u + 64u;
} // namespace PdfPagesProtocol
