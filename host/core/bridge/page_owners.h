#pragma once
// Which connection speaks for each page. Every web process holds the token,
// so a connection's word that it serves a page is not enough: the first
// connection that announces a page owns it, and only the owner may call for
// it, detach it or receive its scripts. A page that moved to another web
// process (a navigation) is announced there too; that connection waits in
// line and takes over once the old one lets the page go or hangs up.
// Every operation costs a hash look-up, whatever the number of pages.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace orvex::bridge {

class HostConnection;

class PageOwners {
 public:
  // Records that `connection` serves the page; it owns it when nobody else
  // does, otherwise it waits behind the connections that came first.
  void Attach(uint64_t page, const HostConnection* connection);
  // `connection` no longer serves the page; the next in line (if any) owns it.
  void Detach(uint64_t page, const HostConnection* connection);
  // The connection that speaks for the page, or null.
  const HostConnection* OwnerOf(uint64_t page) const;
  size_t PageCount() const { return claims_.size(); }

 private:
  std::unordered_map<uint64_t, std::vector<const HostConnection*>> claims_;
};

}  // namespace orvex::bridge
