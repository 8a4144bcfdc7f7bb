// The database file of the ICEM Surf database layer, in its two forms.
//
// ASCII form: the first line "//_ICEM_SURF <version>", then lines of
// whitespace-separated fields (integers in decimal, doubles as "%.17g" so
// that they read back bit for bit, texts quoted with \\, \" and \xHH
// escapes), and a last line "end <crc>" whose eight hex digits are the
// CRC-32 of every byte before it.
//
// Binary form: "//_0xKSDB\n", then the version and a zero flags word (32-bit
// little-endian each), the payload length (64-bit) and the CRC-32 of the
// payload (32-bit), then the payload: the same fields as the ASCII form in
// little-endian binary (texts and lists with a 32-bit count first).
//
// Fields, in order: application name, maker, version text; entity count, top
// group, active material table, active colour table; then per entity its number, type, layer,
// owner, dormant and final-list flags, name, attributes, display parameters,
// and each non-empty list of its data under a tag (tags ascending), closed by
// the end tag. Loading checks the header, checksum, every count, number and
// reference; a file that fails any check is refused whole.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/icem/dbasis.h"

// Version 2 adds the active colour table after the active material table;
// version 1 files are still read.
constexpr int DBASIS_FILE_VERSION = 2;
constexpr int DBASIS_FILE_VERSION_OLDEST = 1;

// The file image of the database in the chosen form.
std::string dbasis_serialise(const DbasisDatabase &db, bool ascii);
// Writes the file image to fd from its start (binary: a chunk at a time,
// never the whole image in memory). false on a write error, errno set.
bool dbasis_write_file(const DbasisDatabase &db, bool ascii, int fd);
// Reads a file image; null with the reason in msg when it is refused.
std::unique_ptr<DbasisDatabase> dbasis_parse(const unsigned char *data, size_t size, std::string &msg);
// Checks a database as the loader does (numbers, references, group tree).
bool dbasis_check_database(const DbasisDatabase &db, std::string &msg);
// CRC-32 (IEEE 802.3, reflected, as zlib computes it).
unsigned dbasis_crc32(const unsigned char *data, size_t size);
