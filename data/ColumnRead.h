// Reading a full-sky table's columns straight from the file: the rows are read in
// parallel with pread, and each thread swaps, scales, negates and reorders its rows
// into the maps' float blocks in the same pass. CFITSIO has read and checked the
// header by then; this path only takes the bytes, and serves uncompressed disk
// files. Everything else keeps to CFITSIO's column reads.
#pragma once

#include "data/ColumnCopy.h"
#include "data/CpuMap.h"
#include "data/HpxFile.h"

#include <cstdint>
#include <vector>

namespace orbelle::data {

class FitsFile;

struct DirectColumns {
    enum class Outcome {
        read,        // every column is in `blocks`, with its range in `ranges`
        refused,     // the file cannot be read (it ends early, memory is short): reject it
        unsupported  // not a plain disk file CFITSIO reads itself: read through CFITSIO
    };
    Outcome outcome = Outcome::unsupported;
    std::vector<FloatBlock> blocks;  // npix floats each, NESTED order
    std::vector<MinMax> ranges;      // the range as the copy members give it
};

// The first npix = 12 nside^2 elements of every column, converted as CFITSIO's ffgcv
// (with the column's own type, no null checks, TSCALn and TZEROn applied) followed by
// the copy members would: RING columns reordered into NESTED order, the columns with
// `negate` set negated. `formats` are the columns' checked formats (E or D, enough
// elements, inside a row, the table inside the file), one per column in order; nside
// is a power of two up to maxNside (else the read is left to CFITSIO). `rowsPerRead`
// caps the rows a thread reads at a time (0: about a megabyte's worth).
DirectColumns readColumnsDirect(FitsFile& file, std::int64_t nside, bool ring,
                                const std::vector<ColumnFormat>& formats, const std::vector<bool>& negate,
                                std::int64_t rowsPerRead = 0);

}  // namespace orbelle::data
