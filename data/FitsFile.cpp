// Literal-name opening of a FITS file's first table extension.
#include "data/FitsFile.h"

#include "data/HeaderCheck.h"

namespace orbelle::data {

FitsFile& FitsFile::operator=(FitsFile&& other) noexcept {
    if (this != &other) {
        close();
        fptr_ = other.fptr_;
        other.fptr_ = nullptr;
    }
    return *this;
}

void FitsFile::close() {
    if (fptr_ != nullptr) {
        int status = 0;
        ffclos(fptr_, &status);
        fptr_ = nullptr;
    }
}

int FitsFile::openTable(const std::filesystem::path& path) {
    close();
    // CFITSIO parses every header it passes on the way to the table: those headers
    // are checked first, so that none of their values can upset it.
    if (!rawHeadersAreSound(path)) return FILE_NOT_OPENED;
    int status = 0;
    // ffdkopn takes the name as a plain disk file name (compressed files included),
    // where fftopn would parse brackets, parentheses and "+n" suffixes.
    ffdkopn(&fptr_, path.c_str(), READONLY, &status);
    if (status != 0) return status;
    // fftopn's move: skip every HDU that ffghdt reports as an image (tile-compressed
    // images included) and stop at the first table, whatever its kind.
    int type = IMAGE_HDU;
    if (ffghdt(fptr_, &type, &status) > 0) return status;
    while (type == IMAGE_HDU) {
        if (ffmrhd(fptr_, 1, nullptr, &status) > 0) return status;
        if (ffghdt(fptr_, &type, &status) > 0) return status;
    }
    return status;
}

}  // namespace orbelle::data
