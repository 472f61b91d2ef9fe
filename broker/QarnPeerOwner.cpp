/*
 * Finds which user owns the client end of a TCP connection on this host, given both endpoints.
 * Find asks the kernel over a netlink socket first and searches the kernel's textual TCP tables
 * only when that settles nothing. Both ways bring addresses into one 16-byte form, with IPv4
 * addresses mapped into IPv6, so that endpoints from different sources compare directly. An empty
 * result means that no owner was established. The netlink socket, its sequence number and the note
 * that a lookup once succeeded are kept from call to call.
 */
#include "broker/QarnPeerOwner.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <vector>

namespace qarn {

namespace {

constexpr unsigned char kV4Mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

// At most 8 digits, so the value fits 32 bits. The whole text must be digits: trailing characters
// fail even when a number was read.
bool ParseHex(std::string_view text, uint32_t& out) {
  if (text.empty() || text.size() > 8) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out, 16);
  return error == std::errc() && end == text.data() + text.size();
}

// "0100007F:1F90" or 32 hex digits and a port: each 32-bit word as the
// kernel printed it, in this host's byte order.
bool ParseEndpoint(std::string_view text, TcpEndpoint& out) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos || (colon != 8 && colon != 32)) return false;
  uint32_t port = 0;
  if (text.size() - colon - 1 != 4 || !ParseHex(text.substr(colon + 1), port)) return false;
  out = {};
  const size_t words = colon / 8;
  // A single word is an IPv4 address and goes into the last 4 bytes, behind the mapped prefix;
  // four words fill all 16.
  unsigned char* at = words == 1 ? out.address.data() + 12 : out.address.data();
  if (words == 1) std::memcpy(out.address.data(), kV4Mapped, sizeof kV4Mapped);
  for (size_t i = 0; i < words; ++i) {
    uint32_t word = 0;
    if (!ParseHex(text.substr(i * 8, 8), word)) return false;
    // Copying the word's bytes undoes the kernel's printing: on a little-endian host 0100007F is
    // stored as 7F 00 00 01, which is 127.0.0.1. The port needs no such step, as 1F90 is simply
    // 8080.
    std::memcpy(at + i * 4, &word, 4);
  }
  out.port = static_cast<uint16_t>(port);
  return true;
}

// An end of the socket that the kernel described, in its own family.
std::optional<TcpEndpoint> DescribedEnd(uint8_t family, const __be32 (&address)[4], __be16 port) {
  TcpEndpoint out;
  if (family == AF_INET) {
    std::memcpy(out.address.data(), kV4Mapped, sizeof kV4Mapped);
    // For IPv4 only the first of the four words carries the address.
    std::memcpy(out.address.data() + 12, address, 4);
  } else if (family == AF_INET6) {
    std::memcpy(out.address.data(), address, 16);
  } else {
    return std::nullopt;
  }
  out.port = ntohs(port);
  return out;
}

template <class Number>
bool ParseDecimal(std::string_view text, Number& out) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

}  // namespace

// Also true for a mapped address held by an IPv6 socket, so both kinds of socket count as IPv4
// here.
bool TcpEndpoint::IsV4() const { return std::memcmp(address.data(), kV4Mapped, sizeof kV4Mapped) == 0; }

// Ports are turned into host order, as ParseEndpoint stores them, while address bytes stay in
// network order. Another family, or a length too short for its structure, gives nullopt.
std::optional<TcpEndpoint> TcpEndpoint::From(const sockaddr* address, socklen_t length) {
  TcpEndpoint out;
  if (address->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(address);
    std::memcpy(out.address.data(), kV4Mapped, sizeof kV4Mapped);
    std::memcpy(out.address.data() + 12, &in->sin_addr, 4);
    out.port = ntohs(in->sin_port);
    return out;
  }
  if (address->sa_family == AF_INET6 && length >= static_cast<socklen_t>(sizeof(sockaddr_in6))) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
    std::memcpy(out.address.data(), &in6->sin6_addr, 16);
    out.port = ntohs(in6->sin6_port);
    return out;
  }
  return std::nullopt;
}

// Splits off the first ten fields and ignores the rest. The table's heading is turned away because
// its first field, unlike a row number, does not end in a colon.
std::optional<TcpTableEntry> ParseTcpTableLine(std::string_view line) {
  std::vector<std::string_view> fields;
  for (size_t at = 0; at < line.size() && fields.size() < 10;) {
    at = line.find_first_not_of(" \t\n", at);
    if (at == std::string_view::npos) break;
    const size_t end = std::min(line.find_first_of(" \t\n", at), line.size());
    fields.push_back(line.substr(at, end - at));
    at = end;
  }
  // sl, local, remote, st, tx:rx, tr:when, retrnsmt, uid, timeout, inode
  if (fields.size() < 10 || fields[0].empty() || fields[0].back() != ':') return std::nullopt;
  TcpTableEntry entry;
  if (!ParseEndpoint(fields[1], entry.local) || !ParseEndpoint(fields[2], entry.remote) ||
      entry.local.IsV4() != entry.remote.IsV4() || !ParseDecimal(fields[7], entry.uid) ||
      !ParseDecimal(fields[9], entry.inode))
    return std::nullopt;
  return entry;
}

// A failed socket call leaves a negative descriptor, which ByNetlink checks, so lookups then go to
// the tables. SOCK_NONBLOCK keeps recv from hanging the caller when no reply is there.
QarnPeerOwner::QarnPeerOwner()
    : netlink_(socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_SOCK_DIAG)) {}

QarnPeerOwner::~QarnPeerOwner() {
  if (netlink_ >= 0) close(netlink_);
}

// Keeps two outcomes apart: answered without an owner is final for Find, while not answered sends
// it on to the tables.
QarnPeerOwner::NetlinkAnswer QarnPeerOwner::ByNetlink(const TcpEndpoint& client, const TcpEndpoint& server) {
  if (netlink_ < 0) return {};
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST;
  // The reply carries this number back, which tells it from leftovers of earlier questions.
  message.header.nlmsg_seq = ++sequence_;
  const bool v4 = client.IsV4() && server.IsV4();
  message.request.sdiag_family = v4 ? AF_INET : AF_INET6;
  message.request.sdiag_protocol = IPPROTO_TCP;
  // Every state bit is set, so the connection's state does not narrow the lookup.
  message.request.idiag_states = ~0u;
  // The exact address pair as the client's socket holds it: its own address first.
  inet_diag_sockid& id = message.request.id;
  id.idiag_sport = htons(client.port);
  id.idiag_dport = htons(server.port);
  // For IPv4 only the last 4 of the 16 bytes are sent, placed in the first word of the field; for
  // IPv6 all 16 are.
  const size_t skip = v4 ? 12 : 0;
  std::memcpy(id.idiag_src, client.address.data() + skip, 16 - skip);
  std::memcpy(id.idiag_dst, server.address.data() + skip, 16 - skip);
  // No cookie is known for the socket, so it is looked up by its addresses and ports alone.
  id.idiag_cookie[0] = id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (sendto(netlink_, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) !=
      static_cast<ssize_t>(sizeof message))
    return {};
  // The kernel has answered by the time sendto returns: nothing is waited for.
  // Answers to earlier questions, if any were left, are read past.
  alignas(nlmsghdr) unsigned char buffer[8192];
  // The bound ends the search even if stale datagrams keep coming; an empty queue ends it sooner
  // through recv's error.
  for (int datagrams = 0; datagrams < 16; ++datagrams) {
    const ssize_t received = recv(netlink_, buffer, sizeof buffer, 0);
    if (received <= 0) return {};
    int length = static_cast<int>(received);
    for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, length);
         header = NLMSG_NEXT(header, length)) {
      if (header->nlmsg_seq != sequence_) continue;
      NetlinkAnswer answer;
      if (header->nlmsg_type == NLMSG_ERROR) {
        const bool whole = header->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr));
        const int error = whole ? -static_cast<const nlmsgerr*>(NLMSG_DATA(header))->error : 0;
        // The error arrives negated. ENOENT is taken as "no such connection" only once a lookup
        // has succeeded, because a kernel without this kind of lookup can report the same code. A
        // truncated error counts as 0 and so as no answer.
        answer.answered = error == ENOENT && netlinkFound_;
        return answer;
      }
      if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY || header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
        return answer;
      const auto* diag = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
      // Set before the endpoints are compared, so a description of some other socket still ends
      // the lookup with no owner and the tables are not read.
      netlinkFound_ = answer.answered = true;
      // Without such a connection the kernel describes a listener on the
      // client's address, if there is one: only the very pair asked for counts.
      if (DescribedEnd(diag->idiag_family, diag->id.idiag_src, diag->id.idiag_sport) != client ||
          DescribedEnd(diag->idiag_family, diag->id.idiag_dst, diag->id.idiag_dport) != server)
        return answer;
      // No inode: closed or in time-wait, held by no process.
      if (diag->idiag_inode != 0) answer.owner = diag->idiag_uid;
      return answer;
    }
  }
  return {};
}

std::optional<uid_t> QarnPeerOwner::InTcpTables(const TcpEndpoint& client, const TcpEndpoint& server,
                                                const std::string& tcp, const std::string& tcp6) {
  // An IPv4 connection made from an IPv6 socket is listed in tcp6, mapped.
  for (const std::string* path : {&tcp, &tcp6}) {
    // An IPv6 client cannot appear in the IPv4 table. An IPv4 client is sought there first, then
    // in tcp6.
    if (path == &tcp && !client.IsV4()) continue;
    std::ifstream in(*path);
    for (std::string line; std::getline(in, line);) {
      const auto entry = ParseTcpTableLine(line);
      // The first row with exactly this pair decides. A table that cannot be opened yields no rows
      // and is passed over.
      if (!entry || entry->local != client || entry->remote != server) continue;
      if (entry->inode == 0) return std::nullopt;
      return entry->uid;
    }
  }
  return std::nullopt;
}

std::optional<uid_t> QarnPeerOwner::Find(const TcpEndpoint& client, const TcpEndpoint& server) {
  const NetlinkAnswer answer = ByNetlink(client, server);
  if (answer.answered) return answer.owner;
  return InTcpTables(client, server);
}

}  // namespace qarn
