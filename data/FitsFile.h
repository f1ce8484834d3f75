// An open CFITSIO file that closes itself, and the literal-name open of a file's
// first table extension. It also keeps a descriptor of its own on the disk file,
// through which a table's bytes can be read without CFITSIO.
#pragma once

#include <fitsio.h>

#include <filesystem>

namespace orbelle::data {

class FitsFile {
public:
    FitsFile() = default;
    ~FitsFile() { close(); }
    FitsFile(FitsFile&& other) noexcept : fptr_(other.fptr_), fd_(other.fd_) {
        other.fptr_ = nullptr;
        other.fd_ = -1;
    }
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
    // A read-only descriptor on the file CFITSIO opened (the same inode), or -1 when
    // there is none. The bytes it reads are the raw file's, compressed or not.
    int descriptor() const { return fd_; }
    explicit operator bool() const { return fptr_ != nullptr; }

    // ffclos if open (the status is ignored), and closes the descriptor.
    void close();

private:
    fitsfile* fptr_ = nullptr;
    int fd_ = -1;
};

}  // namespace orbelle::data
