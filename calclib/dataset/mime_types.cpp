/*
 * Defines the one shared MIME type string for PNG pictures.
 */
#include "calclib/dataset/mime_types.h"

const std::wstring MIME_TYPE_PNG = L"image/png";
