// Whether parameter blocks are written packed.
#pragma once

struct ZIPPED_PARAMETER
{
    bool value = false;
    static const ZIPPED_PARAMETER& Instance()
    {
        static const ZIPPED_PARAMETER instance;
        return instance;
    }
};
