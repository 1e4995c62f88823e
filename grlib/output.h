// How pages leave the program besides VDrawing's own Save/Write operations:
// an RGB raster for the printer and the surface holders of the tape output
// (multi-page PDF documents, PNG files, recorded pages).
//
// Holders own one surface and one context on it, prepared without
// antialiasing; destroying a holder destroys the context, then the surface.
// Every failure throws "%1% %2%:%3%" with cairo's status text.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

// A file that cairo writes through its stream functions, so that every
// failure (the open, each write, the final flush and close) is seen: a full
// disk or an unwritable folder must not pass for success.
class VOutputFile
{
public:
    // Opens for writing (truncating). Throws "%1% %2%:%3%" with cairo's
    // write-error text when the file cannot be opened.
    explicit VOutputFile(const std::string& path);
    ~VOutputFile();
    VOutputFile(const VOutputFile&) = delete;
    VOutputFile& operator=(const VOutputFile&) = delete;

    // The write function and its closure for cairo_*_for_stream.
    static cairo_status_t WriteFunction(void* closure, const unsigned char* data, unsigned int length);
    // Flushes and closes; throws the write error when anything failed.
    void Close();

private:
    FILE* file = nullptr;
    bool failed = false;
};

// A rendered page: red, green, blue bytes per pixel, rows top to bottom
// without padding.
class VRawData
{
public:
    VRawData() = default;
    VRawData(uint64_t width, uint64_t height);
    VRawData(const VRawData& other);
    VRawData& operator=(const VRawData& other);
    VRawData(VRawData&&) noexcept = default;
    VRawData& operator=(VRawData&&) noexcept = default;

    uint64_t GetWidth() const { return width; }
    uint64_t GetHeight() const { return height; }
    bool HasData() const { return pixels != nullptr; }
    const uint8_t* GetData() const { return pixels.get(); }
    uint8_t* GetData() { return pixels.get(); }
    uint64_t GetSize() const { return width * height * 3; }

private:
    uint64_t width = 0, height = 0;
    std::unique_ptr<uint8_t[]> pixels;
};

// A PDF document written page by page.
class VPdfSurface
{
public:
    // Metadata keys, as cairo numbers them.
    enum Metadata
    {
        TITLE = 0,
        AUTHOR,
        SUBJECT,
        KEYWORDS,
        CREATOR,
        CREATE_DATE,
        MOD_DATE
    };

    // Size in points.
    VPdfSurface(const std::wstring& file, double width, double height);
    ~VPdfSurface();
    VPdfSurface(const VPdfSurface&) = delete;
    VPdfSurface& operator=(const VPdfSurface&) = delete;

    void SetMetadata(int key, const std::wstring& text);
    // Paints the source at (0, 0) with the holder's context and ends the page.
    void AddPage(cairo_surface_t* source);
    // Ends the page drawn on the holder's context.
    void ShowPage();
    // Writes the rest of the document and closes the file; checks the result.
    // The destructor finishes too, but cannot report.
    void Finish();
    cairo_t* GetContext() const { return cr; }

private:
    void Release() noexcept;

    std::unique_ptr<VOutputFile> output;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
};

// Turns round the order of the pages of a finished PDF that VPdfSurface
// wrote: the page tree's list of kids is reversed in place (it keeps its
// length, so the cross-reference table stays right). Throws naming the file
// when it cannot be read or written, or when its page tree is not the one
// list of a plain cross-reference table.
void ReversePdfPages(const std::wstring& file);

// A 24-bit RGB image written as one PNG file.
class VPngSurface
{
public:
    // Size rounded to whole pixels.
    VPngSurface(const std::wstring& file, double width, double height);
    ~VPngSurface();
    VPngSurface(const VPngSurface&) = delete;
    VPngSurface& operator=(const VPngSurface&) = delete;

    cairo_t* GetContext() const { return cr; }
    cairo_surface_t* GetSurface() const { return surface; }
    // Writes the PNG to the kept file name; a failed write throws.
    void Write();

private:
    void Release() noexcept;

    std::wstring fileName;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
};

// A page recorded once and replayed into other surfaces (AddPage).
class VRecordingSurface
{
public:
    VRecordingSurface(double width, double height);
    ~VRecordingSurface();
    VRecordingSurface(const VRecordingSurface&) = delete;
    VRecordingSurface& operator=(const VRecordingSurface&) = delete;

    cairo_t* GetContext() const { return cr; }
    cairo_surface_t* GetSurface() const { return surface; }

private:
    void Release() noexcept;

    cairo_rectangle_t extents;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
};
