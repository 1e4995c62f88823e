// Tuning values: single numbers, flags or words that developers can change
// on an installed system by a line "KEY = value" in a tuning file of the
// configuration folder (".debug" or ".rtdebug").
//
// Each tuning value is a class of its own whose name is its key; its one
// instance is built at the first call of Instance() (thread-safe
// initialisation of a function-local static), reads its file once and keeps
// the value for the rest of the process. The program never writes the
// files. Readers use the value member directly.
//
// A line counts for a key when it is the key, optional blanks or tabs, "=",
// optional blanks or tabs and at least one further character; the first such
// line wins. The value is what a classic-locale stream extracts from the
// text after the first "=": a number as far as it goes, a flag as 0 or 1, a
// word up to the next blank. A line whose text does not convert keeps the
// default and is logged at level 2; a missing or unreadable file, or a file
// without a line for the key, keeps the default silently.
#pragma once

#include <cstdint>
#include <string>

template <class T> class VDebugValue
{
public:
    T value;
    // The key looked for in the file.
    std::string key;
    // Full path of the tuning file (narrow, as the file system takes it).
    std::string filePath;

    // Stores the default, the key and the path, then loads.
    VDebugValue(const T& def, const std::string& key, const std::string& filePath)
        : value(def), key(key), filePath(filePath)
    {
        Load();
    }

    // Fills the value from the first line of the file that counts for the key.
    void Load();
    // Reads the value from the text after the line's first "=".
    void ParseValue(const std::string& line);
};

extern template class VDebugValue<bool>;
extern template class VDebugValue<int32_t>;
extern template class VDebugValue<uint64_t>;
extern template class VDebugValue<double>;
extern template class VDebugValue<std::string>;

// Full narrow path of a tuning file of the configuration folder.
std::string GetTuningFilePath(const std::wstring& fileName);

extern const wchar_t* const DEBUG_FILE_NAME;   // ".debug"
extern const wchar_t* const RTDEBUG_FILE_NAME; // ".rtdebug"

// Declares the tuning value NAME of type TYPE with its default, read from
// FILE_NAME. The key is the class name, spelled here once.
#define V_DECLARE_DEBUG_VALUE(NAME, TYPE, DEFAULT, FILE_NAME)                                      \
    class NAME : public VDebugValue<TYPE>                                                          \
    {                                                                                              \
    public:                                                                                        \
        NAME() : VDebugValue<TYPE>(DEFAULT, #NAME, GetTuningFilePath(FILE_NAME)) {}                \
        static NAME& Instance()                                                                    \
        {                                                                                          \
            static NAME instance;                                                                  \
            return instance;                                                                       \
        }                                                                                          \
    }
