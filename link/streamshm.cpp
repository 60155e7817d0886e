/*
 * Creates, opens, maps and releases the named POSIX section shared by the tool and its stream
 * player, and takes or queries the first-byte record lock that marks a running player. Create and
 * Open both check the name and size first, then open with O_NOFOLLOW and O_CLOEXEC and check the
 * object with fstat. Both then hand over to Map, which records the view and size. Close runs at
 * the start of each opening and on each failure after the descriptor is open, so a failed call
 * leaves nothing open and an object holds at most one descriptor and one mapping.
 */
#include "link/streamshm.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qv {

namespace {

constexpr std::size_t kMaxMapNameLength = 200;

// shm_open wants one leading slash, and valid names hold no '/', so the result is a single
// component.
std::string PosixName(const std::string& name) { return "/" + name; }

// Reads errno when called, so it must follow the failing call before anything else can change
// errno.
std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

bool CheckNameAndSize(const std::string& name, std::uint64_t size, std::string& error) {
    if (!ValidStreamMapName(name)) {
        error = "bad shared memory name";
        return false;
    }
    // At least one data byte must follow the 16-byte header, and the limit is 256 MiB. For
    // example, 17 passes and 16 fails.
    if (size <= kStreamHeaderBytes || size > kStreamMaxMapBytes) {
        error = "bad shared memory size";
        return false;
    }
    return true;
}

}  // namespace

bool StreamFrameFits(std::int64_t width, std::int64_t height, std::uint64_t dataBytes) {
    // A zero or negative dimension never fits. A 64 x 32 frame needs 6144 bytes, so dataBytes 6144
    // fits and 6143 does not.
    if (width <= 0 || height <= 0) return false;
    // Both are 32-bit values, so the product cannot overflow 64 bits.
    return std::uint64_t(width) * std::uint64_t(height) * kStreamBytesPerPixel <= dataBytes;
}

bool ValidStreamMapName(const std::string& name) {
    // The dot is an allowed character, so "." and ".." are refused by name.
    if (name.empty() || name.size() > kMaxMapNameLength || name == "." || name == "..") return false;
    for (unsigned char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '_' || c == '-' || c == '.';
        if (!ok) return false;
    }
    return true;
}

bool SharedSection::Create(const std::string& name, std::uint64_t size, std::string& error) {
    Close();
    if (!CheckNameAndSize(name, size, error)) return false;
    // O_CREAT without O_EXCL reuses an existing section of this name. Mode 0600 applies only to a
    // newly created one.
    fd_ = ::shm_open(PosixName(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) {
        error = Errno("shm_open");
        return false;
    }
    // A section of that name left by someone else is not ours to use.
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        error = "shared memory " + name + " belongs to another user";
        Close();
        return false;
    }
    // ftruncate grows a new section from zero and resizes a reused one to exactly size, so the
    // whole mapping is backed.
    if (::ftruncate(fd_, off_t(size)) != 0) {
        error = Errno("ftruncate");
        Close();
        return false;
    }
    if (!Map(size, error)) return false;
    // Clearing the header resets started, ready, width and height, so no stale flags survive in a
    // reused section. The frame bytes are left as they were.
    std::memset(view_, 0, kStreamHeaderBytes);
    return true;
}

bool SharedSection::Open(const std::string& name, std::uint64_t size, std::string& error) {
    Close();
    if (!CheckNameAndSize(name, size, error)) return false;
    // There is no O_CREAT here, so the player can only attach to a section that already exists.
    fd_ = ::shm_open(PosixName(name).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0);
    if (fd_ < 0) {
        error = Errno("shm_open " + name);
        return false;
    }
    struct stat st {};
    // A section shorter than size would leave part of the mapping unbacked. A longer one is
    // accepted and only its first size bytes are mapped.
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || std::uint64_t(st.st_size) < size) {
        error = "shared memory " + name + " is smaller than " + std::to_string(size) + " bytes";
        Close();
        return false;
    }
    return Map(size, error);
}

bool SharedSection::Map(std::uint64_t size, std::string& error) {
    // MAP_SHARED makes each side's writes visible to the other. fd_ stays open after mapping, and
    // the record-lock functions use it.
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED) {
        error = Errno("mmap");
        Close();
        return false;
    }
    view_ = static_cast<std::uint8_t*>(p);
    size_ = size;
    return true;
}

void SharedSection::Close() {
    // Unmaps with the recorded size and resets every field, so a second Close does nothing.
    if (view_) ::munmap(view_, size_);
    view_ = nullptr;
    size_ = 0;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void SharedSection::Unlink(const std::string& name) {
    // Names that fail the check are skipped, so nothing but "/<name>" can be removed. Errors from
    // shm_unlink are ignored.
    if (ValidStreamMapName(name)) ::shm_unlink(PosixName(name).c_str());
}

namespace {
// Taking the lock and querying it must describe the same one-byte range at offset 0 for F_GETLK to
// report the holder.
struct flock FirstByteLock() {
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = 0;
    l.l_len = 1;
    return l;
}
}  // namespace

bool LockStreamSection(int fd) {
    struct flock l = FirstByteLock();
    // F_SETLK does not wait: it fails at once if another process holds a conflicting lock. The
    // lock goes away when the holder exits or closes any descriptor of the section.
    return ::fcntl(fd, F_SETLK, &l) == 0;
}

int StreamSectionHolder(int fd) {
    struct flock l = FirstByteLock();
    // F_GETLK never reports locks held by the calling process, so a lock this process holds reads
    // as 0 here.
    if (::fcntl(fd, F_GETLK, &l) != 0 || l.l_type == F_UNLCK) return 0;
    return l.l_pid;
}

}  // namespace qv
