// VImageSource: where the image viewers and the detail popups get one
// picture of a point of the ride and the texts that describe it.
//
// A picture is the encoded image file (PNG or JPEG) as the server sent it;
// the viewers decode it by its content. Sources run on the user-interface
// thread; fetching a picture blocks it for at most the source's time limit
// per socket operation. Sources are owned through shared pointers.
#pragma once

#include <cstdint>
#include <istream>
#include <sstream>
#include <string>

class VImageSource
{
public:
    virtual ~VImageSource() = default;

    // Bytes of the current picture; 0 while nothing was received.
    virtual uint64_t GetSize() = 0;
    // Copies the first n bytes of the current picture (at most its size)
    // into buffer; every call reads from the start.
    virtual void Read(char* buffer, uint64_t n) = 0;
    virtual std::istream& GetStream() = 0;
    // Used for the file names of exported pictures.
    virtual std::wstring GetName() = 0;
    virtual std::wstring GetCoordText() = 0;
    virtual std::wstring GetDppText() = 0;
    virtual std::wstring GetDateText() = 0;
    virtual std::wstring GetWayText() = 0;
    virtual std::wstring GetCaption() = 0;
    // The picture has a known scale, so the viewers offer their ruler.
    virtual bool HasScale() = 0;
    // Picture pixels per millimetre.
    virtual double GetScale() = 0;
    virtual bool IsHorizontal() = 0;
    virtual void Previous() = 0;
    virtual void Next() = 0;
    // The operator closed a viewer with OK.
    virtual void Accept() = 0;
    // -1 when the source has no sequence.
    virtual int64_t GetIndex() = 0;
    virtual void SetIndex(int64_t index) = 0;
};

// A source that holds the last picture it received, replaced whole by the
// next one; it hands that picture through and takes nothing from the
// operator's OK.
class VReceivedImageSource : public VImageSource
{
public:
    uint64_t GetSize() override { return imageSize; }
    void Read(char* buffer, uint64_t n) override;
    std::istream& GetStream() override { return image; }
    void Accept() override {}

protected:
    void ReplaceImage(const std::string& bytes);

private:
    std::stringstream image{std::ios::in | std::ios::out | std::ios::binary};
    uint64_t imageSize = 0;
};

// "%4i_%02i_%02i_%02i_%02i" of a PPR file code: year in bits 31-20 (blank
// padded), month 19-16, day 15-11, hour 10-6, minute 5-0.
std::wstring FormatImageTimestamp(uint32_t fileCode);
