/*
 * Reads whole files and replaces them through a temporary file and a rename, using POSIX calls
 * directly. WriteFileAtomic resolves symbolic links with resolveTarget, writes into a mkostemp
 * file beside that target with writeAll, fsyncs and closes it, renames it over the target, then
 * syncs the folder with syncFolderOf. ReadWholeFile tells a missing file apart from other
 * failures, and CopyFileAtomic chains the two. setError fills the optional message only when a
 * pointer is given.
 */
#include "cfg/fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qv::cfg {

namespace {

void setError(std::string* error, const std::string& what, const std::string& path, int err) {
    if (error) *error = what + " " + path + ": " + std::strerror(err);
}

// Follows symbolic links so that a linked configuration file is updated in
// place of replacing the link with a plain file.
std::string resolveTarget(const std::string& path) {
    std::string target = path;
    // At most 16 links are followed, so a loop of links ends. Relative link text is joined to the
    // folder of the name it came from, so "/cfg/a.ini" linking to "b.ini" becomes "/cfg/b.ini". A
    // dangling link stops at its destination, which the write then creates.
    for (int depth = 0; depth < 16; ++depth) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        std::vector<char> buf(PATH_MAX + 1);
        ssize_t n = ::readlink(target.c_str(), buf.data(), PATH_MAX);
        if (n <= 0) break;
        std::string link(buf.data(), std::size_t(n));
        if (!link.empty() && link[0] != '/') {
            auto slash = target.rfind('/');
            if (slash != std::string::npos) link = target.substr(0, slash + 1) + link;
        }
        target = link;
    }
    return target;
}

// write may take only part of the bytes, so this loops. An interrupted call is retried, and a
// zero-byte write is reported as ENOSPC.
bool writeAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (w == 0) {
            errno = ENOSPC;
            return false;
        }
        p += w;
        n -= std::size_t(w);
    }
    return true;
}

// Makes a rename in dir durable: without this a power cut right after the
// rename can bring back the old directory entry, or none at all. File
// systems that cannot sync a folder (EINVAL) have nothing to make durable.
bool syncFolderOf(const std::string& target, int& err) {
    auto slash = target.rfind('/');
    // "a.ini" gives ".", "/a.ini" gives "/", and "/x/a.ini" gives "/x".
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return false;
    }
    bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    err = errno;
    ::close(fd);
    return ok;
}

}  // namespace

ReadStatus ReadWholeFile(const std::string& path, std::string& out, std::string* error) {
    out.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        if (err == ENOENT || err == ENOTDIR) return ReadStatus::Missing;
        setError(error, "cannot open", path, err);
        return ReadStatus::Error;
    }
    struct stat st {};
    // A folder opens read-only without error, so it is caught here and reported as EISDIR.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        setError(error, "cannot read", path, EISDIR);
        return ReadStatus::Error;
    }
    // The size only sets the reserve; reading runs to end of file regardless.
    if (st.st_size > 0) out.reserve(std::size_t(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            out.clear();
            setError(error, "cannot read", path, err);
            return ReadStatus::Error;
        }
        if (n == 0) break;
        out.append(buf, std::size_t(n));
    }
    ::close(fd);
    return ReadStatus::Ok;
}

bool WriteFileAtomic(const std::string& path, const std::string& bytes, std::string* error) {
    const std::string target = resolveTarget(path);
    // The temporary file sits in the target's folder so that the rename stays on one file system.
    std::string tmpl = target + ".tmpXXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        setError(error, "cannot create a temporary file beside", target, errno);
        return false;
    }
    const std::string tmp(name.data());

    // Keep the permission bits of the file being replaced; a new file gets
    // the usual 0666 less the umask rather than mkstemp's 0600.
    struct stat st {};
    mode_t mode;
    if (::stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        // umask can only be read by setting it, so it is put straight back.
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }

    bool ok = writeAll(fd, bytes.data(), bytes.size());
    int err = errno;
    if (ok && ::fchmod(fd, mode) != 0) {
        // Not fatal: the contents matter more than the bits.
    }
    // The bytes reach the disk before the rename makes them visible under the target name.
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        err = errno;
    }
    // close can report a deferred write error.
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        setError(error, "cannot write", target, err);
        return false;
    }
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        err = errno;
        ::unlink(tmp.c_str());
        setError(error, "cannot replace", target, err);
        return false;
    }
    if (!syncFolderOf(target, err)) {
        setError(error, "cannot sync the folder of", target, err);
        return false;
    }
    return true;
}

bool CopyFileAtomic(const std::string& from, const std::string& to, std::string* error) {
    std::string bytes;
    const ReadStatus st = ReadWholeFile(from, bytes, error);
    // ReadWholeFile gives no message for a missing file, so one is made here.
    if (st == ReadStatus::Missing) setError(error, "cannot open", from, ENOENT);
    if (st != ReadStatus::Ok) return false;
    return WriteFileAtomic(to, bytes, error);
}

}  // namespace qv::cfg
