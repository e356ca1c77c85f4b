/*
 * Maps class ids to factory functions in a fixed table of 32 entries behind one mutex, seeded on
 * first use, so that objects can be created by id.
 */
#include <array>
#include <mutex>

#include "platform/media/graph_parts.h"

namespace platform {
namespace {

constexpr size_t kMaxClasses = 32;

struct ClassEntry {
  CLSID clsid;
  ClassFactory factory;
};

struct ClassTable {
  std::mutex mutex;
  std::array<ClassEntry, kMaxClasses> entries{};
  size_t count = 0;
};

[[nodiscard]] ClassTable& Table() {
  // The graph manager's own classes are there from the start.
  static ClassTable table;
  static const bool seeded = [] {
    table.entries[table.count++] = {CLSID_FilterGraph, &graph::CreateFilterGraph};
    table.entries[table.count++] = {CLSID_NullRenderer, &graph::CreateNullRenderer};
    return true;
  }();
  (void)seeded;
  return table;
}

}  // namespace

bool RegisterClassFactory(const CLSID& clsid, ClassFactory factory) {
  auto& table = Table();
  std::lock_guard lock{table.mutex};
  for (size_t i = 0; i < table.count; ++i) {
    if (!(table.entries[i].clsid == clsid)) continue;
    if (factory) {
      table.entries[i].factory = factory;
    } else {
      // The last entry fills the gap, so the used entries stay packed below `count`; their order
      // carries no meaning.
      table.entries[i] = table.entries[--table.count];
    }
    return true;
  }
  // Removing a class that is not registered counts as success.
  if (!factory) return true;
  if (table.count == kMaxClasses) return false;
  table.entries[table.count++] = {clsid, factory};
  return true;
}

HRESULT CreateInstance(const CLSID& clsid, D_IUnknown* outer, const IID& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The factory is copied out under the lock and called after it is released, so a factory may
  // itself use the table without deadlocking on the mutex.
  ClassFactory factory = nullptr;
  {
    auto& table = Table();
    std::lock_guard lock{table.mutex};
    for (size_t i = 0; i < table.count; ++i) {
      if (table.entries[i].clsid == clsid) factory = table.entries[i].factory;
    }
  }
  if (!factory) return REGDB_E_CLASSNOTREG;
  return factory(outer, iid, out);
}

}  // namespace platform
