// Pixel code of the splash picture on plain memory: expanding and writing 16- and 32-bit
// pixels, the colour-key scaling, and the transparent-key runs of a picture's rows. No GDI;
// called on the UI thread by the dialog and directly by tests.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace CKest {

struct SplashColour {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint8_t alpha;
};

// Pure red: the transparent colour of the splash picture.
inline constexpr SplashColour kSplashKey = {255, 0, 0, 0};

// Red, green and blue equal; the fourth byte of a 32-bit pixel is unused and not compared.
bool SameColour(const SplashColour& a, const SplashColour& b);

// A 16-bit pixel as 5-6-5 with the freed low bits set; a 32-bit pixel from its bytes blue,
// green, red, alpha. Other depths give black.
SplashColour ExpandPixel(const uint8_t* pixel, int bitsPerPixel);

// The key as a 16-bit pixel reads after ExpandPixel; unchanged at other depths.
SplashColour KeyForDepth(const SplashColour& key, int bitsPerPixel);

// Stores colour at column x, row y of a pixel array with rowLength pixels per row: 16 bits
// as 5-6-5, 32 bits as blue, green, red, alpha. Other depths write nothing.
void WritePixel(int x, int y, int rowLength, void* pixels, const SplashColour& colour, int bitsPerPixel);

// A pixel array in memory order (bottom-up rows, each rowBytes long).
struct PixelImage {
    uint8_t* pixels;
    int width;
    int height;
    int rowBytes;
};

// Bilinear scaling by scale of a 16- or 32-bit image into destination (same depth, its
// width and height set), with rowLength pixels per destination row. A sample equal to the key
// never blends into a visible pixel, and a pixel whose nearest sample is the key stays exactly
// the key.
void ScaleSplashPixels(const PixelImage& source, const PixelImage& destination, int rowLength,
                       int bitsPerPixel, float scale, const SplashColour& key);

// Bytes per row of an uncompressed image: padded to a multiple of 4.
int DibRowBytes(int width, int bitsPerPixel);

// The non-transparent runs of an uncompressed bottom-up image as rectangles, one per run,
// rows from the top, each row from the left. Transparent: at 8 bits a colour-table entry of
// pure red (its fourth byte 0), at 16 bits 0xF800 (5-6-5), at 24 bits pure red, at 32 bits
// pure red whatever the fourth byte. Every pixel of another depth is opaque.
std::vector<RECT> OpaqueRuns(const PixelImage& image, int bitsPerPixel, const RGBQUAD* colourTable);

}  // namespace CKest
