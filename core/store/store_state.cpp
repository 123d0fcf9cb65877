/*
 * Creates the store's single state on first use and swaps in a fresh one on reset.
 */
#include "core/store/store_state.h"

#include "core/platform/machine.h"
#include "core/store/change_log_state.h"
#include "core/store/page_cache.h"

namespace store {

// Defined here, where PageCache and ChangeLogState are complete types, as unique_ptr needs to
// delete them.
StoreState::StoreState() = default;
StoreState::~StoreState() = default;

namespace {
StoreState* g_state = nullptr;
}  // namespace

StoreState& State() {
  if (!g_state) g_state = new StoreState();
  return *g_state;
}

void ResetStore() {
  // Comes before the delete, which destroys the page cache and its heap_bytes.
  if (g_state && g_state->page_cache) platform::HeapGive(g_state->page_cache->heap_bytes);
  delete g_state;
  g_state = new StoreState();
}

}  // namespace store
