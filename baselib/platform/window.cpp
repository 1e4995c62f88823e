/*
 * Accepts the window handle and ignores it, changing nothing.
 */
#include "baselib/platform/window.h"

void SetDarkTitleBar(void* /*nativeWindow*/)
{
}
