// The splash picture's pixel code: 16-bit expansion and writing, the key-protected scaling,
// the screen measure rule and the regions of small holed images at every depth GDI keeps.
#include "zorui/BootDialog.h"
#include "zorui/ResourceIds.h"
#include "zorui/SplashPixels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace CKest;

namespace {

// Reads the low byte first, as 16-bit pixels lie in a DIB: bytes 0x00, 0xF8 give 0xF800.
uint16_t Read16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

}  // namespace

TEST(SplashPixelsTest, EverySixteenBitValueSurvivesExpandAndWrite)
{
    // The counter is wider than 16 bits on purpose; a uint16_t would wrap from 0xFFFF to 0 and the
    // loop would never end.
    for (uint32_t value = 0; value <= 0xFFFF; ++value) {
        uint8_t in[2] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
        SplashColour colour = ExpandPixel(in, 16);
        uint8_t out[2] = {};
        WritePixel(0, 0, 1, out, colour, 16);
        ASSERT_EQ(value, Read16(out)) << value;
        // Expansion must set the low bits that the 16-bit form cannot hold: three for red and
        // blue, two for green. A channel stored as 0 therefore expands to at least 7, or 3 for
        // green, and not to 0.
        ASSERT_EQ(7, colour.red & 7);
        ASSERT_EQ(3, colour.green & 3);
        ASSERT_EQ(7, colour.blue & 7);
    }
}

TEST(SplashPixelsTest, KeyAdjustedForSixteenBitsEqualsTheExpandedKeyPixel)
{
    // 0xF800 is full red in 5-6-5. Its expanded green and blue are not 0 because of the set low
    // bits, so the key needs the same change before it can be compared with expanded pixels.
    uint8_t key[2] = {0x00, 0xF8};
    SplashColour expanded = ExpandPixel(key, 16);
    SplashColour adjusted = KeyForDepth(kSplashKey, 16);
    EXPECT_TRUE(SameColour(expanded, adjusted));
    // At 32 bits nothing is lost, and the key must come back unchanged.
    EXPECT_TRUE(SameColour(KeyForDepth(kSplashKey, 32), kSplashKey));
}

TEST(SplashPixelsTest, WritePixelAddressesRowsByRowLength)
{
    // Room for three rows of five 4-byte pixels, filled with 0xAA so that a write outside the
    // target pixel shows.
    std::vector<uint8_t> pixels(4 * 5 * 3, 0xAA);
    WritePixel(2, 1, 5, pixels.data(), SplashColour{1, 2, 3, 4}, 32);
    // Pixel (2, 1) with a row length of 5 is pixel 7, at byte 28. The bytes there are blue, green,
    // red and then the fourth member, which is why 1, 2, 3, 4 is found as 3, 2, 1, 4.
    size_t offset = (2 + 1 * 5) * 4;
    EXPECT_EQ(3, pixels[offset]);
    EXPECT_EQ(2, pixels[offset + 1]);
    EXPECT_EQ(1, pixels[offset + 2]);
    EXPECT_EQ(4, pixels[offset + 3]);
    EXPECT_EQ(0xAA, pixels[offset - 1]);
    EXPECT_EQ(0xAA, pixels[offset + 4]);
}

TEST(SplashPixelsTest, ScreenMeasureChoosesTheScale)
{
    struct Case {
        int dpi;
        int bits;
        float splashScale;
    };
    // The scale is dpi / 96, so 120 gives 1.25 and 144 gives 1.5, but only at 16 and 32 bits. At 8
    // and 24 bits the picture stays at 1.0 whatever the dpi.
    const Case cases[] = {{96, 32, 1.0f}, {120, 32, 1.25f}, {120, 16, 1.25f}, {120, 24, 1.0f},
                          {120, 8, 1.0f}, {144, 32, 1.5f}};
    for (const Case& c : cases) {
        // The measure is passed in, so the result does not depend on the screen of the machine
        // that runs the test.
        BootDialog dialog(GetModuleHandleW(nullptr), nullptr, ScreenMeasure{c.dpi, c.bits});
        EXPECT_FLOAT_EQ(c.splashScale, dialog.GetSplashScale()) << c.dpi << " " << c.bits;
    }
}

namespace {

// A 32-bit image whose two left columns and right column are the key; columns 2, 3 and 8
// have red 0, the others a red gradient.
struct KeyImage {
    // Width and height must stay declared before pixels: members are initialised in this order,
    // and the constructor sizes the vector from them.
    int width = 10;
    int height = 6;
    std::vector<uint8_t> pixels;
    KeyImage() : pixels(static_cast<size_t>(width * height * 4))
    {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Columns 2 and 8 touch the key columns 1 and 9. Column 3 is 0 as well, so that
                // blending column 2 with its right neighbour still gives red 0, and any red found
                // there must have come from the key.
                bool redZero = x == 2 || x == 3 || x == 8;
                SplashColour colour = IsKeyColumn(x) ? kSplashKey
                                                     : SplashColour{static_cast<uint8_t>(redZero ? 0 : 20 * x),
                                                                    static_cast<uint8_t>(30 * y), 200, 0};
                WritePixel(x, y, width, pixels.data(), colour, 32);
            }
        }
    }
    bool IsKeyColumn(int x) const { return x < 2 || x == width - 1; }
};

}  // namespace

TEST(SplashPixelsTest, ScalingKeepsTheKeyExactAndNeverBlendsItIn)
{
    KeyImage image;
    for (float scale : {1.25f, 1.5f, 2.0f}) {
        // Sizes are cut to whole pixels: at 1.25 the 10 x 6 image becomes 12 x 7.
        int width = static_cast<int>(image.width * scale);
        int height = static_cast<int>(image.height * scale);
        std::vector<uint8_t> out(static_cast<size_t>(width * height * 4), 0);
        // Each image carries its row size in bytes, while the separate argument after the two
        // images is the destination's row length in pixels.
        ScaleSplashPixels(PixelImage{image.pixels.data(), image.width, image.height, image.width * 4},
                          PixelImage{out.data(), width, height, width * 4}, width, 32, scale, kSplashKey);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                SplashColour colour = ExpandPixel(&out[static_cast<size_t>((x + y * width) * 4)], 32);
                // The source column is x / scale with the fraction cut off. At 1.25, destination
                // column 11 gives 8.8 and so samples column 8, whose right neighbour is the key
                // and must be left out of the blend.
                int sample = static_cast<int>(x / scale);
                if (image.IsKeyColumn(sample)) {
                    ASSERT_TRUE(SameColour(colour, kSplashKey)) << scale << " " << x << "," << y;
                } else if (sample == 2 || sample == 8) {
                    // Beside red 0 or the key: a blend with the key would show as red.
                    ASSERT_EQ(0, colour.red) << scale << " " << x << "," << y;
                } else {
                    // Column 7 has the highest red outside the key, 20 * 7 = 140. A blend of
                    // picture colours cannot exceed that, but one with the red key could.
                    ASSERT_LE(colour.red, 20 * 7) << scale << " " << x << "," << y;
                }
            }
        }
    }
}

TEST(SplashPixelsTest, SixteenBitScalingKeepsTheAdjustedKey)
{
    const int width = 4;
    const int height = 2;
    const int rowBytes = DibRowBytes(width, 16);
    std::vector<uint8_t> source(static_cast<size_t>(rowBytes * height), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // In 5-6-5 this colour keeps green 252 >> 2 = 63 and blue 8 >> 3 = 1, which makes
            // 0x07E1, the value expected after scaling.
            SplashColour colour = x == 0 ? kSplashKey : SplashColour{0, 252, 8, 0};
            WritePixel(x, y, rowBytes / 2, source.data(), colour, 16);
        }
    }
    // The scaler has to be given the adjusted key, since source pixels read back at 16 bits carry
    // the set low bits.
    SplashColour key = KeyForDepth(kSplashKey, 16);
    const int outWidth = 5;
    const int outHeight = 2;
    // Five 16-bit pixels take 10 bytes, padded to 12 because DIB rows end on a 4-byte boundary.
    // The row length is therefore 6 pixels, one more than the width, and using the width instead
    // would misplace the second row.
    const int outRowLength = DibRowBytes(outWidth, 16) / 2;
    std::vector<uint8_t> out(static_cast<size_t>(outRowLength * 2 * outHeight), 0);
    ScaleSplashPixels(PixelImage{source.data(), width, height, rowBytes},
                      PixelImage{out.data(), outWidth, outHeight, outRowLength * 2}, outRowLength, 16, 1.25f, key);
    // Destination columns 0 and 1 sample the key column first.
    for (int x : {0, 1}) {
        EXPECT_EQ(0xF800, Read16(&out[static_cast<size_t>(x * 2)]));
        EXPECT_EQ(0xF800, Read16(&out[static_cast<size_t>(outRowLength * 2 + x * 2)]));
    }
    // Columns 2, 3 and 4 sample source columns 1, 2 and 3 (1.6, 2.4 and 3.2 cut). These all have
    // one colour, so blending must return it exactly.
    for (int x = 2; x < outWidth; ++x) {
        EXPECT_EQ(0x07E1, Read16(&out[static_cast<size_t>(x * 2)])) << x;
    }
}

namespace {

// The rectangles of a region, in its own order.
std::vector<RECT> RegionRects(HRGN region)
{
    // The first call, without a buffer, only asks for the size needed; the second fills the
    // buffer. A size of 0 means failure and gives an empty list.
    DWORD size = GetRegionData(region, 0, nullptr);
    std::vector<char> data(size);
    RGNDATA* rects = reinterpret_cast<RGNDATA*>(data.data());
    if (size == 0 || GetRegionData(region, size, rects) != size) {
        return {};
    }
    const RECT* list = reinterpret_cast<const RECT*>(rects->Buffer);
    return std::vector<RECT>(list, list + rects->rdh.nCount);
}

// A 5 x 4 DIB section at the given depth: the key at the four corners and at (2, 1), the
// rest opaque and of another colour.
HBITMAP HoledBitmap(int bits)
{
    const int width = 5;
    const int height = 4;
    // BITMAPINFO declares room for one colour only. This layout puts 256 entries right behind the
    // header, where GDI expects the palette or the three 16-bit masks.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[256];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    info.header.biHeight = height;
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<WORD>(bits);
    // Plain BI_RGB at 16 bits would mean 5-5-5. The masks select 5-6-5, which the pixel values
    // written below rely on.
    info.header.biCompression = bits == 16 ? BI_BITFIELDS : BI_RGB;
    if (bits == 16) {
        const DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
        std::memcpy(info.colours, masks, sizeof(masks));
    } else if (bits == 8) {
        info.header.biClrUsed = 256;
        // RGBQUAD starts with blue, so entry 1 is pure red, the key, and entry 2 is blue 200 with
        // green 100.
        info.colours[1] = RGBQUAD{0, 0, 255, 0};
        info.colours[2] = RGBQUAD{200, 100, 0, 0};
    }
    void* pixels = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &pixels,
                                      nullptr, 0);
    if (bitmap == nullptr) {
        return nullptr;
    }
    const int rowBytes = DibRowBytes(width, bits);
    uint8_t* bytes = static_cast<uint8_t*>(pixels);
    for (int top = 0; top < height; ++top) {
        // A positive biHeight stores the bottom row first, so top row 0 of the 4 rows lies at
        // memory row 3.
        uint8_t* row = bytes + static_cast<size_t>((height - 1 - top) * rowBytes);
        for (int x = 0; x < width; ++x) {
            bool key = ((x == 0 || x == width - 1) && (top == 0 || top == height - 1)) || (x == 2 && top == 1);
            switch (bits) {
            case 8:
                row[x] = key ? 1 : 2;
                break;
            case 16: {
                uint16_t value = key ? 0xF800 : 0x07E0;
                row[x * 2] = static_cast<uint8_t>(value & 0xFF);
                row[x * 2 + 1] = static_cast<uint8_t>(value >> 8);
                break;
            }
            case 24:
                row[x * 3] = key ? 0 : 200;
                row[x * 3 + 1] = key ? 0 : 100;
                row[x * 3 + 2] = key ? 255 : 0;
                break;
            case 32:
                row[x * 4] = key ? 0 : 200;
                row[x * 4 + 1] = key ? 0 : 100;
                row[x * 4 + 2] = key ? 255 : 0;
                // The fourth byte differs between key and picture pixels, yet the expected region
                // is the same as at 24 bits.
                row[x * 4 + 3] = key ? 0x7F : 0;
                break;
            }
        }
    }
    GdiFlush();
    return bitmap;
}

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

TEST(SplashRegionTest, HoledImagesAtEveryDepth)
{
    // Right and bottom are exclusive, and the order is top to bottom, then left to right. Row 0
    // loses its corners and gives {1, 0, 4, 1}; row 1 is split by the hole at column 2. No two
    // neighbouring rows have the same spans, so none are merged.
    const RECT expected[] = {{1, 0, 4, 1}, {0, 1, 2, 2}, {3, 1, 5, 2}, {0, 2, 5, 3}, {1, 3, 4, 4}};
    for (int bits : {8, 16, 24, 32}) {
        HBITMAP bitmap = HoledBitmap(bits);
        ASSERT_NE(nullptr, bitmap) << bits;
        int width = 0;
        int height = 0;
        HRGN region = CreateRegionFromBitmap(bitmap, width, height);
        ASSERT_NE(nullptr, region) << bits;
        EXPECT_EQ(5, width);
        EXPECT_EQ(4, height);
        std::vector<RECT> rects = RegionRects(region);
        ASSERT_EQ(5u, rects.size()) << bits;
        for (size_t i = 0; i < rects.size(); ++i) {
            EXPECT_TRUE(SameRect(expected[i], rects[i])) << bits << " rect " << i;
        }
        // The region and the bitmap belong to the caller and are deleted in each round.
        DeleteObject(region);
        DeleteObject(bitmap);
    }
}

TEST(SplashRegionTest, RunsOfAnUnknownDepthAreOpaque)
{
    // Two rows of 4 bytes for a 3 x 2 image. At a depth of 4 no pixel is compared with the key,
    // and every row comes back as one run across the full width.
    uint8_t pixels[8] = {};
    std::vector<RECT> runs = OpaqueRuns(PixelImage{pixels, 3, 2, 4}, 4, nullptr);
    ASSERT_EQ(2u, runs.size());
    EXPECT_TRUE(SameRect(RECT{0, 0, 3, 1}, runs[0]));
    EXPECT_TRUE(SameRect(RECT{0, 1, 3, 2}, runs[1]));
}

TEST(SplashBitmapTest, ScaledPictureAtOneAndAQuarter)
{
    BootDialog dialog(GetModuleHandleW(nullptr), nullptr, ScreenMeasure{120, 32});
    SplashColour key = kSplashKey;
    HBITMAP bitmap = dialog.LoadSplashBitmap(key);
    ASSERT_NE(nullptr, bitmap);
    BITMAP size{};
    ASSERT_NE(0, GetObjectW(bitmap, sizeof(size), &size));
    HDC screen = GetDC(nullptr);
    // The dialog was told 32 bits, but the bitmap follows the real screen. Scaling is expected
    // only at a real depth of 32 or 16, where width 300 * 1.25 gives 375; otherwise the width
    // stays 300.
    int depth = GetDeviceCaps(screen, BITSPIXEL);
    ReleaseDC(nullptr, screen);
    if (depth == 32 || depth == 16) {
        EXPECT_EQ(375, size.bmWidth);
        EXPECT_EQ(350, size.bmHeight);
    } else {
        EXPECT_EQ(300, size.bmWidth);
    }
    int width = 0;
    int height = 0;
    HRGN region = CreateRegionFromBitmap(bitmap, width, height);
    ASSERT_NE(nullptr, region);
    // Corners cut, centre and edge middles kept.
    EXPECT_FALSE(PtInRegion(region, 0, 0));
    EXPECT_FALSE(PtInRegion(region, width - 1, height - 1));
    EXPECT_TRUE(PtInRegion(region, width / 2, height / 2));
    EXPECT_TRUE(PtInRegion(region, 0, height / 2));
    EXPECT_TRUE(PtInRegion(region, width / 2, 0));
    // No pixel inside the region is the key red.
    std::vector<uint32_t> pixels(static_cast<size_t>(width * height));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height asks for rows from the top down, so x + y * width addresses the same point
    // as the region's coordinates.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC context = CreateCompatibleDC(nullptr);
    ASSERT_EQ(height, GetDIBits(context, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS));
    DeleteDC(context);
    int visibleRed = 0;
    int keyOutside = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The mask drops the unused top byte; what remains is 0xRRGGBB, with the key as
            // 0xFF0000.
            bool isKey = (pixels[static_cast<size_t>(x + y * width)] & 0xFFFFFF) == 0xFF0000;
            if (PtInRegion(region, x, y)) {
                // Counting both ways proves that the region is exactly the set of pixels that are
                // not the key: no key pixel inside it, and no picture pixel cut away.
                visibleRed += isKey;
            } else {
                keyOutside += !isKey;
            }
        }
    }
    EXPECT_EQ(0, visibleRed);
    EXPECT_EQ(0, keyOutside);
    DeleteObject(region);
    DeleteObject(bitmap);
}
