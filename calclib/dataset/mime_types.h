// MIME types of the picture records (VPicture) that the program makes.
#pragma once

#include <string>

// "image/png": the pictures of the track-measurement tape. One object for
// the whole program, built before main and never changed.
extern const std::wstring MIME_TYPE_PNG;
