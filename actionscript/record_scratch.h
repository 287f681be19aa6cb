// Where a huge list's decoded records live: a file in the work folder mapped into memory, whose
// pages the decompiler hands back to the file now and then, so that a list of millions of
// records costs a window of pages instead of 16 bytes per action for the whole call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>

namespace tarq {

class ActionRecordScratch {
public:
    ActionRecordScratch() = default;
    ActionRecordScratch(const ActionRecordScratch&) = delete;
    ActionRecordScratch& operator=(const ActionRecordScratch&) = delete;
    ~ActionRecordScratch();

    // Allocations of more than `threshold` bytes go to a file at `path` (unlinked as soon as it
    // is mapped, so that no name outlives the mapping); an empty path keeps them in memory.
    // Every `trimInterval` ticks the mapped pages go back to the file.
    void SetFile(std::string_view path, size_t threshold, uint32_t trimInterval);

    // Memory for `bytes` bytes: mapped from the file past the threshold, else from the heap.
    // Throws WorkFileFailure, whose line says why, when the file cannot be made, sized or mapped.
    void* Allocate(size_t bytes);
    void Free(void* at, size_t bytes);

    // Counts `steps` steps of work; every trimInterval-th hands the mapped pages back to the file.
    void Tick(uint32_t steps = 1) {
        if (m_mapped != nullptr && (m_ticks += steps) >= m_trimInterval) Trim();
    }
    // Drops the mapped pages from memory; the next touch reads them back from the file.
    void Trim();

    // Whether `at` is the mapped storage, which goes back with its list.
    bool IsMapped(const void* at) const { return at != nullptr && at == m_mapped; }
    // Whether Allocate would map `bytes` bytes now rather than take them from the heap.
    bool WouldMap(size_t bytes) const { return !m_path.empty() && bytes > m_threshold && m_mapped == nullptr; }

    // Mappings made so far, for tests that check the file route was taken.
    uint64_t MappingsMade() const { return m_mappingsMade; }

private:
    std::string m_path;
    size_t m_threshold = 0;
    uint32_t m_trimInterval = 1;
    uint32_t m_ticks = 0;
    void* m_mapped = nullptr;  // the one mapping in use, and its length
    size_t m_mappedBytes = 0;
    uint64_t m_mappingsMade = 0;
};

// Hands a vector's storage to an ActionRecordScratch; without one it is the plain heap.
template <class T>
class ActionRecordAllocator {
public:
    using value_type = T;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_copy_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;

    ActionRecordAllocator() = default;
    explicit ActionRecordAllocator(std::shared_ptr<ActionRecordScratch> scratch) : m_scratch(std::move(scratch)) {}
    template <class U>
    ActionRecordAllocator(const ActionRecordAllocator<U>& other) : m_scratch(other.Scratch()) {}

    T* allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        if (m_scratch) return static_cast<T*>(m_scratch->Allocate(n * sizeof(T)));
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* at, size_t n) {
        if (m_scratch) {
            m_scratch->Free(at, n * sizeof(T));
        } else {
            ::operator delete(at);
        }
    }
    const std::shared_ptr<ActionRecordScratch>& Scratch() const { return m_scratch; }

    template <class U>
    bool operator==(const ActionRecordAllocator<U>& other) const {
        return m_scratch == other.Scratch();
    }

private:
    std::shared_ptr<ActionRecordScratch> m_scratch;
};

}  // namespace tarq
