// Pixel expansion, writing, key scaling and transparent runs of the splash picture.
#include "zorui/SplashPixels.h"

#include <cmath>
#include <cstring>

namespace CKest {

// Does the splash picture's pixel arithmetic on plain memory: enlarging it without smearing the
// key colour, and finding the runs that form the window's outline. ScaleSplashPixels expands four
// source samples per destination pixel, blends them channel by channel and packs the result with
// WritePixel. It compares expanded colours without their alpha, so at 16 bits its key must first
// pass through KeyForDepth. OpaqueRuns takes no key and tests the stored bytes for pure red.
bool SameColour(const SplashColour& a, const SplashColour& b)
{
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// The low bits a 16-bit pixel lacks are filled with ones, so 0xF800 becomes red 255, green 3, blue
// 7. WritePixel shifts those bits out again, which makes the round trip exact. Depths other than
// 16 and 32 give zero in each channel.
SplashColour ExpandPixel(const uint8_t* pixel, int bitsPerPixel)
{
    if (bitsPerPixel == 16) {
        uint16_t value = static_cast<uint16_t>(pixel[0] | (pixel[1] << 8));
        return SplashColour{static_cast<uint8_t>(((value >> 11) & 0x1F) * 8 + 7),
                            static_cast<uint8_t>(((value >> 5) & 0x3F) * 4 + 3),
                            static_cast<uint8_t>((value & 0x1F) * 8 + 7), 0};
    }
    if (bitsPerPixel == 32) {
        return SplashColour{pixel[2], pixel[1], pixel[0], pixel[3]};
    }
    return SplashColour{0, 0, 0, 0};
}

// Setting the low bits gives what ExpandPixel makes of the same colour: red 200 becomes 207, and
// its five bits, 25, expand to 25 * 8 + 7 = 207.
SplashColour KeyForDepth(const SplashColour& key, int bitsPerPixel)
{
    if (bitsPerPixel != 16) {
        return key;
    }
    return SplashColour{static_cast<uint8_t>(key.red | 0x07), static_cast<uint8_t>(key.green | 0x03),
                        static_cast<uint8_t>(key.blue | 0x07), key.alpha};
}

// rowLength counts pixels, padding included, not bytes; a depth other than 16 or 32 writes
// nothing.
void WritePixel(int x, int y, int rowLength, void* pixels, const SplashColour& colour, int bitsPerPixel)
{
    uint8_t* bytes = static_cast<uint8_t*>(pixels);
    size_t index = static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(rowLength);
    if (bitsPerPixel == 16) {
        uint16_t value = static_cast<uint16_t>(((colour.red >> 3) << 11) | ((colour.green >> 2) << 5) |
                                               (colour.blue >> 3));
        bytes[index * 2] = static_cast<uint8_t>(value & 0xFF);
        bytes[index * 2 + 1] = static_cast<uint8_t>(value >> 8);
    } else if (bitsPerPixel == 32) {
        uint8_t* out = bytes + index * 4;
        out[0] = colour.blue;
        out[1] = colour.green;
        out[2] = colour.red;
        out[3] = colour.alpha;
    }
}

namespace {

// One channel of the bilinear blend, in single precision with the truncations of the rule.
uint8_t Blend(uint8_t c00, uint8_t c01, uint8_t c10, uint8_t c11, float fx, float fy)
{
    // Each row is cut to a whole number before the rows are mixed: 10 and 21 at fx 0.5 give 15,
    // and with a bottom of 30 at fy 0.5 the result is 22.
    int top = static_cast<int>(c00 * (1.0f - fx) + c01 * fx) & 0xFF;
    int bottom = static_cast<int>(c10 * (1.0f - fx) + c11 * fx) & 0xFF;
    return static_cast<uint8_t>(static_cast<int>(bottom * fy + top * (1.0f - fy)));
}

// Source coordinate of a destination index: the lower sample, its neighbour and the fraction.
void SampleAxis(int index, float inverse, int limit, int& low, int& high, float& fraction)
{
    float position = index * inverse;
    low = static_cast<int>(std::floor(position));
    if (low >= limit) {
        low = limit - 1;
    }
    fraction = position - static_cast<float>(low);
    // At the edge the last sample is its own neighbour. At scale 1.5, index 4 lies at about 2.67:
    // low is 2 and high is 3, or 2 again when limit is 3.
    high = low + 1 < limit ? low + 1 : low;
}

}  // namespace

void ScaleSplashPixels(const PixelImage& source, const PixelImage& destination, int rowLength,
                       int bitsPerPixel, float scale, const SplashColour& key)
{
    const int bytesPerPixel = bitsPerPixel / 8;
    const float inverse = 1.0f / scale;
    auto at = [&](int x, int y) {
        return ExpandPixel(source.pixels + static_cast<size_t>(y) * static_cast<size_t>(source.rowBytes) +
                               static_cast<size_t>(x) * static_cast<size_t>(bytesPerPixel),
                           bitsPerPixel);
    };
    for (int i = 0; i < destination.height; ++i) {
        int y0 = 0;
        int y1 = 0;
        float fy = 0.0f;
        SampleAxis(i, inverse, source.height, y0, y1, fy);
        for (int j = 0; j < destination.width; ++j) {
            int x0 = 0;
            int x1 = 0;
            float fx = 0.0f;
            SampleAxis(j, inverse, source.width, x0, x1, fx);
            SplashColour c00 = at(x0, y0);
            SplashColour c01 = at(x1, y0);
            SplashColour c10 = at(x0, y1);
            SplashColour c11 = at(x1, y1);
            // The lower sample decides: if it is key, no picture colour is mixed in.
            if (SameColour(c00, key)) {
                c01 = c10 = c11 = c00;
            } else {
                // Key neighbours take c00's colour, or the picture's edge would get a fringe: red
                // 40 beside a key red of 255 would blend to 147 halfway.
                for (SplashColour* sample : {&c01, &c10, &c11}) {
                    if (SameColour(*sample, key)) {
                        *sample = c00;
                    }
                }
            }
            SplashColour result{Blend(c00.red, c01.red, c10.red, c11.red, fx, fy),
                                Blend(c00.green, c01.green, c10.green, c11.green, fx, fy),
                                Blend(c00.blue, c01.blue, c10.blue, c11.blue, fx, fy),
                                Blend(c00.alpha, c01.alpha, c10.alpha, c11.alpha, fx, fy)};
            WritePixel(j, i, rowLength, destination.pixels, result, bitsPerPixel);
        }
    }
}

int DibRowBytes(int width, int bitsPerPixel)
{
    // Rows are padded to four bytes: 5 pixels at 24 bits need 15 bytes and take 16.
    return (width * bitsPerPixel + 31) / 32 * 4;
}

namespace {

bool IsTransparent(const uint8_t* row, int x, int bitsPerPixel, const RGBQUAD* colourTable)
{
    switch (bitsPerPixel) {
    case 8: {
        if (colourTable == nullptr) {
            return false;
        }
        const RGBQUAD& entry = colourTable[row[x]];
        return entry.rgbBlue == 0 && entry.rgbGreen == 0 && entry.rgbRed == 255 && entry.rgbReserved == 0;
    }
    case 16:
        return (row[x * 2] | (row[x * 2 + 1] << 8)) == 0xF800;
    case 24:
        return row[x * 3] == 0 && row[x * 3 + 1] == 0 && row[x * 3 + 2] == 255;
    case 32:
        // The fourth byte is left out of the test, so alpha does not affect the outline.
        return row[x * 4] == 0 && row[x * 4 + 1] == 0 && row[x * 4 + 2] == 255;
    default:
        return false;
    }
}

}  // namespace

std::vector<RECT> OpaqueRuns(const PixelImage& image, int bitsPerPixel, const RGBQUAD* colourTable)
{
    std::vector<RECT> runs;
    runs.reserve(static_cast<size_t>(image.height));
    for (int y = 0; y < image.height; ++y) {
        // Stored rows run bottom-up and region rows top-down: with a height of 10, y 0 reads
        // stored row 9.
        const uint8_t* row =
            image.pixels + static_cast<size_t>(image.height - 1 - y) * static_cast<size_t>(image.rowBytes);
        // A start of -1 means no run is open. Right edges are exclusive: if only pixels 0 and 3 of
        // 6 are key, the runs are 1 to 3 and 4 to 6, the last closed after the loop.
        int start = -1;
        for (int x = 0; x < image.width; ++x) {
            bool transparent = IsTransparent(row, x, bitsPerPixel, colourTable);
            if (transparent && start >= 0) {
                runs.push_back(RECT{start, y, x, y + 1});
                start = -1;
            } else if (!transparent && start < 0) {
                start = x;
            }
        }
        if (start >= 0) {
            runs.push_back(RECT{start, y, image.width, y + 1});
        }
    }
    return runs;
}

}  // namespace CKest
