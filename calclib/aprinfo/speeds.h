// Permitted speeds by train category, and the small value types that travel
// with them (coordinate range, per-km speed statistics).
//
// A speed is an int in km/h; -1 means "unset" (no speed given). Every
// comparison below states whether an unset speed counts as "no limit" or as
// "lowest".
//
// VSpeeds keeps the defined categories 0..13 in fourteen fixed slots with a
// presence mask, so that copying a set (done for every frame of a ride) never
// allocates. Codes above 13 may be stored; they only ride along, in a map
// kept aside, and every operation that walks a category set ignores them.
#pragma once

#include "baselib/way_coord.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using VTrainCategory = uint16_t;

// One speed; default-constructed it is unset (-1).
struct VSpeedValue
{
    int32_t value = -1;

    VSpeedValue() = default;
    VSpeedValue(int32_t v) : value(v) {}
    operator int32_t() const { return value; }

    // Unset is never higher; any set speed is higher than an unset one.
    bool SpeedHigherThan(const VSpeedValue& other) const;
};

constexpr int32_t UNSET_SPEED = -1;
constexpr VTrainCategory TRAIN_CATEGORY_COUNT = 14;

std::wstring TrainCategoryToString(VTrainCategory category);
uint32_t TrainCategoryBit(VTrainCategory category);
// "-" for an unset speed.
std::wstring SpeedToString(int32_t speed);
bool IsSpeedSet(int32_t speed);
bool SpeedNotEqual(int32_t a, int32_t b);
// Unset means "no limit": never below anything, every set speed is below it.
bool SpeedLess(int32_t a, int32_t b);
bool IsSpeedHigher(int32_t a, int32_t b);
// Here an unset speed loses to any set one.
int32_t MaxSpeed(int32_t a, int32_t b);

using VTrainCategorySet = std::vector<VTrainCategory>;

// 0..13 when highSpeedOnly is false, 4..13 when it is true.
VTrainCategorySet MakeTrainCategorySet(bool highSpeedOnly);

inline const VTrainCategorySet AllTrainCategories = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
inline const VTrainCategorySet CategoriesWithoutEmpty = {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
inline const VTrainCategorySet HighSpeedCategories = {4, 5, 6, 7, 8, 9, 10, 13};
inline const VTrainCategorySet MainCategories = {0, 1, 11, 12};
inline const VTrainCategorySet PassengerCategories = {0, 4, 5, 6, 7, 8, 9, 10, 13};
inline const VTrainCategorySet FreightCategories = {1, 11, 12};
extern const VTrainCategorySet CompareCategories;
extern const VTrainCategorySet ExtraCategories;

// The same sets under the names that the detection code uses.
inline const VTrainCategorySet& HighSpeedTrainCategories = HighSpeedCategories;
inline const VTrainCategorySet& PassengerTrainCategories = PassengerCategories;
inline const VTrainCategorySet& FreightTrainCategories = FreightCategories;

const VTrainCategorySet& GetAllTrainCategories();

class VSpeeds
{
public:
    // Words that Pack may write at most: the mask and one word per category.
    static constexpr size_t MAX_PACKED_WORDS = 2 + TRAIN_CATEGORY_COUNT;

    VSpeeds() = default;
    // Every category 0..13 gets the speed, -1 included.
    explicit VSpeeds(int speed);
    VSpeeds(int passenger, int freight);
    VSpeeds(int passenger, int freight, int empty);
    // Categories 11 and 12 follow the passenger speed (at most 120 and 140);
    // the high-speed categories get highSpeed where still absent.
    VSpeeds(int passenger, int freight, int empty, int highSpeed);

    VSpeeds(const VSpeeds& other) : mask(other.mask)
    {
        std::copy(std::begin(other.slots), std::end(other.slots), slots);
        if (other.extra)
            CopyExtra(other);
    }
    // A moved-from set is empty, like a moved-from container.
    VSpeeds(VSpeeds&& other) noexcept : VSpeeds() { Swap(other); }
    VSpeeds& operator=(const VSpeeds& other);
    VSpeeds& operator=(VSpeeds&& other) noexcept
    {
        VSpeeds taken(std::move(other));
        Swap(taken);
        return *this;
    }
    ~VSpeeds() = default;

    // The stored speed (possibly -1), or a shared unset value when absent.
    const VSpeedValue& GetSpeed(VTrainCategory category) const
    {
        if (category < TRAIN_CATEGORY_COUNT && (mask & (1u << category)))
            return slots[category];
        return GetSpeedSlow(category);
    }
    bool HasSpeed(VTrainCategory category) const;
    // Present at all, set or not.
    bool Contains(VTrainCategory category) const;
    // Holds codes outside 0..13 (which operator== does not compare).
    bool HasOtherCategories() const { return extra != nullptr && !extra->empty(); }
    bool IsEmpty() const;
    bool HasMainSpeed() const;
    bool HasHighSpeedCategory() const;
    bool HasRestrictedFreight() const;
    // Highest under SpeedLess: -1 as soon as any entry is unset.
    int32_t GetMaxSpeed() const;
    // Lowest set speed; -1 when none is set.
    int32_t GetMinSpeed() const;
    int32_t GetMaxMainSpeed() const;
    int32_t GetMax(bool all) const;
    bool HasLowerSpeed(const VSpeeds& other) const;

    // Categories 0..13 only: presence and stored values.
    bool operator!=(const VSpeeds& other) const;
    bool operator==(const VSpeeds& other) const { return !(*this != other); }

    // Inserts the category unset when absent.
    VSpeedValue& operator[](VTrainCategory category);
    // -1 removes a set speed and leaves an unset or absent one alone.
    void SetSpeed(VTrainCategory category, int32_t speed);
    void ReduceMax(int32_t delta);
    void ReduceCategory(VTrainCategory category, int32_t delta);
    bool Restrict(int32_t limit);
    bool RestrictCategory(VTrainCategory category, int32_t limit);

    // Per category the lower of the two, unset counting as no limit.
    static VSpeeds Min(const VSpeeds& a, const VSpeeds& b);
    static VSpeeds Min(const VSpeeds& a, const VSpeeds& b, const VSpeeds& c);
    // The categories in which b is lower than a (or unset), with b's speeds.
    static VSpeeds GetReduction(const VSpeeds& a, const VSpeeds& b);

    // Packed form: a 32-bit mask in words 0 and 1, then one word per set
    // speed in category order. The buffer must hold MAX_PACKED_WORDS words.
    // Returns the number of words written.
    size_t Pack(uint16_t* buffer) const;
    // Reads MAX_PACKED_WORDS words at most; returns the number read.
    size_t Unpack(const uint16_t* buffer);

    std::wstring ToString() const;
    std::wstring ToShortString() const;
    std::wstring ToLongString() const;

    // Visits every entry in ascending category order, codes above 13 last.
    template <class F> void ForEach(F&& visit) const
    {
        for (VTrainCategory c = 0; c < TRAIN_CATEGORY_COUNT; ++c)
            if (mask & (1u << c))
                visit(c, slots[c]);
        if (extra)
            for (const auto& [c, v] : *extra)
                visit(c, v);
    }

private:
    void Swap(VSpeeds& other) noexcept
    {
        std::swap(slots, other.slots);
        std::swap(mask, other.mask);
        std::swap(extra, other.extra);
    }
    void Clear();
    void CopyExtra(const VSpeeds& other);
    const VSpeedValue& GetSpeedSlow(VTrainCategory category) const;

    VSpeedValue slots[TRAIN_CATEGORY_COUNT];
    uint16_t mask = 0; // bit c: category c is present
    // Codes outside 0..13; null while there are none.
    std::unique_ptr<std::map<VTrainCategory, VSpeedValue>> extra;
};

// An absolute coordinate range [begin, end).
struct VCoordRange
{
    double begin = 0.0;
    double end = 0.0;

    VCoordRange() = default;
    VCoordRange(double begin, double end) : begin(begin), end(end) {}

    double GetLength() const { return end - begin; }
    bool IsValid() const { return end > begin; }
    bool IsZero() const { return begin == 0.0 && end == 0.0; }
    bool Contains(double x) const { return begin <= x && x < end; }
    // Not valid when the two do not overlap.
    VCoordRange Intersect(const VCoordRange& other) const;
};

// Per-km speed statistics. The km rating and statistics code adds the fields
// it fills after the speed; each starts at zero.
struct VSpeedStat
{
    int32_t speed = -1;
};

// "12 км 346 м", as WayCoordToString writes it.
std::wostream& operator<<(std::wostream& os, const VWayCoord& coord);

// -value when the two directions are opposite (1/-1 or -1/1).
double ApplyDirectionSign(double value, int d1, int d2);
