#pragma once

// A library's cached preset list, shared instead of copied. A list does not change once scanned,
// yet every window refresh, save and session copy of the catalogue used to copy every preset of
// every library. Copies of a SharedPresetList share one immutable list; a change makes a new list
// (copy on write), so whoever holds the old one keeps it unchanged, and two copies that still share
// their list are known to be equal without comparing a single preset.
//
// Threads: a list, once shared, is never written, so copies may be read on any thread without a
// lock. The SharedPresetList object itself is a plain value: guard it as any other member.

#include "engine/SoundFontEngine.h"

#include <atomic>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

class SharedPresetList
{
public:
    using PresetInfo = SoundFontEngine::PresetInfo;
    using PresetList = std::vector<PresetInfo>;
    using const_iterator = PresetList::const_iterator;

    SharedPresetList() = default;
    SharedPresetList(PresetList presets) : list(makeList(std::move(presets))) {}
    SharedPresetList(std::initializer_list<PresetInfo> presets) : list(makeList(PresetList(presets))) {}

    // The presets, in stored order. Valid until this object changes.
    const PresetList& get() const noexcept { return list != nullptr ? *list : emptyList(); }
    operator const PresetList&() const noexcept { return get(); }

    bool empty() const noexcept { return get().empty(); }
    std::size_t size() const noexcept { return get().size(); }
    const PresetInfo& operator[](std::size_t index) const noexcept { return get()[index]; }
    const PresetInfo& front() const noexcept { return get().front(); }
    const_iterator begin() const noexcept { return get().begin(); }
    const_iterator end() const noexcept { return get().end(); }

    // True when both hold the very same list: nothing changed between them. Two lists with equal
    // presets made apart are not the same list.
    bool isSameListAs(const SharedPresetList& other) const noexcept { return list == other.list; }

    // A change to a list that others hold makes a new one; a list held here alone (one being
    // built) is changed in place, since nobody can see it.
    void push_back(PresetInfo preset)
    {
        if (list == nullptr || list.use_count() != 1)
        {
            list = std::make_shared<PresetList>(get());
        }
        else
        {
            // A holder on another thread may have just let go of it: its reads come before our
            // write.
            std::atomic_thread_fence(std::memory_order_acquire);
        }
        list->push_back(std::move(preset));
    }
    void clear() noexcept { list.reset(); }

private:
    static std::shared_ptr<PresetList> makeList(PresetList presets)
    {
        if (presets.empty())
            return {};
        return std::make_shared<PresetList>(std::move(presets));
    }

    static const PresetList& emptyList() noexcept
    {
        static const PresetList none;
        return none;
    }

    // Null for an empty list, so an unscanned library costs no allocation. Written only while
    // this object is its one holder.
    std::shared_ptr<PresetList> list;
};
