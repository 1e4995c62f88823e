// VMultiData: the flat keyed store of typed values that carries file
// information, ride descriptions, a-priori records, overstep analyses, lists
// saved as one block, control messages and imported settings.
//
// Keys are wide texts; a value is one of seven kinds. Structure lives only in
// key conventions: "/" between levels of an imported document, "." between a
// record prefix, its index and a field name (MakeRecordKey), "#n" and
// "<recCount>" for repeated elements. Keys are kept in ascending order of
// their UTF-16 code units, so the keys of one record lie side by side and
// ExtractRecord costs the record's size, not the tree's.
//
// Forms: a block of a measurement file and the standalone "MultiData000"
// file (both: entries as tagged key and tagged value), imports from ini, JSON
// and XML texts, and an HTML table for inspection.
//
// No lock: each user owns its tree and uses it from one thread at a time.
#pragma once

#include "baselib/date_time.h"
#include "baselib/way_coord.h"
#include "calclib/options/debug_value.h"
#include "calclib/dataset/picture.h"
#include "calclib/aprinfo/speeds.h"
#include "o5flib/utf16_less.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class VBaseDataFile;
class VBlockWriter;
class VDataBlock;
class VFileName;

// Blocks written from key trees are marked for packing (read from ".debug"
// at the first save of the process).
V_DECLARE_DEBUG_VALUE(ZIPPED_MULTIDATA, bool, true, DEBUG_FILE_NAME);


// Fixed keys and texts of key trees.
extern const std::wstring MULTIDATA_REC_COUNT;       // "recCount"
extern const std::wstring MULTIDATA_XML_REC_COUNT;   // "<recCount>"
extern const std::wstring MULTIDATA_ERROR_MESSAGE;   // "<errorMessage>"
extern const std::wstring MULTIDATA_FORMAT_IMPORTED; // "<formatImported>"
extern const char MULTIDATA_SIGNATURE[12];           // "MultiData000", no terminator

// "Отсутствует блок данных в файле": the status of loaders whose block is missing.
const std::wstring& GetNoBlockMessage();

// prefix + "." (when the prefix is not empty) + index + "." + name (when the
// name is not empty): MakeRecordKey(L"kmList", 3, L"len") is "kmList.3.len".
std::wstring MakeRecordKey(std::wstring_view prefix, uint64_t index, std::wstring_view name);

// Deepest nesting of objects, arrays or elements that the JSON and XML
// imports accept; deeper documents fail as parse errors before any parser
// recursion (control messages come from the network).
constexpr int MULTIDATA_MAX_IMPORT_DEPTH = 64;

class VMultiData
{
public:
    enum Kind : int32_t
    {
        UNDEFINED = 0,
        DOUBLE = 1,
        INTEGER = 2,
        TEXT = 3,
        SPEEDS = 4,
        TIME = 5,
        WAY_COORD = 6,
        PICTURE = 7,
    };

    // Every slot is present; the kind says which one is meaningful.
    struct Value
    {
        int32_t kind = UNDEFINED;
        double number = 0.0;
        int64_t integer = 0;
        std::wstring text;
        VWayCoord coord;
        VSpeeds speeds;
        VDateTime time;
        VPicture picture;

        // Same kind and same meaningful slot.
        bool operator==(const Value& other) const;
    };

    using Map = std::map<std::wstring, Value, VUtf16Less>;

    VMultiData() = default;
    VMultiData(const VMultiData&) = default;
    VMultiData& operator=(const VMultiData&) = default;
    VMultiData(VMultiData&&) noexcept = default;
    VMultiData& operator=(VMultiData&&) noexcept = default;

    void Clear() { entries.clear(); }
    uint64_t GetCount() const { return entries.size(); }
    bool Contains(const std::wstring& key) const { return entries.count(key) != 0; }
    // The key's value, or the tree's own undefined value for an absent key.
    const Value& Find(const std::wstring& key) const;
    // The text stored under key, or null when the key holds no text.
    const std::wstring* FindText(const std::wstring& key) const;
    bool IsString(const std::wstring& key) const;
    std::set<std::wstring, VUtf16Less> GetKeys() const;
    // Read access to the entries in key order.
    const Map& GetEntries() const { return entries; }

    // Typed getters: the stored value when the key holds that kind, else the
    // default. None converts between kinds or creates an entry.
    double GetDouble(const std::wstring& key, double def) const;
    int64_t GetInt(const std::wstring& key, int64_t def) const;
    bool GetBool(const std::wstring& key, bool def) const;
    const std::wstring& GetString(const std::wstring& key, const std::wstring& def) const;
    const std::wstring& GetString(const std::wstring& key) const;
    const VSpeeds& GetSpeeds(const std::wstring& key) const;
    VDateTime GetTime(const std::wstring& key) const;
    VWayCoord GetWayCoord(const std::wstring& key) const;
    // The integer under "recCount"; 0 when absent or of another kind.
    uint64_t GetRecordCount() const;

    // Setters replace the whole value of the key, creating it when absent.
    // The key is taken over: a key made for the call is not copied again.
    void SetDouble(std::wstring key, double value);
    void SetInt(std::wstring key, int64_t value);
    void SetBool(std::wstring key, bool value);
    void SetString(std::wstring key, const std::wstring& value);
    void SetSpeeds(std::wstring key, const VSpeeds& value);
    void SetTime(std::wstring key, const VDateTime& value);
    void SetWayCoord(std::wstring key, const VWayCoord& value);
    void SetRecordCount(uint64_t count);

    // Readers of trees imported from text. When the key holds a text: true,
    // and through out (when given) the text itself or what a wide stream
    // extracts from it (a text that is no number stores 0 or false). When it
    // does not: the default through out, and false.
    bool ReadInt(const std::wstring& key, int32_t* out, int32_t def) const;
    bool ReadString(const std::wstring& key, std::wstring* out, const std::wstring& def) const;
    bool ReadBool(const std::wstring& key, bool* out, bool def) const;

    // Inserts every entry of the record under MakeRecordKey("", index, key);
    // a key already present here keeps its value.
    void AddRecord(uint64_t index, const VMultiData& record);
    // The entries whose keys begin with the index and ".", with that prefix cut.
    VMultiData ExtractRecord(uint64_t index) const;

    // Block form: every entry as its key (tagged text) and its value (tagged
    // field of its kind), in key order; entries of kind 0 are left out, since
    // a bare key would make a reader take the next key as its value. The
    // block has record kind 10, the entries as record count, the record
    // count of the tree (or 1) as extra count, and is packed unless
    // ZIPPED_MULTIDATA is off. The type is the block type written. False,
    // with the block's status "Некорректный набор параметров для выполнения
    // операции", for a tree with nothing to write.
    bool Save(VDataBlock& block, int32_t type, int32_t channel) const;
    // Replaces the content by the block's entries. False for a key that is
    // not a text and for a block whose fields run past its data (truncated
    // or corrupt); the entries read before stay. A value of an unknown tag
    // gives an entry of kind 0 and reading goes on after the tag. A key met
    // twice keeps its first value.
    bool Load(const VDataBlock& block);
    // Save into a new block (channel 0) and write it into the open file.
    bool SaveToFile(VBaseDataFile& file, int32_t type) const;
    // The block form of a tree too large to hold at once, written into the
    // open file as it is made: the entries outside every part in outside,
    // and then parts, part k made by makePart(k, tree) into an empty tree,
    // each of its keys beginning with partPrefix(k), which no key of another
    // part or of outside begins with; the parts come in ascending key order
    // of their prefixes. Each part is made once: the block's bytes wait in
    // an unnamed file beside the file (memory holds a piece of them) until
    // the block's length is known; where no such file can be made or
    // written, each part is made twice, once to measure the block and once
    // to write it. The bytes are those SaveToFile writes for the whole
    // tree. False (nothing written) for a part key outside its prefix or
    // parts out of order, and when the file refuses the block.
    static bool SaveInPartsToFile(VBaseDataFile& file, int32_t type, const VMultiData& outside,
                                  uint64_t parts,
                                  const std::function<std::wstring(uint64_t)>& partPrefix,
                                  const std::function<void(uint64_t, VMultiData&)>& makePart);
    // The block form of the tree that fill makes (into an empty tree; it
    // may clear it first), written into the open file without ever holding
    // more than windowEntries entries: fill runs once for every window of
    // that many keys in key order, and the bytes of every window but the
    // last wait in a temporary file beside the file until the block's length
    // is known; where no such file can be made or written, fill runs once
    // more for each window to write it. For trees whose keys follow no
    // record layout. The bytes are those SaveToFile writes for the whole
    // tree; false, with nothing written, for an empty tree and when the file
    // refuses the block.
    static bool SaveInWindowsToFile(VBaseDataFile& file, int32_t type,
                                    const std::function<void(VMultiData&)>& fill,
                                    uint64_t windowEntries);
    // The block form's entries of the tree that fill makes (into an empty
    // tree; it may clear it first), handed to put a window of windowEntries
    // keys at a time, in key order: the bytes SaveToFile writes for the
    // whole tree, never more than a window of it held. count gets the
    // number of entries. False when a window cannot be laid out or put
    // refuses its bytes.
    static bool WriteInWindows(const std::function<void(VMultiData&)>& fill,
                               uint64_t windowEntries,
                               const std::function<bool(const uint8_t*, uint64_t)>& put,
                               uint64_t& count);
    // Whether the tree being filled for a window (WriteInWindows,
    // SaveInWindowsToFile) can keep a key that begins with stem: false only
    // when every such key lies outside the window, so that a fill may pass
    // by a whole list or record without making its keys. Always true
    // outside a windowed save.
    bool WantsKeysUnder(const std::wstring& stem) const;
    bool IsWindowed() const { return window.on; }
    // The window of the long trees saved that way (the a-priori information,
    // the gap lists): about 5 MB of entries, as the a-priori information's
    // keys and values take some 420 bytes each in the tree. A ride's save at
    // its end holds a window on top of everything the ride holds; each
    // further window costs one more pass over every key (some 50 ms for a
    // 1,000-km way).
    static constexpr uint64_t LONG_TREE_WINDOW = 12288;
    // The records 0 to count - 1 in the order of their keys
    // (MakeRecordKey(prefix, index, ...)): 0, 1, 10, 100, 11, ..., 2, ...
    static std::vector<uint64_t> RecordsInKeyOrder(uint64_t count);
    // Load from the block of the type in the open file; false when the file
    // holds none or it cannot be read (callers then report GetNoBlockMessage).
    bool LoadFromFile(VBaseDataFile& file, int32_t type);

    // Standalone file: "MultiData000", the entry count (32 bits) and the
    // entries as the block form lays them out, never packed. Export of an
    // empty tree writes the 16-byte head with count 0. False when the file
    // cannot be written.
    bool Export(const VFileName& path) const;
    // False, with the tree unchanged, when the file cannot be opened or does
    // not begin with the signature and a count; otherwise the tree is
    // replaced and the result is that of Load.
    bool Import(const VFileName& path);

    // Imports: the tree is cleared, "<formatImported>" set to "ini", "json"
    // or "xml", and the document copied. A parse error leaves its message
    // under "<errorMessage>" and gives false. Every value imported is a text;
    // only the "<recCount>" entries of repeated elements are integers.
    bool FromIni(const std::wstring& text);
    bool FromJson(const std::wstring& text);
    bool FromXml(const std::wstring& text);

    // The HTML table of the entries (UTF-8), with a whole page around it when
    // withPage is set; a data type code other than 0 adds its name as a heading.
    std::string ToHtml(const std::wstring& title, int32_t dataType, bool withPage) const;
    // The whole page, with CR LF line ends; false when the file cannot be written.
    bool WriteHtml(const VFileName& path, const std::wstring& title, int32_t dataType) const;

    bool operator==(const VMultiData& other) const { return entries == other.entries; }

private:
    Value& Put(std::wstring key);
    // Whether the setters keep the key under the window.
    bool InWindow(const std::wstring& key) const;
    // The next bytes of a block's data; false when they cannot be taken.
    using VByteSink = std::function<bool(const uint8_t*, uint64_t)>;
    // Adds the entries' sizes, and hands their bytes to the sink when there
    // is one.
    static bool WriteEntries(const Map& entries, int32_t type, const VByteSink* sink,
                             uint64_t& size, uint64_t& count);

    Value undefined;
    Map entries;
    // A window over the keys for trees made a part at a time: when on, the
    // setters keep only keys above the floor (when there is one), and no
    // more than cap of them, the smallest.
    struct VKeyWindow
    {
        bool on = false;
        bool hasFloor = false;
        std::wstring floor;
        uint64_t cap = 0;
    } window;
};
