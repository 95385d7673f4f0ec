/*
 * Writes secret files through a temp file that takes the target's name only once its bytes are on
 * disk. Write and WriteNew share WriteTemp and differ in the last step: a rename replaces the
 * target, a hard link gives way to an existing one. Both then sync the folder. Failures come back
 * as text built from errno, so that text is made, or errno saved, before any cleanup call can
 * change it.
 */
#include "runtime/files/private_files.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/log.h"

namespace Engine::PrivateFiles {
namespace {

// RemoveLeftovers finds temp files by this marker, so changing it strands those left under the old
// one.
constexpr std::string_view kTempMarker = ".tmp.";

std::string Errno(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Gives twelve hex digits. The clock is enough as a fallback because the name need only be unused:
// WriteTemp's O_EXCL refuses one that is taken.
std::string RandomHex() {
    unsigned char bytes[6];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        std::memcpy(bytes, &now, sizeof bytes);
    }
    char text[2 * sizeof bytes + 1];
    // Each call writes two digits and a terminator that the next pair overwrites; the last
    // terminator fills the 13th byte.
    for (std::size_t i = 0; i < sizeof bytes; ++i) std::snprintf(text + 2 * i, 3, "%02x", bytes[i]);
    return text;
}

// Best effort: by now the file already has its final name, so a failure here is not reported.
void SyncFolder(const std::filesystem::path& file) {
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Writes the bytes to a fresh 0600 temp file beside `file` and syncs it.
Result<std::filesystem::path> WriteTemp(const std::filesystem::path& file, std::string_view bytes) {
    std::filesystem::path temp = file;
    temp += std::string(kTempMarker) + RandomHex();
    // Creates or fails, never opening an existing file or link. Being beside the target keeps the
    // temp file on the same file system, which rename and link need.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return Fail(Errno("cannot create " + temp.string()));
    ::fchmod(fd, 0600);
    std::size_t written = 0;
    // A write may take only part: of 10 bytes it may accept 6, and the next round asks for the
    // other 4. Empty input skips the loop and gives an empty file.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            std::string error = Errno("cannot write " + temp.string());
            ::close(fd);
            ::unlink(temp.c_str());
            return Fail(std::move(error));
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        std::string error = Errno("cannot write " + temp.string());
        ::unlink(temp.c_str());
        return Fail(std::move(error));
    }
    return temp;
}

}  // namespace

Status MakeFolders(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    for (const auto& part : folder) {
        partial /= part;
        // For "/a/b" the steps are "/", "/a" and "/a/b"; the root is skipped.
        if (partial.empty() || partial == partial.root_path()) continue;
        // Trying mkdir without looking first makes a folder that another process creates meanwhile
        // an ordinary EEXIST.
        if (::mkdir(partial.c_str(), 0700) == 0) {
            ::chmod(partial.c_str(), 0700);  // the umask may have masked bits we asked for
        } else if (errno != EEXIST) {
            return Fail(Errno("cannot create " + partial.string()));
        }
    }
    std::error_code ec;
    // EEXIST also comes back when a plain file holds the name, so the final path is checked here.
    if (!std::filesystem::is_directory(folder, ec)) return Fail(folder.string() + " is not a folder");
    return {};
}

Status Write(const std::filesystem::path& file, std::string_view bytes) {
    const Result<std::filesystem::path> temp = WriteTemp(file, bytes);
    if (!temp) return Fail(temp.error());
    if (::rename(temp->c_str(), file.c_str()) != 0) {
        std::string error = Errno("cannot replace " + file.string());
        ::unlink(temp->c_str());
        return Fail(std::move(error));
    }
    SyncFolder(file);
    return {};
}

Result<NewFile> WriteNew(const std::filesystem::path& file, std::string_view bytes) {
    const Result<std::filesystem::path> temp = WriteTemp(file, bytes);
    if (!temp) return Fail(temp.error());
    // link() fails when the name is taken, so a file another process wrote first is never replaced.
    const bool linked = ::link(temp->c_str(), file.c_str()) == 0;
    // Kept because unlink may change errno. After a successful link the file has two names, and
    // unlink drops only the temp one.
    const int saved = errno;
    ::unlink(temp->c_str());
    if (linked) {
        SyncFolder(file);
        return NewFile::Written;
    }
    if (saved == EEXIST) return NewFile::AlreadyThere;
    errno = saved;
    return Fail(Errno("cannot create " + file.string()));
}

// Call it while no write to the same file is under way, since a live temp file matches too.
void RemoveLeftovers(const std::filesystem::path& file) {
    const std::string prefix = file.filename().string() + std::string(kTempMarker);
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // For "keys", "keys.tmp.0a1b2c3d4e5f" matches but a bare "keys.tmp." does not. Links and
        // folders are left alone.
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
            it->symlink_status(ec).type() == std::filesystem::file_type::regular) {
            // Separate from ec, which would end the loop after one failed removal.
            std::error_code removeError;
            std::filesystem::remove(it->path(), removeError);
            if (!removeError)
                Debug::LogWarning("Removed '" + it->path().string() +
                                  "', left by a write that was cut short");
        }
    }
}

void Tighten(const std::filesystem::path& file) {
    // lstat does not follow a link, so a link is skipped and its target keeps its mode.
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    // Tests the group and other bits: 0640 leaves 040 and is tightened, 0400 leaves 0 and stays as
    // it is.
    if ((info.st_mode & 077) == 0) return;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    if (::chmod(file.c_str(), 0600) == 0)
        Debug::LogWarning("'" + file.string() + "' holds secrets but was mode " + mode +
                          "; made it 0600 (owner only)");
    else
        Debug::LogWarning("'" + file.string() + "' holds secrets but is mode " + mode +
                          " and cannot be made 0600: " + std::strerror(errno));
}

std::filesystem::path AsideName(const std::filesystem::path& file, std::string_view label) {
    const auto stamp =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    std::filesystem::path aside = file;
    aside += "." + std::string(label) + "-" + std::to_string(stamp);
    std::error_code ec;
    // symlink_status makes even a dangling link count as taken. The second candidate ends in "-2",
    // the next in "-3".
    for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(aside, ec)); ++n) {
        aside = file;
        aside += "." + std::string(label) + "-" + std::to_string(stamp) + "-" + std::to_string(n);
    }
    return aside;
}

}  // namespace Engine::PrivateFiles
