// Way sections chosen in the track-structure trees: the coordinate span of
// a section, one chosen section with its direction and way, and a named
// group of them kept sorted by direction, way and start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct VSectionBounds
{
    // Every producer sets 20; nothing reads it.
    int32_t tag = 20;
    int32_t startKm = 0;
    float startM = 0.0f;
    int32_t endKm = 0;
    float endM = 0.0f;
};

struct VTreeItemRecord
{
    std::wstring directionCode;
    std::wstring wayCode;
    VSectionBounds bounds;
    int64_t reserved = 0;
};

class VSectionSelection
{
public:
    enum
    {
        KIND_NONE = -1,
        KIND_MAIN = 0,
        KIND_STATION = 1
    };

    VSectionSelection() = default;
    explicit VSectionSelection(std::wstring name, int32_t kind = KIND_NONE)
        : name(std::move(name)), kind(kind)
    {
    }

    // Appends a copy, then sorts the whole list again (not stable).
    void Add(const VTreeItemRecord& record);
    // Removes every section and sets the kind to none; the name stays.
    void Clear();
    void SetKind(int32_t value) { kind = value; }

    const std::wstring& GetName() const { return name; }
    void SetName(const std::wstring& value) { name = value; }
    const std::vector<VTreeItemRecord>& GetSections() const { return sections; }
    int32_t GetKind() const { return kind; }

private:
    std::wstring name;
    std::vector<VTreeItemRecord> sections;
    int32_t kind = KIND_NONE;
};
