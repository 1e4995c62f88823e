// The status texts that blocks, block codecs and loadable parts of a data
// set leave after a failed operation (the empty text after success).
#pragma once

#include <string>

enum VStatusCode
{
    STATUS_OK,
    STATUS_NOT_LOADED,
    STATUS_INVALID_ARGUMENTS,
    STATUS_NO_BLOCK,
    STATUS_BLOCK_UNAVAILABLE,
    STATUS_INVALID_BLOCK,
    STATUS_DATA_BLOCK_CREATE_FAILED,
    STATUS_BAD_VERSION_OR_RECORD_SIZE,
    STATUS_BAD_RECORD,
    STATUS_UNEXPECTED_END,
    STATUS_BLOCK_CREATE_FAILED,
    STATUS_BLOCK_WRITE_FAILED,
    STATUS_NO_DATABASE,
    STATUS_FILE_NOT_OPEN,
    STATUS_PARAMETER_NOT_LOADED,
    STATUS_ALLOCATION_FAILED,
    STATUS_FILL_FAILED,
    STATUS_SPEED_GAPS,
    STATUS_NO_RAIL_INFO,
    STATUS_NO_SPEEDS,
    STATUS_UNKNOWN_SETTING,
    STATUS_EMPTY_DATA_SET,
    STATUS_DATA_WRITE_FAILED,
    STATUS_UNKNOWN_ERROR,
    STATUS_OTHER_FIELD_TYPE,
    STATUS_COUNT
};

// The text of a status; the text of STATUS_UNKNOWN_ERROR for a code out of range.
const std::wstring& StatusText(VStatusCode code);

// A packed block whose data cannot be unpacked or do not have the announced size.
extern const wchar_t* const STATUS_TEXT_ZSTD_ERROR;
