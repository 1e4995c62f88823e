// The C library allocator's policy for the whole program: how many arenas
// its threads share, and when free memory goes back to the system.
#pragma once

// Keeps the process's threads to a few allocator arenas; called first in
// main, before any thread starts.
void LimitAllocatorArenas();

// Gives the free memory the allocator holds back to the system: after a
// phase that freed much (a ride's end), before one that takes much.
void ReturnFreeMemory();
