// Literal-name opening of a FITS file's first table extension.
#include "data/FitsFile.h"

#include "data/HeaderCheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orbelle::data {

FitsFile& FitsFile::operator=(FitsFile&& other) noexcept {
    if (this != &other) {
        close();
        fptr_ = other.fptr_;
        fd_ = other.fd_;
        other.fptr_ = nullptr;
        other.fd_ = -1;
    }
    return *this;
}

void FitsFile::close() {
    if (fptr_ != nullptr) {
        int status = 0;
        ffclos(fptr_, &status);
        fptr_ = nullptr;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

int FitsFile::openTable(const std::filesystem::path& path) {
    close();
    // CFITSIO parses every header it passes on the way to the table: those headers
    // are checked first, so that none of their values can upset it.
    if (!rawHeadersAreSound(path)) return FILE_NOT_OPENED;
    // Opened before CFITSIO opens the name, and kept only when the name still leads
    // to the same inode afterwards: then both read the same file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int status = 0;
    // ffdkopn takes the name as a plain disk file name (compressed files included),
    // where fftopn would parse brackets, parentheses and "+n" suffixes.
    ffdkopn(&fptr_, path.c_str(), READONLY, &status);
    if (fd >= 0) {
        struct stat own {};
        struct stat named {};
        if (status == 0 && ::fstat(fd, &own) == 0 && ::stat(path.c_str(), &named) == 0 &&
            own.st_dev == named.st_dev && own.st_ino == named.st_ino)
            fd_ = fd;
        else
            ::close(fd);
    }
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
