// The database image a RERERE harness hands on: the file's checksum (and,
// in the binary form, its payload length) put right, so that mutated files
// get past the checksum to the loader's own checks and, when they pass
// those, to the read leg.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/icem/dbasis_file.h"

inline std::string rerere_image_with_checksum(const uint8_t *data, size_t size)
{
    constexpr size_t BINARY_HEAD = 30;  // signature, version, flags, length, checksum
    std::string bytes(reinterpret_cast<const char *>(data), size);
    if (bytes.compare(0, 10, "//_0xKSDB\n") == 0 && size >= BINARY_HEAD) {
        unsigned long long length = size - BINARY_HEAD;
        unsigned crc = dbasis_crc32(data + BINARY_HEAD, length);
        for (int i = 0; i < 8; ++i) bytes[18 + i] = static_cast<char>((length >> (8 * i)) & 0xff);
        for (int i = 0; i < 4; ++i) bytes[26 + i] = static_cast<char>((crc >> (8 * i)) & 0xff);
        return bytes;
    }
    size_t end = bytes.rfind("\nend ");
    std::string body = end == std::string::npos ? bytes : bytes.substr(0, end + 1);
    char line[32];
    std::snprintf(line, sizeof line, "end %08x\n",
                  dbasis_crc32(reinterpret_cast<const unsigned char *>(body.data()), body.size()));
    return body + line;
}
