// Quadsort of pixel numbers by value: sorting networks and insertion for small
// blocks, a quad-swap pass with descending-run detection, quad merges through a
// work buffer, and rotation merges where the buffer is smaller than the data.
#include "data/Quadsort.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace orbelle::data {

namespace {

using Idx = std::int32_t;

// "a goes after b": the only comparison the sort makes.
struct Greater {
    const float* values;
    bool operator()(Idx a, Idx b) const { return values[a] > values[b]; }
};

void copyIdx(Idx* dest, const Idx* from, std::size_t count) { std::memcpy(dest, from, count * sizeof(Idx)); }

// ---- small sorts -------------------------------------------------------------

// Every step of the networks below swaps two neighbours that are strictly out of
// order, which keeps equal values in their order.
inline void swapIfGreater(Idx* p, Greater gt) {
    const Idx a = p[0];
    const Idx b = p[1];
    const bool s = gt(a, b);
    p[0] = s ? b : a;
    p[1] = s ? a : b;
}

void tinySort(Idx* a, std::size_t n, Greater gt) {
    if (n == 3) {
        swapIfGreater(a, gt);
        swapIfGreater(a + 1, gt);
    }
    if (n >= 2)
        swapIfGreater(a, gt);
}

void sortFour(Idx* a, Greater gt) {
    swapIfGreater(a, gt);
    swapIfGreater(a + 2, gt);
    if (gt(a[1], a[2])) {
        std::swap(a[1], a[2]);
        swapIfGreater(a, gt);
        swapIfGreater(a + 2, gt);
        swapIfGreater(a + 1, gt);
    }
}

// Merging reads every value through its pixel number, and for a large map those
// reads miss the caches. A branch-free merge makes each read wait for the one
// before (the next address depends on the last comparison), so the large merges
// branch instead, letting the processor run ahead, and prefetch the values of the
// entries a few places further along each run.
constexpr std::size_t kPrefetchAhead = 16;
constexpr std::size_t kLargeMerge = 256;

inline void prefetchValue(const float* values, Idx pixel) { __builtin_prefetch(values + pixel); }

// Merges two sorted runs of `half` entries each (from[0, half), from[half, 2 half))
// into dest, from both ends at once. With equal halves neither end can run past its
// run, so the loop needs no bounds checks. Ties go to the left run at the front and
// to the right run at the back, which keeps the merge stable.
void parityMerge(Idx* dest, const Idx* from, std::size_t half, Greater gt) {
    const Idx* l = from;
    const Idx* r = from + half;
    const Idx* tl = r - 1;
    const Idx* tr = from + 2 * half - 1;
    Idx* d = dest;
    Idx* td = dest + 2 * half - 1;
    if (half < kLargeMerge) {
        for (std::size_t k = 0; k < half; ++k) {
            const Idx x = *l;
            const Idx y = *r;
            const bool takeRight = gt(x, y);
            *d++ = takeRight ? y : x;
            r += takeRight;
            l += !takeRight;
            const Idx u = *tl;
            const Idx v = *tr;
            const bool takeLeft = gt(u, v);
            *td-- = takeLeft ? u : v;
            tl -= takeLeft;
            tr -= !takeLeft;
        }
        return;
    }
    const Idx* const last = from + 2 * half - 1;
    for (std::size_t k = 0; k < half; ++k) {
        prefetchValue(gt.values, *std::min(l + kPrefetchAhead, last));
        prefetchValue(gt.values, *std::min(r + kPrefetchAhead, last));
        prefetchValue(gt.values, *std::max(tl - std::min<std::ptrdiff_t>(kPrefetchAhead, tl - from), from));
        prefetchValue(gt.values, *std::max(tr - std::min<std::ptrdiff_t>(kPrefetchAhead, tr - from), from));
        if (gt(*l, *r))
            *d++ = *r++;
        else
            *d++ = *l++;
        if (gt(*tl, *tr))
            *td-- = *tl--;
        else
            *td-- = *tr--;
    }
}

// Merges [l, le) with [r, re) into d, front to back; d may overlap [l, le) when it
// trails l (it never overtakes it).
void mergeForward(Idx* d, const Idx* l, const Idx* le, const Idx* r, const Idx* re, Greater gt) {
    while (l < le && r < re) {
        prefetchValue(gt.values, l[std::min<std::ptrdiff_t>(kPrefetchAhead, le - l - 1)]);
        prefetchValue(gt.values, r[std::min<std::ptrdiff_t>(kPrefetchAhead, re - r - 1)]);
        if (gt(*l, *r))
            *d++ = *r++;
        else
            *d++ = *l++;
    }
    std::memmove(d, l, static_cast<std::size_t>(le - l) * sizeof(Idx));
    d += le - l;
    std::memmove(d, r, static_cast<std::size_t>(re - r) * sizeof(Idx));
}

// The eight-element parity network: four pairs, two merges into quads, one into eight.
void sortEight(Idx* a, Idx* swap, Greater gt) {
    swapIfGreater(a, gt);
    swapIfGreater(a + 2, gt);
    swapIfGreater(a + 4, gt);
    swapIfGreater(a + 6, gt);
    if (!gt(a[1], a[2]) && !gt(a[3], a[4]) && !gt(a[5], a[6]))
        return;
    parityMerge(swap, a, 2, gt);
    parityMerge(swap + 4, a + 4, 2, gt);
    parityMerge(a, swap, 4, gt);
}

// The sixteen-element parity network: four quads, two merges into eights, one into sixteen.
void sortSixteen(Idx* a, Idx* swap, Greater gt) {
    sortFour(a, gt);
    sortFour(a + 4, gt);
    sortFour(a + 8, gt);
    sortFour(a + 12, gt);
    if (!gt(a[3], a[4]) && !gt(a[7], a[8]) && !gt(a[11], a[12]))
        return;
    parityMerge(swap, a, 4, gt);
    parityMerge(swap + 8, a + 8, 4, gt);
    parityMerge(a, swap, 8, gt);
}

// Inserts a[start], ..., a[n-1] one by one into the sorted a[0, start); start >= 1.
void insertFrom(Idx* a, std::size_t start, std::size_t n, Greater gt) {
    for (std::size_t i = start; i < n; ++i) {
        const Idx key = a[i];
        if (!gt(a[i - 1], key))
            continue;
        std::size_t j = i;
        do {
            a[j] = a[j - 1];
            --j;
        } while (j > 0 && gt(a[j - 1], key));
        a[j] = key;
    }
}

// n < 32; swap holds at least 16 entries.
void smallSort(Idx* a, std::size_t n, Idx* swap, Greater gt) {
    if (n < 4) {
        tinySort(a, n, gt);
    } else if (n < 8) {
        sortFour(a, gt);
        insertFrom(a, 4, n, gt);
    } else if (n < 16) {
        sortEight(a, swap, gt);
        insertFrom(a, 8, n, gt);
    } else {
        sortSixteen(a, swap, gt);
        insertFrom(a, 16, n, gt);
    }
}

// ---- merges ------------------------------------------------------------------

// Merges a[0, block) with a[block, n), copying the right run (n - block entries,
// at most the buffer's size) into swap and filling a from the back.
void partialBackwardMerge(Idx* a, Idx* swap, std::size_t n, std::size_t block, Greater gt) {
    if (block == 0 || block >= n || !gt(a[block - 1], a[block]))
        return;
    const std::size_t rightCount = n - block;
    copyIdx(swap, a + block, rightCount);
    // left and right count the entries of each run still to place; the unplaced
    // part of the left run stays where it is, below the write position d.
    std::size_t left = block;
    std::size_t right = rightCount;
    std::size_t d = n;
    while (left && right) {
        prefetchValue(gt.values, a[left - 1 - std::min(kPrefetchAhead, left - 1)]);
        prefetchValue(gt.values, swap[right - 1 - std::min(kPrefetchAhead, right - 1)]);
        if (gt(a[left - 1], swap[right - 1]))
            a[--d] = a[--left];
        else
            a[--d] = swap[--right];
    }
    copyIdx(a + d - right, swap, right);
}

// Merges a[0, block) with a[block, n), copying the left run (block entries, at most
// the buffer's size) into swap and filling a from the front.
void partialForwardMerge(Idx* a, Idx* swap, std::size_t n, std::size_t block, Greater gt) {
    if (block == 0 || block >= n || !gt(a[block - 1], a[block]))
        return;
    copyIdx(swap, a, block);
    mergeForward(a, swap, swap + block, a + block, a + n, gt);
}

// Merges from[0, left) with from[left, left + right) into dest (no overlap).
void crossMerge(Idx* dest, const Idx* from, std::size_t left, std::size_t right, Greater gt) {
    mergeForward(dest, from, from + left, from + left, from + left + right, gt);
}

// Merges neighbouring sorted runs of `block` entries pairwise (the last pair may be
// short) while the runs fit the buffer.
void tailMerge(Idx* a, Idx* swap, std::size_t swapSize, std::size_t n, std::size_t block, Greater gt) {
    while (block < n && block <= swapSize) {
        for (std::size_t p = 0; p + block < n; p += 2 * block)
            partialBackwardMerge(a + p, swap, std::min(2 * block, n - p), block, gt);
        block *= 2;
    }
}

// Four sorted runs of `block` into one of 4 block; swap holds 4 block entries.
void quadMergeBlock(Idx* a, Idx* swap, std::size_t block, Greater gt) {
    Idx* const p1 = a + block;
    Idx* const p2 = p1 + block;
    Idx* const p3 = p2 + block;
    const bool ordered1 = !gt(p1[-1], p1[0]);
    const bool ordered3 = !gt(p3[-1], p3[0]);
    if (ordered1 && ordered3 && !gt(p2[-1], p2[0]))
        return;
    if (ordered1)
        copyIdx(swap, a, 2 * block);
    else
        parityMerge(swap, a, block, gt);
    if (ordered3)
        copyIdx(swap + 2 * block, p2, 2 * block);
    else
        parityMerge(swap + 2 * block, p2, block, gt);
    parityMerge(a, swap, 2 * block, gt);
}

// Input: sorted runs of `block`. Quad merges while four runs fit the buffer, then one
// round of pairwise merges; returns the run length reached.
std::size_t quadMerge(Idx* a, Idx* swap, std::size_t swapSize, std::size_t n, std::size_t block, Greater gt) {
    block *= 4;
    while (block <= n && block <= swapSize) {
        std::size_t p = 0;
        do {
            quadMergeBlock(a + p, swap, block / 4, gt);
            p += block;
        } while (p + block <= n);
        tailMerge(a + p, swap, swapSize, n - p, block / 4, gt);
        block *= 4;
    }
    tailMerge(a, swap, swapSize, n, block / 4, gt);
    return block / 2;
}

// Exchanges a[0, left) and a[left, left + right), through the buffer when the
// smaller side fits it.
void rotateBlocks(Idx* a, std::size_t left, std::size_t right, Idx* swap, std::size_t swapSize) {
    if (left == 0 || right == 0)
        return;
    if (left <= right && left <= swapSize) {
        copyIdx(swap, a, left);
        std::memmove(a, a + left, right * sizeof(Idx));
        copyIdx(a + right, swap, left);
    } else if (right < left && right <= swapSize) {
        copyIdx(swap, a + left, right);
        std::memmove(a + right, a, left * sizeof(Idx));
        copyIdx(a, swap, right);
    } else {
        std::rotate(a, a + left, a + left + right);
    }
}

// How many of the sorted a[0, n) lie strictly below `pivot`.
std::size_t countBelow(const Idx* a, std::size_t n, Idx pivot, Greater gt) {
    std::size_t lo = 0;
    std::size_t hi = n;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (gt(pivot, a[mid]))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Merges a[0, lblock) with a[lblock, lblock + right) in place. The left run is
// split into [lblock][rblock]; the right run into [left][right], where `left`
// holds the entries strictly below the first of rblock. Rotating rblock behind
// `left` leaves two independent, smaller merges.
void rotateMergeBlock(Idx* a, Idx* swap, std::size_t swapSize, std::size_t lblock, std::size_t right,
                      Greater gt) {
    if (lblock == 0 || right == 0 || !gt(a[lblock - 1], a[lblock]))
        return;
    std::size_t rblock = lblock / 2;
    lblock -= rblock;
    if (rblock == 0) {
        // A single entry: it goes behind the right run's entries strictly below it.
        const std::size_t below = countBelow(a + 1, right, a[0], gt);
        std::rotate(a, a + 1, a + 1 + below);
        return;
    }
    const std::size_t left = countBelow(a + lblock + rblock, right, a[lblock], gt);
    right -= left;
    if (left) {
        if (lblock + left <= swapSize) {
            copyIdx(swap, a, lblock);
            copyIdx(swap + lblock, a + lblock + rblock, left);
            std::memmove(a + lblock + left, a + lblock, rblock * sizeof(Idx));
            crossMerge(a, swap, lblock, left, gt);
        } else {
            rotateBlocks(a + lblock, rblock, left, swap, swapSize);
            const bool unbalanced = (left * 2 < lblock) || (lblock * 2 < left);
            if (unbalanced && left <= swapSize)
                partialBackwardMerge(a, swap, lblock + left, lblock, gt);
            else if (unbalanced && lblock <= swapSize)
                partialForwardMerge(a, swap, lblock + left, lblock, gt);
            else
                rotateMergeBlock(a, swap, swapSize, lblock, left, gt);
        }
    }
    if (right) {
        Idx* const q = a + lblock + left;
        const bool unbalanced = (right * 2 < rblock) || (rblock * 2 < right);
        if ((unbalanced && right <= swapSize) || right + rblock <= swapSize)
            partialBackwardMerge(q, swap, rblock + right, rblock, gt);
        else if (unbalanced && rblock <= swapSize)
            partialForwardMerge(q, swap, rblock + right, rblock, gt);
        else
            rotateMergeBlock(q, swap, swapSize, rblock, right, gt);
    }
}

// Input: sorted runs of `block`; merges them pairwise, doubling, until one run is left.
void rotateMerge(Idx* a, Idx* swap, std::size_t swapSize, std::size_t n, std::size_t block, Greater gt) {
    if (block >= n)
        return;
    if (n <= 2 * block && n - block <= swapSize) {
        partialBackwardMerge(a, swap, n, block, gt);
        return;
    }
    while (block < n) {
        for (std::size_t p = 0; p + block < n; p += 2 * block)
            rotateMergeBlock(a + p, swap, swapSize, block, std::min(block, n - p - block), gt);
        block *= 2;
    }
}

// ---- quad-swap pass ----------------------------------------------------------

// Sorts every block of 8 (a strictly descending stretch of blocks is reversed as a
// whole, which is stable because no two of its values are equal), sorts the last
// n mod 8 entries, and merges the blocks of 8 into blocks of 32 with one sorted
// tail. Returns true when the whole input was one strictly descending run, which
// the reversal has sorted. n >= 32.
bool quadSwap(Idx* a, std::size_t n, Greater gt) {
    Idx swap[32];
    Idx* const end8 = a + (n / 8) * 8;
    Idx* run = nullptr;  // start of the descending stretch still to be reversed
    for (Idx* p = a; p < end8; p += 8) {
        const bool v1 = gt(p[0], p[1]);
        const bool v2 = gt(p[2], p[3]);
        const bool v3 = gt(p[4], p[5]);
        const bool v4 = gt(p[6], p[7]);
        if (v1 && v2 && v3 && v4 && gt(p[1], p[2]) && gt(p[3], p[4]) && gt(p[5], p[6])) {
            if (run && gt(p[-1], p[0]))
                continue;
            if (run)
                std::reverse(run, p);
            run = p;
            continue;
        }
        if (run) {
            std::reverse(run, p);
            run = nullptr;
        }
        if (!(v1 || v2 || v3 || v4) && !gt(p[1], p[2]) && !gt(p[3], p[4]) && !gt(p[5], p[6]))
            continue;
        sortEight(p, swap, gt);
    }

    const std::size_t tail = n % 8;
    if (run) {
        bool descending = tail == 0 || gt(end8[-1], end8[0]);
        for (std::size_t i = 1; descending && i < tail; ++i)
            descending = gt(end8[i - 1], end8[i]);
        if (descending) {
            std::reverse(run, a + n);
            if (run == a)
                return true;
        } else {
            std::reverse(run, end8);
            smallSort(end8, tail, swap, gt);
        }
    } else {
        smallSort(end8, tail, swap, gt);
    }

    Idx* p = a;
    for (std::size_t count = n / 32; count--; p += 32) {
        if (!gt(p[7], p[8]) && !gt(p[15], p[16]) && !gt(p[23], p[24]))
            continue;
        parityMerge(swap, p, 8, gt);
        parityMerge(swap + 16, p + 16, 8, gt);
        parityMerge(p, swap, 16, gt);
    }
    if (n % 32 > 8)
        tailMerge(p, swap, 32, n % 32, 8, gt);
    return false;
}

// ---- parallel merge ----------------------------------------------------------

// How many of A's entries are among the first k of the stable merge of A (first on
// ties) with B.
std::size_t coRank(std::size_t k, const Idx* A, std::size_t na, const Idx* B, std::size_t nb, Greater gt) {
    std::size_t lo = k > nb ? k - nb : 0;
    std::size_t hi = std::min(k, na);
    while (lo < hi) {
        const std::size_t i = lo + (hi - lo) / 2;
        const std::size_t j = k - i;
        // A[i] precedes B[j - 1]: more of A belongs to the first k.
        if (j > 0 && !gt(A[i], B[j - 1]))
            lo = i + 1;
        else
            hi = i;
    }
    return lo;
}

}  // namespace

namespace detail {

std::int32_t* mallocIndices(std::size_t count) {
    return static_cast<std::int32_t*>(std::malloc(count * sizeof(std::int32_t)));
}

void quadsortCore(std::int32_t* idx, std::size_t n, const float* values, Allocator allocate) {
    const Greater gt{values};
    if (n < 2)
        return;
    if (n < 32) {
        Idx swap[16];
        smallSort(idx, n, swap, gt);
        return;
    }
    if (quadSwap(idx, n, gt))
        return;

    std::size_t swapSize = 32;
    while (swapSize * 4 <= n)
        swapSize *= 4;
    Idx* swap = allocate(swapSize);
    if (!swap) {
        swapSize = 512;
        swap = allocate(swapSize);
    }
    if (!swap) {
        Idx local[32];
        tailMerge(idx, local, 32, n, 32, gt);
        rotateMerge(idx, local, 32, n, 64, gt);
        return;
    }
    const std::size_t block = quadMerge(idx, swap, swapSize, n, 32, gt);
    rotateMerge(idx, swap, swapSize, n, block, gt);
    std::free(swap);
}

void parallelQuadsort(std::int32_t* idx, std::size_t n, const float* values, std::size_t chunks,
                      Allocator allocate) {
    chunks = std::clamp<std::size_t>(chunks, 1, std::max<std::size_t>(1, n / 32));
    if (chunks == 1) {
        quadsortCore(idx, n, values, allocate);
        return;
    }
    const Greater gt{values};
    std::vector<std::size_t> bounds(chunks + 1);
    for (std::size_t c = 0; c <= chunks; ++c)
        bounds[c] = n / chunks * c + n % chunks * c / chunks;

    tbb::parallel_for(std::size_t(0), chunks, [&](std::size_t c) {
        quadsortCore(idx + bounds[c], bounds[c + 1] - bounds[c], values, allocate);
    });

    // Taken after the pieces are sorted, when their work buffers are gone again.
    Idx* const spare = allocate(n);
    if (!spare) {
        // No room for a second array: the pieces are merged in place, one after another.
        Idx local[512];
        for (std::size_t c = 1; c < chunks; ++c)
            rotateMergeBlock(idx, local, 512, bounds[c], bounds[c + 1] - bounds[c], gt);
        return;
    }

    // Rounds of pairwise merges between the two arrays. Every merge is cut into
    // pieces of about `grain` outputs whose ends are found by co-ranking, so the
    // last rounds, with few merges, still keep every thread busy.
    const std::size_t threads = static_cast<std::size_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
    const std::size_t grain = std::max<std::size_t>(4096, n / (threads * 4));
    Idx* from = idx;
    Idx* to = spare;
    std::vector<std::size_t> runs(bounds);
    while (runs.size() > 2) {
        struct Piece {
            std::size_t a, mid, b;  // merge of [a, mid) and [mid, b)
            std::size_t k0, k1;     // output range, relative to a
        };
        std::vector<Piece> pieces;
        std::vector<std::size_t> next;
        std::size_t r = 0;
        for (; r + 1 < runs.size(); r += 2) {
            // An odd run out at the end merges with nothing: it is carried over.
            const std::size_t a = runs[r];
            const std::size_t mid = runs[r + 1];
            const std::size_t b = r + 2 < runs.size() ? runs[r + 2] : mid;
            for (std::size_t k = 0; k < b - a; k += grain)
                pieces.push_back({a, mid, b, k, std::min(k + grain, b - a)});
            next.push_back(a);
        }
        next.push_back(n);
        tbb::parallel_for(std::size_t(0), pieces.size(), [&](std::size_t i) {
            const Piece& p = pieces[i];
            const Idx* A = from + p.a;
            const Idx* B = from + p.mid;
            const std::size_t na = p.mid - p.a;
            const std::size_t nb = p.b - p.mid;
            const std::size_t i0 = coRank(p.k0, A, na, B, nb, gt);
            const std::size_t i1 = coRank(p.k1, A, na, B, nb, gt);
            const std::size_t j0 = p.k0 - i0;
            const std::size_t j1 = p.k1 - i1;
            mergeForward(to + p.a + p.k0, A + i0, A + i1, B + j0, B + j1, gt);
        });
        std::swap(from, to);
        runs = std::move(next);
    }
    if (from != idx) {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 1 << 16), [&](const tbb::blocked_range<std::size_t>& r) {
            copyIdx(idx + r.begin(), from + r.begin(), r.size());
        });
    }
    std::free(spare);
}

std::size_t partitionNaNLast(std::int32_t* idx, std::size_t n, const float* values) {
    std::size_t first = 0;
    while (first < n && !std::isnan(values[idx[first]]))
        ++first;
    if (first == n)
        return n;
    Idx* const end = std::stable_partition(idx + first, idx + n, [values](Idx p) { return !std::isnan(values[p]); });
    return static_cast<std::size_t>(end - idx);
}

}  // namespace detail

void quadsortIndices(std::int32_t* idx, std::int64_t n, const float* values) {
    if (n < 2)
        return;
    const std::size_t count = detail::partitionNaNLast(idx, static_cast<std::size_t>(n), values);
    detail::quadsortCore(idx, count, values, detail::mallocIndices);
}

void argsort(const float* values, std::int32_t* idx, std::int64_t n) {
    if (n <= 0)
        return;
    const std::size_t total = static_cast<std::size_t>(n);
    // Identity order with the NaN pixels set apart at the end: non-NaN pixels fill
    // from the front, NaN pixels from the back (reversed, then turned round).
    std::size_t front = 0;
    std::size_t back = total;
    for (std::size_t i = 0; i < total; ++i) {
        if (std::isnan(values[i]))
            idx[--back] = static_cast<Idx>(i);
        else
            idx[front++] = static_cast<Idx>(i);
    }
    std::reverse(idx + back, idx + total);

    // Below a few hundred thousand pixels the threads cost more than they save.
    constexpr std::size_t parallelThreshold = 1 << 18;
    const int threads = tbb::this_task_arena::max_concurrency();
    if (front >= parallelThreshold && threads > 1)
        detail::parallelQuadsort(idx, front, values, static_cast<std::size_t>(threads));
    else
        detail::quadsortCore(idx, front, values, detail::mallocIndices);
}

void fillRanks(const std::int32_t* idx, float* dst, std::int64_t n) {
    if (n > 0)
        fillRanksFrom(idx, static_cast<std::size_t>(n), 0, dst, n);
}

void fillRanksFrom(const std::int32_t* pixels, std::size_t count, std::int64_t first, float* dst, std::int64_t n) {
    if (n == 1) {
        if (count == 1)
            dst[pixels[0]] = 0.0f;
        return;
    }
    const double last = static_cast<double>(n - 1);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 1 << 16), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t k = r.begin(); k < r.end(); ++k)
            dst[pixels[k]] = static_cast<float>(static_cast<double>(first + static_cast<std::int64_t>(k)) / last);
    });
}

// ---- sorted runs ---------------------------------------------------------------

namespace {

// An order key of a non-NaN float: key(a) < key(b) exactly when a < b, and -0 and +0
// (which compare equal) share one key.
inline std::uint32_t orderKey(float v) {
    std::uint32_t bits;
    const float w = v == 0.0f ? 0.0f : v;
    std::memcpy(&bits, &w, sizeof bits);
    return (bits & 0x80000000u) != 0 ? ~bits : (bits | 0x80000000u);
}

constexpr std::size_t runBlock = std::size_t(1) << 16;  // pixels a thread scans at a time
constexpr std::size_t buckets = std::size_t(1) << 16;   // histogram of the keys' top (or low) 16 bits

// One run: the pixels whose keys lie in [lo, hi], or the NaN pixels.
struct KeyRange {
    std::uint32_t lo, hi;
    bool nan;
    bool equal;  // one key: the pixels need no sort
};

// Histogram of 16 bits of the keys, over the pixels whose key's top 16 bits are `top`
// (low bits), or over all non-NaN pixels (top bits, when top < 0).
std::vector<std::uint64_t> keyHistogram(const float* values, std::size_t n, long top) {
    tbb::enumerable_thread_specific<std::vector<std::uint64_t>> local(
        [] { return std::vector<std::uint64_t>(buckets, 0); });
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, runBlock), [&](const tbb::blocked_range<std::size_t>& r) {
        std::vector<std::uint64_t>& h = local.local();
        for (std::size_t i = r.begin(); i < r.end(); ++i) {
            const float v = values[i];
            if (std::isnan(v))
                continue;
            const std::uint32_t key = orderKey(v);
            if (top < 0)
                ++h[key >> 16];
            else if ((key >> 16) == static_cast<std::uint32_t>(top))
                ++h[key & 0xffffu];
        }
    });
    std::vector<std::uint64_t> sum(buckets, 0);
    for (const auto& h : local)
        for (std::size_t b = 0; b < buckets; ++b)
            sum[b] += h[b];
    return sum;
}

// Stable sort of m (key << 32 | pixel) pairs by key, eight bits a pass, between `a` and
// `b`; a digit that every pair shares costs no pass. Returns the array holding the result.
std::uint64_t* radixSortByKey(std::uint64_t* a, std::uint64_t* b, std::size_t m) {
    const std::size_t blocks = (m + runBlock - 1) / runBlock;
    std::vector<std::uint64_t> counts(blocks * 256);
    for (int shift = 32; shift < 64; shift += 8) {
        std::fill(counts.begin(), counts.end(), 0);
        tbb::parallel_for(std::size_t(0), blocks, [&](std::size_t block) {
            std::uint64_t* c = counts.data() + block * 256;
            const std::size_t end = std::min(m, (block + 1) * runBlock);
            for (std::size_t i = block * runBlock; i < end; ++i)
                ++c[(a[i] >> shift) & 0xffu];
        });
        // Where each block's pairs of each digit go: digit by digit, block by block.
        std::uint64_t offset = 0;
        bool shared = false;
        for (std::size_t digit = 0; digit < 256; ++digit) {
            const std::uint64_t before = offset;
            for (std::size_t block = 0; block < blocks; ++block) {
                const std::uint64_t c = counts[block * 256 + digit];
                counts[block * 256 + digit] = offset;
                offset += c;
            }
            shared = shared || offset - before == m;
        }
        if (shared)
            continue;
        tbb::parallel_for(std::size_t(0), blocks, [&](std::size_t block) {
            std::uint64_t* next = counts.data() + block * 256;
            const std::size_t end = std::min(m, (block + 1) * runBlock);
            for (std::size_t i = block * runBlock; i < end; ++i)
                b[next[(a[i] >> shift) & 0xffu]++] = a[i];
        });
        std::swap(a, b);
    }
    return a;
}

}  // namespace

bool visitSortedRuns(const float* values, std::int64_t count, std::size_t limit, const SortedRunVisitor& visit) {
    if (count <= 0)
        return true;
    const std::size_t n = static_cast<std::size_t>(count);
    limit = std::max(limit, runBlock);

    // The runs: consecutive key ranges of at most `limit` pixels, a bucket too full for
    // that split by the low 16 bits of its keys, and the NaN pixels last.
    std::vector<KeyRange> ranges;
    std::vector<std::uint64_t> sizes;
    {
        const std::vector<std::uint64_t> high = keyHistogram(values, n, -1);
        std::uint64_t open = 0;  // pixels of the range being built
        auto add = [&](std::uint32_t lo, std::uint32_t hi, std::uint64_t size) {
            if (size == 0)
                return;
            if (open > 0 && open + size <= limit) {
                ranges.back().hi = hi;
                ranges.back().equal = false;
                sizes.back() += size;
                open += size;
                return;
            }
            ranges.push_back({lo, hi, false, lo == hi});
            sizes.push_back(size);
            open = size;
        };
        for (std::size_t b = 0; b < buckets; ++b) {
            const std::uint32_t lo = static_cast<std::uint32_t>(b << 16);
            if (high[b] <= limit) {
                add(lo, lo | 0xffffu, high[b]);
                continue;
            }
            const std::vector<std::uint64_t> low = keyHistogram(values, n, static_cast<long>(b));
            for (std::size_t l = 0; l < buckets; ++l) {
                const std::uint32_t key = lo | static_cast<std::uint32_t>(l);
                if (low[l] > limit) {
                    open = 0;  // a single value of its own, cut into pieces below
                    add(key, key, low[l]);
                    open = 0;
                } else {
                    add(key, key, low[l]);
                }
            }
            open = 0;
        }
        std::uint64_t nonNaN = 0;
        for (const std::uint64_t s : sizes)
            nonNaN += s;
        if (nonNaN < n) {
            ranges.push_back({0, 0, true, true});
            sizes.push_back(n - nonNaN);
        }
    }

    // Pixels of every range in every block, so that a piece of a range can be gathered
    // in parallel, in ascending pixel order.
    const std::size_t blocks = (n + runBlock - 1) / runBlock;
    const std::size_t nranges = ranges.size();
    std::vector<std::uint32_t> perBlock(blocks * nranges, 0);
    // The range of each bucket of the keys' top 16 bits that lies whole in one; a bucket
    // split by its low bits is looked up among the ranges.
    constexpr std::uint32_t split = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> bucketRange(buckets, split);
    for (std::size_t r = 0; r < nranges; ++r) {
        if (ranges[r].nan)
            continue;
        for (std::uint32_t b = ranges[r].lo >> 16; b <= ranges[r].hi >> 16; ++b)
            if (ranges[r].lo <= b << 16 && ranges[r].hi >= (b << 16 | 0xffffu))
                bucketRange[b] = static_cast<std::uint32_t>(r);
    }
    const auto rangeOf = [&](float v) -> std::size_t {
        if (std::isnan(v))
            return nranges - 1;
        const std::uint32_t key = orderKey(v);
        if (const std::uint32_t r = bucketRange[key >> 16]; r != split)
            return r;
        // The first range whose hi is not below the key.
        std::size_t lo = 0, hi = nranges;
        while (lo < hi) {
            const std::size_t mid = (lo + hi) / 2;
            if (ranges[mid].nan || ranges[mid].hi >= key)
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    };
    tbb::parallel_for(std::size_t(0), blocks, [&](std::size_t b) {
        std::uint32_t* counts = perBlock.data() + b * nranges;
        const std::size_t end = std::min(n, (b + 1) * runBlock);
        for (std::size_t i = b * runBlock; i < end; ++i)
            ++counts[rangeOf(values[i])];
    });

    std::size_t largest = 0;
    for (const std::uint64_t s : sizes)
        largest = std::max<std::size_t>(largest, std::min<std::uint64_t>(s, limit));
    // Two arrays of (key, pixel) pairs for the radix sort; the sorted pixels go to the
    // one that does not hold the result.
    const auto release = [](void* p) { std::free(p); };
    std::unique_ptr<void, decltype(release)> first(std::malloc(largest * sizeof(std::uint64_t)), release);
    std::unique_ptr<void, decltype(release)> second(std::malloc(largest * sizeof(std::uint64_t)), release);
    if (!first || !second)
        return false;
    auto* pairs = static_cast<std::uint64_t*>(first.get());
    auto* spare = static_cast<std::uint64_t*>(second.get());

    std::vector<std::uint64_t> start(blocks);
    std::int64_t position = 0;
    for (std::size_t r = 0; r < nranges; ++r) {
        std::uint64_t offset = 0;
        for (std::size_t b = 0; b < blocks; ++b) {
            start[b] = offset;
            offset += perBlock[b * nranges + r];
        }
        const KeyRange range = ranges[r];
        for (std::uint64_t from = 0; from < sizes[r]; from += limit) {
            const std::uint64_t to = std::min<std::uint64_t>(sizes[r], from + limit);
            // The range's pixels from..to in ascending pixel order, each with its key.
            tbb::parallel_for(std::size_t(0), blocks, [&](std::size_t b) {
                const std::uint64_t here = perBlock[b * nranges + r];
                if (here == 0 || start[b] + here <= from || start[b] >= to)
                    return;
                std::uint64_t k = start[b];
                const std::size_t end = std::min(n, (b + 1) * runBlock);
                if (range.nan) {
                    for (std::size_t i = b * runBlock; i < end && k < to; ++i) {
                        if (!std::isnan(values[i]))
                            continue;
                        if (k >= from)
                            pairs[k - from] = static_cast<std::uint32_t>(i);
                        ++k;
                    }
                    return;
                }
                // NaN keys lie beyond those of the infinities: a range kept within theirs
                // holds no NaN.
                const std::uint32_t lo = std::max(range.lo, orderKey(-std::numeric_limits<float>::infinity()));
                const std::uint32_t span = std::min(range.hi, orderKey(std::numeric_limits<float>::infinity())) - lo;
                for (std::size_t i = b * runBlock; i < end && k < to; ++i) {
                    const std::uint32_t key = orderKey(values[i]);
                    if (key - lo > span)
                        continue;
                    if (k >= from)
                        pairs[k - from] = std::uint64_t(key) << 32 | static_cast<std::uint32_t>(i);
                    ++k;
                }
            });
            const std::size_t m = static_cast<std::size_t>(to - from);
            // Equal keys stay in pixel order: the sort is stable and they come in that order.
            const std::uint64_t* sorted = range.equal ? pairs : radixSortByKey(pairs, spare, m);
            auto* pixels = reinterpret_cast<Idx*>(sorted == pairs ? spare : pairs);
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, m, runBlock), [&](const tbb::blocked_range<std::size_t>& b) {
                for (std::size_t k = b.begin(); k < b.end(); ++k)
                    pixels[k] = static_cast<Idx>(static_cast<std::uint32_t>(sorted[k]));
            });
            visit(position, pixels, m);
            position += static_cast<std::int64_t>(m);
        }
    }
    return true;
}

}  // namespace orbelle::data
