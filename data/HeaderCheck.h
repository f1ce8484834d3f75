// A check of a FITS file's raw headers, made before CFITSIO parses any of them.
#pragma once

#include <filesystem>

namespace orbelle::data {

// Walks the headers of `path` from the primary array to the first table, through
// the same HDUs FitsFile::openTable moves through, reading their 2880-byte blocks
// and 80-character cards directly (a gzip- or bzip2-compressed file as its
// uncompressed bytes; any other compression CFITSIO knows is refused). False when
// CFITSIO should not be handed the file:
//   - a gzip file's trailer claims more uncompressed bytes than deflate can make
//     of its size (CFITSIO allocates what it claims);
//   - a header has no END card before the file ends, or does not start with
//     SIMPLE (the primary header) or XTENSION (an extension);
//   - a card read as an integer (BITPIX, NAXIS, NAXISn, PCOUNT, GCOUNT, THEAP, and
//     in the table TFIELDS, NSIDE, FIRSTPIX, LASTPIX) holds a value longer than
//     20 characters or anything but a whole number; other cards CFITSIO reads as
//     integers (TNULLn, TBCOLn, BLANK, EXTVER, EXTLEVEL) hold more than 20;
//   - a value that is not a quoted string is longer than 68 characters (the
//     longest a quoted one can be);
//   - BITPIX, NAXIS, an axis length, PCOUNT or GCOUNT is out of range, or an
//     HDU's data claims more bytes than the file holds;
//   - an extension is a tile-compressed image (ZIMAGE = T) or of an unknown kind;
//   - the table's TFIELDS is not from 1 to 999.
// Everything else, however odd, is left to CFITSIO and the reader. The file is
// only read.
bool rawHeadersAreSound(const std::filesystem::path& path);

}  // namespace orbelle::data
