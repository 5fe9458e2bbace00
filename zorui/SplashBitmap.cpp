// Loading and scaling the splash picture, and the window region of its non-key pixels.
// Pixels are always read as plain RGB and written in formats given explicitly (16 bits as
// 5-6-5 bit fields), whatever header GetDIBits would fill in on its own.
#include "zorui/BootDialog.h"

#include "zorui/GdiHandles.h"
#include "zorui/ResourceIds.h"

#include <cstring>
#include <vector>

namespace CKest {

namespace {

// A BITMAPINFO with room for three bit-field masks or a 256-entry colour table.
struct DibInfo {
    BITMAPINFOHEADER header;
    // The array starts right behind the 40-byte header, where BITMAPINFO keeps bmiColors, which is
    // what lets a DibInfo be passed as a BITMAPINFO.
    RGBQUAD colours[256];
};

// The header (and masks) that ask for bitsPerPixel in this library's layout.
void DescribeDib(DibInfo& info, int width, int height, int bitsPerPixel)
{
    std::memset(&info, 0, sizeof(info));
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    // A positive height puts the bottom row first; OpaqueRuns relies on this when it turns rows
    // into window coordinates.
    info.header.biHeight = height;
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<WORD>(bitsPerPixel);
    info.header.biCompression = BI_RGB;
    if (bitsPerPixel == 16) {
        info.header.biCompression = BI_BITFIELDS;
        const DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
        std::memcpy(info.colours, masks, sizeof(masks));
    }
}

// The pixels of bitmap in the given depth, bottom-up; empty when GetDIBits fails. 16-bit
// pixels are read as 32-bit ones and packed as 5-6-5 here: asked for 5-6-5 bit fields,
// GetDIBits may answer 5-5-5 (Wine does, rewriting the masks).
std::vector<uint8_t> ReadPixels(HDC context, HBITMAP bitmap, int width, int height, int bitsPerPixel,
                                DibInfo& info)
{
    int readDepth = bitsPerPixel == 16 ? 32 : bitsPerPixel;
    DescribeDib(info, width, height, readDepth);
    std::vector<uint8_t> pixels(static_cast<size_t>(DibRowBytes(width, readDepth)) * static_cast<size_t>(height));
    int lines = GetDIBits(context, bitmap, 0, static_cast<UINT>(height), pixels.data(),
                          reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    if (lines != height) {
        return std::vector<uint8_t>();
    }
    if (bitsPerPixel != 16) {
        return pixels;
    }
    // Counted in 16-bit pixels with the row's padding: a width of 3 takes 8 bytes, so rowLength is
    // 4.
    int rowLength = DibRowBytes(width, 16) / 2;
    std::vector<uint8_t> packed(static_cast<size_t>(rowLength) * 2 * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* pixel = &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
            WritePixel(x, y, rowLength, packed.data(), ExpandPixel(pixel, 32), 16);
        }
    }
    return packed;
}

// The depth the display gives this bitmap's pixels in; 0 when it cannot be asked.
int ScreenDepthOf(HDC context, HBITMAP bitmap)
{
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(header);
    DibInfo info{};
    info.header = header;
    // With no buffer and a biBitCount of 0, GetDIBits copies no pixels and only fills in the
    // header.
    if (GetDIBits(context, bitmap, 0, 0, nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS) == 0) {
        return 0;
    }
    return info.header.biBitCount;
}

}  // namespace

// Scales in memory: reads the loaded picture's pixels, lets ScaleSplashPixels write into a new DIB
// section and returns that. The loaded bitmap is returned unscaled when the scale is 1 or a later
// step fails; ScopedGdiObject deletes whichever of the two is not released.
HBITMAP BootDialog::LoadSplashBitmap(SplashColour& key)
{
    ScopedGdiObject<HBITMAP> loaded(static_cast<HBITMAP>(
        LoadImageW(module, MAKEINTRESOURCEW(IDB_SPLASH), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR)));
    if (loaded.Get() == nullptr) {
        return nullptr;
    }
    if (splashScale == 1.0f) {
        return loaded.Release();
    }
    BITMAP size{};
    if (GetObjectW(loaded.Get(), sizeof(size), &size) == 0) {
        return loaded.Release();
    }
    ScopedDC display(CreateICW(L"DISPLAY", nullptr, nullptr, nullptr));
    int depth = ScreenDepthOf(display.Get(), loaded.Get());
    if (depth == 16) {
        // 16-bit pixels expand with their low bits set, so the key needs the same form or
        // SameColour could miss it.
        key = KeyForDepth(key, depth);
    } else if (depth != 32) {
        // splashScale goes back to 1 so that GetSplashScale agrees with the unscaled picture
        // handed out.
        splashScale = 1.0f;
        return loaded.Release();
    }
    DibInfo sourceInfo{};
    std::vector<uint8_t> source = ReadPixels(display.Get(), loaded.Get(), size.bmWidth, size.bmHeight, depth, sourceInfo);
    if (source.empty()) {
        splashScale = 1.0f;
        return loaded.Release();
    }
    // The size is cut to whole pixels: 101 pixels at 1.25 become 126.
    int width = static_cast<int>(static_cast<float>(size.bmWidth) * splashScale);
    int height = static_cast<int>(static_cast<float>(size.bmHeight) * splashScale);
    DibInfo destinationInfo{};
    DescribeDib(destinationInfo, width, height, depth);
    void* bits = nullptr;
    // bits points into memory that belongs to the section, so it is valid only while the scaled
    // bitmap lives.
    ScopedGdiObject<HBITMAP> scaled(CreateDIBSection(display.Get(), reinterpret_cast<BITMAPINFO*>(&destinationInfo),
                                                     DIB_RGB_COLORS, &bits, nullptr, 0));
    if (scaled.Get() == nullptr || bits == nullptr) {
        splashScale = 1.0f;
        return loaded.Release();
    }
    int bytesPerPixel = depth / 8;
    int rowLength = width;
    DIBSECTION section{};
    if (GetObjectW(scaled.Get(), sizeof(section), &section) == sizeof(section) && section.dsBm.bmWidthBytes > 0) {
        // ScaleSplashPixels steps through destination rows in pixels, so the padded byte width is
        // divided: 8 bytes at 16 bits make 4 pixels, even for a width of 3.
        rowLength = section.dsBm.bmWidthBytes / bytesPerPixel;
    }
    PixelImage from{source.data(), size.bmWidth, size.bmHeight, DibRowBytes(size.bmWidth, depth)};
    PixelImage to{static_cast<uint8_t*>(bits), width, height, rowLength * bytesPerPixel};
    ScaleSplashPixels(from, to, rowLength, depth, splashScale, key);
    GdiFlush();
    return scaled.Release();
}

// Collects one rectangle per run of non-key pixels and builds the region from the whole list in
// one call. width and height are set as soon as the bitmap's size is known, so they may hold it
// even when the result is null; the caller owns the region.
HRGN CreateRegionFromBitmap(HBITMAP bitmap, int& width, int& height)
{
    BITMAP size{};
    if (bitmap == nullptr || GetObjectW(bitmap, sizeof(size), &size) == 0) {
        return nullptr;
    }
    width = size.bmWidth;
    height = size.bmHeight;
    std::vector<RECT> runs;
    int depth = size.bmBitsPixel;
    if (depth == 8 || depth == 16 || depth == 24 || depth == 32) {
        ScopedDC display(CreateICW(L"DISPLAY", nullptr, nullptr, nullptr));
        DibInfo info{};
        std::vector<uint8_t> pixels = ReadPixels(display.Get(), bitmap, width, height, depth, info);
        if (pixels.empty()) {
            return nullptr;
        }
        PixelImage image{pixels.data(), width, height, DibRowBytes(width, depth)};
        runs = OpaqueRuns(image, depth, depth == 8 ? info.colours : nullptr);
    } else {
        // Other depths are not searched for the key: each row counts as one opaque run, which
        // makes the region the full rectangle.
        for (int y = 0; y < height; ++y) {
            runs.push_back(RECT{0, y, width, y + 1});
        }
    }
    // The region data is a 32-byte header followed by 16 bytes per rectangle, so 10 runs take 192
    // bytes.
    std::vector<uint8_t> data(sizeof(RGNDATAHEADER) + runs.size() * sizeof(RECT));
    RGNDATA* region = reinterpret_cast<RGNDATA*>(data.data());
    region->rdh.dwSize = sizeof(RGNDATAHEADER);
    region->rdh.iType = RDH_RECTANGLES;
    region->rdh.nCount = static_cast<DWORD>(runs.size());
    region->rdh.nRgnSize = static_cast<DWORD>(runs.size() * sizeof(RECT));
    region->rdh.rcBound = RECT{0, 0, width, height};
    if (!runs.empty()) {
        std::memcpy(region->Buffer, runs.data(), runs.size() * sizeof(RECT));
    }
    return ExtCreateRegion(nullptr, static_cast<DWORD>(data.size()), region);
}

}  // namespace CKest
