/*
 * Reads a file into a string up to a size limit, and writes one through PrivateFiles, so written
 * files and newly made folders are private to the owner.
 */
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "platform/files.h"
#include "runtime/files/private_files.h"

namespace Engine::Files {

Result<std::string> ReadWhole(const std::filesystem::path& file, std::size_t maxBytes) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec) return Fail(file.string() + ": " + ec.message());
    // Refuses an oversized file before loading any of it; the check after the read covers growth
    // in between.
    if (size > maxBytes)
        return Fail(file.string() + ": " + std::to_string(size) + " bytes, more than " +
                    std::to_string(maxBytes));
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Buffer iterators leave the stream's flags alone, so a failed open still shows here instead
    // of passing as an empty file.
    if (!in.good() && !in.eof()) return Fail(file.string() + ": cannot be read");
    if (bytes.size() > maxBytes)
        return Fail(file.string() + ": grew past " + std::to_string(maxBytes) + " bytes");
    return bytes;
}

Status WriteWhole(const std::filesystem::path& file, std::string_view bytes) {
    if (Status made = PrivateFiles::MakeFolders(file.parent_path()); !made) return made;
    return PrivateFiles::Write(file, bytes);
}

}  // namespace Engine::Files
