#include "shell/GameEvent.h"

#include <algorithm>
#include <utility>

namespace velora {

// ---- Table -----------------------------------------------------------------------------------------

std::size_t GameEventBase::Table::Locate(int id) const {
    const std::uint64_t key = KeyOf(id);
    std::size_t i = HomeIndex(id);
    while (slots_[i].key != 0 && slots_[i].key != key) i = (i + 1) & mask_;
    return i;
}

const GameEventBase::Range* GameEventBase::Table::Find(int id) const {
    const Slot& s = slots_[Locate(id)];
    return s.key != 0 ? &s.range : nullptr;
}

GameEventList* GameEventBase::Table::FindList(int id) const {
    if (size_ == 0) return nullptr;
    return slots_[Locate(id)].list.get();
}

void GameEventBase::Table::Append(int id, std::shared_ptr<GameEventItem> item,
                                  std::vector<std::unique_ptr<GameEventList>>* retireTo) {
    if ((size_ + 1) * 2 > mask_ + 1) Grow();
    Slot& s = slots_[Locate(id)];
    if (s.key == 0) {
        s.key = KeyOf(id);
        s.list = std::make_unique<GameEventList>();
        ++size_;
    } else if (retireTo) {
        // The list may be the one being walked: append to a copy and keep the original alive.
        auto copy = std::make_unique<GameEventList>(*s.list);
        retireTo->push_back(std::exchange(s.list, std::move(copy)));
    }
    s.list->push_back(std::move(item));
    s.range = RangeOf(*s.list);
}

void GameEventBase::Table::Put(int id, std::unique_ptr<GameEventList> list) {
    if ((size_ + 1) * 2 > mask_ + 1) Grow();
    Slot& s = slots_[Locate(id)];
    s.key = KeyOf(id);
    s.range = RangeOf(*list);
    s.list = std::move(list);
    ++size_;
}

void GameEventBase::Table::Grow() {
    const std::size_t capacity = (mask_ + 1) * 2;
    auto fresh = std::make_unique<Slot[]>(capacity);
    Slot* old = slots_;
    const std::size_t oldCount = mask_ + 1;
    std::unique_ptr<Slot[]> oldStorage = std::exchange(storage_, std::move(fresh));
    slots_ = storage_.get();
    mask_ = capacity - 1;
    for (std::size_t i = 0; i < oldCount; ++i) {
        Slot& s = old[i];
        if (s.key == 0) continue;
        slots_[Locate(static_cast<int>(static_cast<std::uint32_t>(s.key >> 1)))] = std::move(s);
        s = Slot{};  // inline slots must read as free from now on
    }
}

void GameEventBase::Table::TakeFrom(Table& o) {
    for (std::size_t i = 0; i < kInline; ++i) inline_[i] = std::exchange(o.inline_[i], Slot{});
    storage_ = std::move(o.storage_);
    slots_ = storage_ ? storage_.get() : inline_;
    size_ = std::exchange(o.size_, 0);
    mask_ = std::exchange(o.mask_, kInline - 1);
    o.slots_ = o.inline_;
}

// ---- GameEventBase ---------------------------------------------------------------------------------

GameEventBase::~GameEventBase() = default;

void GameEventBase::RegisterEvent(std::string module, int eventtype, GameEventDelegate func) {
    Append(eventtype, std::make_shared<GameEventItem>(std::move(func), std::move(module)));
}

void GameEventBase::RegisterEvent(std::string module, int eventtype, std::shared_ptr<ScriptFunction> luafunc) {
    Append(eventtype, std::make_shared<GameEventItem>(std::move(luafunc), std::move(module)));
}

void GameEventBase::Append(int eventtype, std::shared_ptr<GameEventItem> item) {
    if (!(state_ & kDispatching)) {
        if (state_ == kRetired) FreeRetired();
        _table.Append(eventtype, std::move(item), nullptr);
        return;
    }
    _table.Append(eventtype, std::move(item), &retired_);
    if (!retired_.empty()) state_ |= kRetired;
}

void GameEventBase::Dispose(std::unique_ptr<GameEventList> list,
                            std::vector<std::unique_ptr<GameEventList>>& dead) {
    if (!(state_ & kDispatching)) {
        dead.push_back(std::move(list));
        return;
    }
    retired_.push_back(std::move(list));
    state_ |= kRetired;
}

void GameEventBase::RemoveEvent(std::string_view module) {
    if (state_ == kRetired) FreeRetired();
    if (_table.Size() == 0) return;
    std::vector<std::unique_ptr<GameEventList>> dead;
    Table fresh;
    _table.ForEach([&](int id, std::unique_ptr<GameEventList>& list) {
        bool touched = std::any_of(list->begin(), list->end(),
                                   [&](const auto& item) { return item->Module == module; });
        if (!touched) {
            // Unchanged lists move over as they are; a running dispatch keeps its pointer.
            fresh.Put(id, std::move(list));
            return;
        }
        auto kept = std::make_unique<GameEventList>();
        for (const auto& item : *list) {
            if (item->Module == module) item->Release();
            else kept->push_back(item);
        }
        if (!kept->empty()) fresh.Put(id, std::move(kept));
        Dispose(std::move(list), dead);
    });
    Table old = std::exchange(_table, std::move(fresh));
    // `old` (now only empty slots) and `dead` go after the new table is in place: destroying handlers
    // may run code that uses the bus again.
}

void GameEventBase::RemoveEvent() {
    if (state_ == kRetired) FreeRetired();
    std::vector<std::unique_ptr<GameEventList>> dead;
    _table.ForEach([&](int, std::unique_ptr<GameEventList>& list) {
        for (const auto& item : *list) item->Release();
        Dispose(std::move(list), dead);
    });
    Table old = std::exchange(_table, Table());
}

void GameEventBase::SendProbed(int eventtype, const ValueList& args) {
    if (state_ == kRetired) FreeRetired();
    if (const Range* range = _table.Find(eventtype)) Dispatch(eventtype, *range, args);
}

void GameEventBase::DispatchBusy(int eventtype, const ValueList& args) {
    if (state_ & kDispatching) {
        // Nested: the outermost dispatch owns the state.
        if (const Range* range = _table.Find(eventtype)) Walk(*range, args);
        return;
    }
    FreeRetired();
    // Destroyed handlers may have changed the table: look the id up again.
    SendEvent(eventtype, args);
}

void GameEventBase::CallScript(const GameEventItem& item, const ValueList& args) {
    // A local owner keeps the function alive if the call removes its own subscription.
    std::shared_ptr<ScriptFunction> fn = item.LuaFunc;
    if (!fn || fn->IsReleased()) return;
    try {
        fn->Call(std::span<const Value>(args.data(), args.size()));
    } catch (...) {
    }
}

void GameEventBase::FreeRetired() {
    // Idle before anything is freed: destroying a handler may use the bus again.
    state_ = kIdle;
    std::vector<std::unique_ptr<GameEventList>> dead = std::move(retired_);
    retired_.clear();
}

void GameEvent::SendEvent(int eventtype) {
    static const ValueList empty;
    Base().SendEvent(eventtype, empty);
}

}  // namespace velora
