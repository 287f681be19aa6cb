/*
 * Keeps a registry of keys and typed values as folders and files under one root folder. Each hive
 * is a folder, each key level a prefixed, escaped subfolder, and each value a prefixed file that
 * holds a four-byte little-endian type followed by the raw data. A caller opens or creates a key
 * to get a RegKey that holds its folder, passes that key to the value calls, and may sync the
 * folder with FlushKey. Failing calls record a readable cause in lastError_, and three flags can
 * force create, set or flush to fail.
 */
#include "platform/registry/registry_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/atomic_output.h"

namespace tarq {

namespace {

constexpr uint32_t kTypeBytes = 4;

// Any hive other than ClassesRoot maps to the current-user folder.
const char* HiveFolder(RegistryHive hive) {
    return hive == RegistryHive::ClassesRoot ? "HKEY_CLASSES_ROOT" : "HKEY_CURRENT_USER";
}

// Keys and values share a folder; their prefixes keep a key and a value of one name apart,
// and no escaped name starts with '.', which the temporaries of AtomicOutput use.
constexpr char kKeyPrefix = 'k';
constexpr char kValuePrefix = 'v';

// Any stat failure, including a missing path, counts as not a folder.
bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// EEXIST counts as success even when the existing entry is a file, so CreateKey checks IsFolder
// afterwards.
bool MakeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST; }

// Reads a value file whole: the type, then the bytes.
RegStatus ReadValueFile(const std::string& path, uint32_t& type, std::vector<uint8_t>* data, uint32_t& size) {
    // The file is read whole, so the type is checked only after every byte has arrived.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? RegStatus::NotFound : RegStatus::Failed;
    struct stat st {};
    RegStatus status = RegStatus::Failed;
    // The file must be regular and hold at least the 4 type bytes, with at most kMaxValueSize
    // bytes after them; anything else is Failed.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= kTypeBytes &&
        static_cast<uint64_t>(st.st_size) - kTypeBytes <= RegistryStore::kMaxValueSize) {
        std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            // An interrupted read is retried; end of file before the expected size leaves got
            // short, and the result is Failed.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        if (got == bytes.size()) {
            // The type is little-endian, so the bytes 01 00 00 00 give 1 (REG_SZ).
            type = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
            size = static_cast<uint32_t>(bytes.size() - kTypeBytes);
            // With a null data pointer only the type and size come back, and type and size are
            // written only on success.
            if (data) data->assign(bytes.begin() + kTypeBytes, bytes.end());
            status = RegStatus::Ok;
        }
    }
    ::close(fd);
    return status;
}

}  // namespace

// "Ab.c" becomes "ab%2Ec". '%' itself becomes %25, so an escaped name never looks like the escape
// of another byte. Names that differ only in ASCII case share one form.
std::string EscapeRegistryName(const std::string& name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (unsigned char c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') {
            escaped += static_cast<char>(c);
        } else {
            escaped += '%';
            escaped += kHex[c >> 4];
            escaped += kHex[c & 15];
        }
    }
    return escaped;
}

RegistryStore::RegistryStore(std::string root) : root_(std::move(root)) {}

RegStatus RegistryStore::Fail(const std::string& what, int error) {
    lastError_ = what + ": " + std::strerror(error);
    return RegStatus::Failed;
}

std::string RegistryStore::KeyFolder(RegistryHive hive, const std::string& subkey) const {
    std::string folder = root_ + "/" + HiveFolder(hive);
    size_t start = 0;
    while (start <= subkey.size()) {
        size_t end = subkey.find('\\', start);
        if (end == std::string::npos) end = subkey.size();
        // Empty parts from leading, trailing or doubled backslashes are skipped, so
        // "\\Software\\\\X\\" gives <root>/HKEY_CURRENT_USER/ksoftware/kx, and an empty subkey
        // gives the hive folder itself.
        if (end > start) folder += std::string("/") + kKeyPrefix + EscapeRegistryName(subkey.substr(start, end - start));
        start = end + 1;
    }
    return folder;
}

RegStatus RegistryStore::OpenKey(RegistryHive hive, const std::string& subkey, RegKey& key) const {
    // The key is cleared first, so a failed open leaves it closed.
    key = RegKey{};
    const std::string folder = KeyFolder(hive, subkey);
    if (!IsFolder(folder)) return RegStatus::NotFound;
    key.folder = folder;
    key.open = true;
    return RegStatus::Ok;
}

RegStatus RegistryStore::CreateKey(RegistryHive hive, const std::string& subkey, RegKey& key) {
    key = RegKey{};
    const std::string folder = KeyFolder(hive, subkey);
    // The forced failure comes before anything is made, so no folder appears.
    if (failCreate_) return Fail("the folder " + folder + " cannot be created", EIO);
    if (!MakeFolder(root_)) return Fail("the folder " + root_ + " cannot be created", errno);
    // Each level below the root, in turn.
    for (size_t pos = root_.size() + 1; pos <= folder.size(); ++pos) {
        if (pos == folder.size() || folder[pos] == '/') {
            const std::string level = folder.substr(0, pos);
            if (!MakeFolder(level)) return Fail("the folder " + level + " cannot be created", errno);
        }
    }
    // Catches an existing file at the key's path, which MakeFolder accepts.
    if (!IsFolder(folder)) return Fail("the folder " + folder + " cannot be created", ENOTDIR);
    key.folder = folder;
    key.open = true;
    return RegStatus::Ok;
}

RegStatus RegistryStore::QueryValueSize(const RegKey& key, const std::string& name, uint32_t& size,
                                        uint32_t* type) const {
    if (!key.open) return RegStatus::Failed;
    uint32_t valueType = REG_NONE;
    const RegStatus status =
        ReadValueFile(key.folder + "/" + kValuePrefix + EscapeRegistryName(name), valueType, nullptr, size);
    if (status == RegStatus::Ok && type) *type = valueType;
    return status;
}

RegStatus RegistryStore::QueryValue(const RegKey& key, const std::string& name, uint32_t& type,
                                    std::vector<uint8_t>& data) const {
    if (!key.open) return RegStatus::Failed;
    uint32_t size = 0;
    return ReadValueFile(key.folder + "/" + kValuePrefix + EscapeRegistryName(name), type, &data, size);
}

RegStatus RegistryStore::SetValue(const RegKey& key, const std::string& name, uint32_t type,
                                  const std::vector<uint8_t>& data) {
    // The checks run in this order: open key, forced failure, size, writability. Each one sets
    // LastError.
    if (!key.open) return Fail("no key is open", EBADF);
    const std::string path = key.folder + "/" + kValuePrefix + EscapeRegistryName(name);
    const std::string what = "the file " + path + " cannot be written";
    if (failSet_) return Fail(what, EIO);
    if (data.size() > kMaxValueSize) return Fail(what, EFBIG);
    // A value file made read-only is kept as it is, though the new one would replace it by name.
    if (::access(path.c_str(), W_OK) != 0 && errno != ENOENT) return Fail(what, errno);
    // The type goes first, least significant byte first: REG_DWORD gives 04 00 00 00.
    const uint8_t header[kTypeBytes] = {uint8_t(type), uint8_t(type >> 8), uint8_t(type >> 16), uint8_t(type >> 24)};
    // The old value stays whole until the new one is complete.
    AtomicOutput out;
    const bool ok = out.Open(path, 0600, AtomicOutput::Mode::Exact) && out.Write(header, sizeof header) &&
                    out.Write(data.data(), data.size()) && out.Commit();
    // errno can be zero when the output step did not set it, so EIO stands in for it.
    if (!ok) return Fail(what, errno ? errno : EIO);
    return RegStatus::Ok;
}

RegStatus RegistryStore::SetStringValue(const RegKey& key, const std::string& name, const std::string& text) {
    // "ab" is stored as 61 62 00, three bytes including the terminating zero.
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return SetValue(key, name, REG_SZ, bytes);
}

RegStatus RegistryStore::SetDwordValue(const RegKey& key, const std::string& name, uint32_t value) {
    // 0x01020304 is stored as 04 03 02 01.
    return SetValue(key, name, REG_DWORD,
                    {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)});
}

RegStatus RegistryStore::FlushKey(const RegKey& key) {
    if (!key.open) return Fail("no key is open", EBADF);
    const std::string what = "the folder " + key.folder + " cannot be synced";
    if (failFlush_) return Fail(what, EIO);
    // Syncing the folder makes the entries of files renamed into it durable.
    const int fd = ::open(key.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Fail(what, errno);
    const bool ok = ::fsync(fd) == 0;
    // errno is saved before close, which could overwrite it.
    const int error = errno;
    ::close(fd);
    return ok ? RegStatus::Ok : Fail(what, error);
}

RegStatus RegistryStore::DeleteTree(RegistryHive hive, const std::string& subkey) {
    const std::string folder = KeyFolder(hive, subkey);
    if (!IsFolder(folder)) return RegStatus::NotFound;
    std::error_code error;
    // The error_code overload reports failure without throwing; LastError is not set here.
    std::filesystem::remove_all(folder, error);
    return error ? RegStatus::Failed : RegStatus::Ok;
}

// Static because a key holds no resources, so clearing it is all that closing it does.
void RegistryStore::CloseKey(RegKey& key) { key = RegKey{}; }

}  // namespace tarq
