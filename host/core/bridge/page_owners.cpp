/*
 * Keeps a line of connections per page, in order of arrival, whose front is the owner.
 */
#include "host/core/bridge/page_owners.h"

#include <algorithm>

namespace orvex::bridge {

void PageOwners::Attach(uint64_t page, const HostConnection* connection) {
  auto& line = claims_[page];
  if (std::find(line.begin(), line.end(), connection) == line.end()) line.push_back(connection);
}

void PageOwners::Detach(uint64_t page, const HostConnection* connection) {
  const auto it = claims_.find(page);
  if (it == claims_.end()) return;
  std::erase(it->second, connection);
  // A page's line is never left empty: OwnerOf takes front() without checking, and PageCount
  // counts the entries.
  if (it->second.empty()) claims_.erase(it);
}

const HostConnection* PageOwners::OwnerOf(uint64_t page) const {
  const auto it = claims_.find(page);
  return it == claims_.end() ? nullptr : it->second.front();
}

}  // namespace orvex::bridge
