// An open CFITSIO file that closes itself, and the literal-name open of a file's
// first table extension.
#pragma once

#include <fitsio.h>

#include <filesystem>

namespace orbelle::data {

class FitsFile {
public:
    FitsFile() = default;
    ~FitsFile() { close(); }
    FitsFile(FitsFile&& other) noexcept : fptr_(other.fptr_) { other.fptr_ = nullptr; }
    FitsFile& operator=(FitsFile&& other) noexcept;
    FitsFile(const FitsFile&) = delete;
    FitsFile& operator=(const FitsFile&) = delete;

    // Opens `path` read-only and moves to its first table extension (the first HDU
    // that is an ASCII or binary table, as fftopn would). The name is taken
    // literally: no extended file-name syntax, so "map[1].fits" is that file and
    // "a.fits(b.fits)" creates nothing; gzip-compressed files still open. A file
    // whose raw headers fail rawHeadersAreSound is not handed to CFITSIO at all.
    // Returns the CFITSIO status (0 on success); on failure the handle may be open
    // or null.
    int openTable(const std::filesystem::path& path);

    fitsfile* get() const { return fptr_; }
    explicit operator bool() const { return fptr_ != nullptr; }

    // ffclos if open; the status is ignored.
    void close();

private:
    fitsfile* fptr_ = nullptr;
};

}  // namespace orbelle::data
