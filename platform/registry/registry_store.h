// A file-backed stand-in for the per-user registry: keys are folders, values are files
// (type, then the raw bytes), each written whole through AtomicOutput.
// Names are escaped so that no key or value name can leave the store.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarq {

enum class RegistryHive { CurrentUser, ClassesRoot };

inline constexpr uint32_t REG_NONE = 0;
inline constexpr uint32_t REG_SZ = 1;  // bytes include the terminating zero
inline constexpr uint32_t REG_EXPAND_SZ = 2;
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;  // four bytes, little-endian

enum class [[nodiscard]] RegStatus { Ok, NotFound, Failed };

// An open key; closing it is forgetting it.
struct RegKey {
    std::string folder;
    bool open = false;
};

class RegistryStore {
public:
    // `root` is created (0700) on the first write.
    explicit RegistryStore(std::string root);

    const std::string& Root() const { return root_; }

    // Key paths use '\' between names, as "Software\\VELDMARSH\\TARQ". Names compare
    // without regard to ASCII case.
    RegStatus OpenKey(RegistryHive hive, const std::string& subkey, RegKey& key) const;
    RegStatus CreateKey(RegistryHive hive, const std::string& subkey, RegKey& key);
    // An empty value name is the key's default value.
    RegStatus QueryValueSize(const RegKey& key, const std::string& name, uint32_t& size,
                             uint32_t* type = nullptr) const;
    RegStatus QueryValue(const RegKey& key, const std::string& name, uint32_t& type,
                         std::vector<uint8_t>& data) const;
    RegStatus SetValue(const RegKey& key, const std::string& name, uint32_t type,
                       const std::vector<uint8_t>& data);
    RegStatus SetStringValue(const RegKey& key, const std::string& name, const std::string& text);
    RegStatus SetDwordValue(const RegKey& key, const std::string& name, uint32_t value);
    RegStatus FlushKey(const RegKey& key);
    RegStatus DeleteTree(RegistryHive hive, const std::string& subkey);
    static void CloseKey(RegKey& key);

    // After a call that failed: the folder or file it could not make or write, and the
    // system's cause ("the file /x/v cannot be written: Permission denied").
    const std::string& LastError() const { return lastError_; }

    // Makes the next calls of one kind fail, as a full disk or a denied access would.
    void FailCreate(bool fail) { failCreate_ = fail; }
    void FailFlush(bool fail) { failFlush_ = fail; }
    void FailSet(bool fail) { failSet_ = fail; }

    // A value file larger than this is taken as damaged.
    static constexpr uint32_t kMaxValueSize = 1u << 20;

private:
    std::string KeyFolder(RegistryHive hive, const std::string& subkey) const;

    // Sets LastError for `what` ("the folder X cannot be created") and returns Failed.
    RegStatus Fail(const std::string& what, int error);

    std::string root_;
    std::string lastError_;
    bool failCreate_ = false;
    bool failFlush_ = false;
    bool failSet_ = false;
};

// The name's file-system form: ASCII letters folded to lower case, every byte outside
// [a-z0-9_-] as %XX.
std::string EscapeRegistryName(const std::string& name);

}  // namespace tarq
