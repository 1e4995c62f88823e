// The checksum of block data: CRC-32 of the reflected polynomial 0xEDB88320
// (the common CRC-32's table) with the register starting at 0 and no final
// inversion; 0 for no bytes. Blocks run to tens of megabytes, so processors
// with carry-less multiplication fold 64 bytes a step; others use tables.
#pragma once

#include <cstdint>

uint32_t BlockChecksum(const void* data, uint64_t length);
// The checksum of data that follow bytes whose checksum is crc: a block's
// checksum taken piece by piece.
uint32_t ContinueBlockChecksum(uint32_t crc, const void* data, uint64_t length);
