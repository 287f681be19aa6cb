/*
 * Exercises RegistryStore, which keeps a registry as folders and files under a root folder. Keys
 * are created, opened and closed through RegKey handles, values are set and queried with their
 * types, and whole branches are deleted. A second store opened on the same root shows that values
 * outlive the store that wrote them. Other tests inject failures with FailSet, FailFlush and
 * FailCreate, plant leftover or damaged files in a key's folder and pass hostile names. They check
 * that every outcome is a status code and that nothing is written outside the store root.
 */
#include <gtest/gtest.h>
#include <dirent.h>

#include <filesystem>

#include "platform/registry/registry_store.h"
#include "support/scratch_folder.h"

namespace tarq {
namespace {

// Path of the settings key under a hive; several tests also create only its parent, to show that
// parent and child stay distinct.
constexpr char kSettingsKey[] = "Software\\VELDMARSH\\TARQ";

class RegistryStoreTest : public ::testing::Test {
protected:
    // scratch is declared before store, so it already exists when this initializer calls
    // scratch.File; each test gets a fresh store root, so nothing carries across tests.
    RegistryStoreTest() : store(scratch.File("registry")) {}

    // Reads a value that must exist: a status other than Ok records a failure naming the value but
    // still returns the data, and the type is only reported when a pointer is passed.
    std::vector<uint8_t> Query(const RegKey& key, const std::string& name, uint32_t* type = nullptr) {
        uint32_t t = REG_NONE;
        std::vector<uint8_t> data;
        EXPECT_EQ(store.QueryValue(key, name, t, data), RegStatus::Ok) << name;
        if (type) *type = t;
        return data;
    }

    ScratchFolder scratch;
    RegistryStore store;
};

// Copies the characters without a terminator, so callers append '\0' themselves where the stored
// string includes one.
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST_F(RegistryStoreTest, ValuesRoundTripWithTheirTypes) {
    RegKey key;
    ASSERT_EQ(store.CreateKey(RegistryHive::CurrentUser, kSettingsKey, key), RegStatus::Ok);
    // The default value as the settings store it: 22 characters and the zero.
    ASSERT_EQ(store.SetStringValue(key, "", "11111111110110000?8661"), RegStatus::Ok);
    ASSERT_EQ(store.SetDwordValue(key, "UpdateFlag", 0x01020304u), RegStatus::Ok);
    ASSERT_EQ(store.SetValue(key, "Blob", REG_BINARY, {0, 255, 0, 7}), RegStatus::Ok);
    // Closing clears the handle's open flag, so the same RegKey can be reopened through the second
    // store below.
    RegistryStore::CloseKey(key);
    EXPECT_FALSE(key.open);

    // A second store on the same root reads back every value, so the values are kept under the
    // root and not only in the first store.
    RegistryStore reopened(store.Root());
    ASSERT_EQ(reopened.OpenKey(RegistryHive::CurrentUser, kSettingsKey, key), RegStatus::Ok);
    uint32_t size = 0, type = REG_NONE;
    ASSERT_EQ(reopened.QueryValueSize(key, "", size, &type), RegStatus::Ok);
    // The size counts the terminating zero: 22 characters plus 1 gives 23.
    EXPECT_EQ(size, 23u);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(Query(key, "", &type), Bytes(std::string("11111111110110000?8661") + '\0'));
    // 0x01020304 comes back as 4, 3, 2, 1, so the DWORD is stored low byte first.
    EXPECT_EQ(Query(key, "UpdateFlag", &type), (std::vector<uint8_t>{4, 3, 2, 1}));
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(Query(key, "Blob", &type), (std::vector<uint8_t>{0, 255, 0, 7}));
    EXPECT_EQ(type, REG_BINARY);

    std::vector<uint8_t> data;
    // These queries use the first store with a handle opened by the second, which works because
    // both share one root; a name that was never set gives NotFound from both calls.
    EXPECT_EQ(store.QueryValue(key, "Absent", type, data), RegStatus::NotFound);
    EXPECT_EQ(store.QueryValueSize(key, "Absent", size), RegStatus::NotFound);
}

TEST_F(RegistryStoreTest, AMissingKeyFailsToOpen) {
    RegKey key;
    // A failed open leaves the handle closed, and writing through a closed handle returns Failed.
    EXPECT_EQ(store.OpenKey(RegistryHive::CurrentUser, kSettingsKey, key), RegStatus::NotFound);
    EXPECT_FALSE(key.open);
    EXPECT_EQ(store.SetStringValue(key, "", "x"), RegStatus::Failed) << "a key that is not open takes nothing";
    // Creating the parent does not create the child, and the same path under another hive stays
    // absent.
    ASSERT_EQ(store.CreateKey(RegistryHive::CurrentUser, "Software\\VELDMARSH", key), RegStatus::Ok);
    EXPECT_EQ(store.OpenKey(RegistryHive::CurrentUser, kSettingsKey, key), RegStatus::NotFound);
    EXPECT_EQ(store.OpenKey(RegistryHive::ClassesRoot, "Software\\VELDMARSH", key), RegStatus::NotFound)
        << "hives are apart";
}

TEST_F(RegistryStoreTest, NamesIgnoreCaseAndKeysAndValuesOfOneNameStayApart) {
    RegKey key;
    ASSERT_EQ(store.CreateKey(RegistryHive::CurrentUser, "Software\\VELDMARSH", key), RegStatus::Ok);
    ASSERT_EQ(store.SetStringValue(key, "TARQ PATH", "/opt/tarq"), RegStatus::Ok);
    RegKey sub;
    ASSERT_EQ(store.CreateKey(RegistryHive::CurrentUser, kSettingsKey, sub), RegStatus::Ok);
    // Both the key path and the value name are matched without regard to case.
    ASSERT_EQ(store.OpenKey(RegistryHive::CurrentUser, "software\\veldmarsh", key), RegStatus::Ok);
    EXPECT_EQ(Query(key, "tarq path"), Bytes(std::string("/opt/tarq") + '\0'));
    // A value named like the subkey coexists with it, because the subkey still opens afterwards.
    ASSERT_EQ(store.SetStringValue(key, "TARQ", "value"), RegStatus::Ok);
    EXPECT_EQ(store.OpenKey(RegistryHive::CurrentUser, kSettingsKey, sub), RegStatus::Ok);
}

TEST_F(RegistryStoreTest, DeleteTreeRemovesTheKeyWithItsSubkeysAndValues) {
    RegKey key;
    // One CreateKey call makes every missing level down to Deep.
    ASSERT_EQ(store.CreateKey(RegistryHive::CurrentUser, "Software\\VELDMARSH\\TARQ\\Deep", key), RegStatus::Ok);
    ASSERT_EQ(store.SetStringValue(key, "v", "x"), RegStatus::Ok);
    ASSERT_EQ(store.CreateKey(RegistryHive::CurrentUser, "Software\\Other", key), RegStatus::Ok);
    // The delete takes the whole branch, including the value two levels down, but leaves the
    // sibling Software\Other; a second delete of the removed branch reports NotFound.
    EXPECT_EQ(store.DeleteTree(RegistryHive::CurrentUser, "Software\\VELDMARSH"), RegStatus::Ok);
    EXPECT_EQ(store.OpenKey(RegistryHive::CurrentUser, kSettingsKey, key), RegStatus::NotFound);
    EXPECT_EQ(store.OpenKey(RegistryHive::CurrentUser, "Software\\VELDMARSH", key), RegStatus::NotFound);
    EXPECT_EQ(store.OpenKey(RegistryHive::CurrentUser, "Software\\Other", key), RegStatus::Ok);
    EXPECT_EQ(store.DeleteTree(RegistryHive::CurrentUser, "Software\\VELDMARSH"), RegStatus::NotFound);
}

TEST_F(RegistryStoreTest, ALeftoverTemporaryFileIsIgnored) {
    RegKey key;
    ASSERT_EQ(store.CreateKey(RegistryHive::CurrentUser, kSettingsKey, key), RegStatus::Ok);
    ASSERT_EQ(store.SetStringValue(key, "", "old"), RegStatus::Ok);
    // A write cut short by a crash leaves its temporary file beside the value.
    ASSERT_TRUE(WriteWholeFile(key.folder + "/.tmp-AbC123", std::string("\x01\0\0\0new", 7)));
    // The planted dot-named file is ignored by reads, and a later write still succeeds beside it.
    EXPECT_EQ(Query(key, ""), Bytes(std::string("old") + '\0'));
    ASSERT_EQ(store.SetStringValue(key, "", "newer"), RegStatus::Ok);
    EXPECT_EQ(Query(key, ""), Bytes(std::string("newer") + '\0'));
}

TEST_F(RegistryStoreTest, InjectedFailuresKeepTheOldValue) {
    RegKey key;
    ASSERT_EQ(store.CreateKey(RegistryHive::CurrentUser, kSettingsKey, key), RegStatus::Ok);
    ASSERT_EQ(store.SetStringValue(key, "", "old"), RegStatus::Ok);

    // Each injected failure is switched off before the check that follows, so only the one call
    // sees it.
    store.FailSet(true);
    EXPECT_EQ(store.SetStringValue(key, "", "new"), RegStatus::Failed);
    store.FailSet(false);
    EXPECT_EQ(Query(key, ""), Bytes(std::string("old") + '\0'));

    store.FailFlush(true);
    EXPECT_EQ(store.FlushKey(key), RegStatus::Failed);
    store.FailFlush(false);
    EXPECT_EQ(store.FlushKey(key), RegStatus::Ok);

    store.FailCreate(true);
    RegKey other;
    // A refused CreateKey leaves the handle closed, and the key is still absent afterwards.
    EXPECT_EQ(store.CreateKey(RegistryHive::CurrentUser, "Software\\New", other), RegStatus::Failed);
    EXPECT_FALSE(other.open);
    store.FailCreate(false);
    EXPECT_EQ(store.OpenKey(RegistryHive::CurrentUser, "Software\\New", other), RegStatus::NotFound);
    EXPECT_EQ(Query(key, ""), Bytes(std::string("old") + '\0'));

    // No temporary file is left behind by the refused writes.
    size_t entries = 0;
    // After the refused writes, the key folder holds only the one value file and no dot-named
    // temporary file.
    for (const auto& entry : std::filesystem::directory_iterator(key.folder)) {
        ++entries;
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    }
    EXPECT_EQ(entries, 1u);
}

TEST_F(RegistryStoreTest, NoNameLeavesTheStore) {
    RegKey key;
    // These cover dot names, both separators, an absolute path and a percent-encoded form; each
    // must work both as a key name and as a value name.
    const std::string hostile[] = {"..", "..\\..\\..\\escape", "a/../../b", "/etc/passwd", ".hidden", "%2e%2e"};
    for (const auto& name : hostile) {
        SCOPED_TRACE(name);
        ASSERT_EQ(store.CreateKey(RegistryHive::CurrentUser, name, key), RegStatus::Ok);
        ASSERT_EQ(store.SetStringValue(key, name, "x"), RegStatus::Ok);
        EXPECT_EQ(Query(key, name), Bytes(std::string("x") + '\0'));
    }
    // Everything written is inside the store, and the scratch folder holds nothing else.
    size_t outside = 0;
    // Only the store's own "registry" entry may sit in the scratch folder, and no "escape" file
    // may appear beside it.
    for (const auto& entry : std::filesystem::directory_iterator(scratch.Path()))
        if (entry.path().filename() != "registry") ++outside;
    EXPECT_EQ(outside, 0u);
    EXPECT_FALSE(PathExists(scratch.File("escape")));
    // No file or folder in the store, at any depth, has a name starting with a dot, so even
    // ".hidden" is stored under another name.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(store.Root())) {
        const std::string name = entry.path().filename().string();
        EXPECT_NE(name, "..");
        EXPECT_NE(name[0], '.') << entry.path();
    }
}

TEST_F(RegistryStoreTest, ADamagedValueFileIsAFailureNotACrash) {
    RegKey key;
    ASSERT_EQ(store.CreateKey(RegistryHive::CurrentUser, kSettingsKey, key), RegStatus::Ok);
    ASSERT_EQ(store.SetStringValue(key, "", "ok"), RegStatus::Ok);
    // The test relies on the default value being kept in the file v; after this overwrite, both
    // the size query and the full query must report Failed.
    ASSERT_TRUE(WriteWholeFile(key.folder + "/v", "\x01\x00"));  // shorter than its type
    uint32_t size = 0, type = 0;
    std::vector<uint8_t> data;
    EXPECT_EQ(store.QueryValueSize(key, "", size), RegStatus::Failed);
    EXPECT_EQ(store.QueryValue(key, "", type, data), RegStatus::Failed);
}

}  // namespace
}  // namespace tarq
