#pragma once
// Host names resolved without blocking the scheduler: one datagram socket to one name server, the
// queries waiting for its replies, and a cache of its answers. Dotted addresses and names listed in
// the hosts file are answered at once. Only a reply from the name server's address and port, with
// the query's random identifier and the asked name and type, is taken. A query unanswered after
// 30 s is delivered as timed out by a timer of the scheduler.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/dns/dns_message.h"
#include "net/socket/udp_socket.h"

enum class ResolveResult : uint8_t {
    Answered = 0,
    NoAnswer = 1,  // the server returned no answer record
    TimedOut = 2,
    NotSent = 3,  // the query could not be sent (or the name cannot be asked)
};

// What a callback receives. The name and data are valid only during the call.
struct ResolveAnswer {
    void* context;
    ResolveResult result;
    uint16_t record_type;
    std::string_view name;
    std::span<const uint8_t> data;  // 4 bytes for an address, host name text for a mail exchanger
};

using ResolveCallback = std::function<void(const ResolveAnswer&)>;

enum class [[nodiscard]] ResolveStart : uint8_t{
    Started,     // the callback has run or will run exactly once, unless the query is cancelled
    NoResolver,  // no socket or no name server; the callback will not run
};

// Where the resolver finds its name server and the host list. Tests point these elsewhere.
struct ResolverFiles {
    std::string resolv_conf = "/etc/resolv.conf";
    std::string hosts = "/etc/hosts";
    int server_port = 53;
};

class Resolver {
  public:
    // Opens the socket and reads the name server from resolv_conf: its first "nameserver a.b.c.d"
    // line, or the setting "DNS" when the file is missing or empty. Null when the socket cannot be
    // opened ("DisableUDP") or no server is found.
    static std::unique_ptr<Resolver> Create(const ResolverFiles& files = {});
    ~Resolver();
    Resolver(const Resolver&) = delete;
    Resolver& operator=(const Resolver&) = delete;

    // The callback may run before this returns (dotted address, hosts file, cache) or later from the
    // scheduler. record_type is 1 (address) or 15 (mail exchanger).
    void Resolve(void* context, std::string_view name, uint16_t record_type, ResolveCallback callback);
    // Forgets the first waiting query of context without calling its callback.
    void Cancel(void* context);
    // Drops every waiting query (without callbacks) and the cache, and closes the socket.
    void Shutdown();

    uint32_t server_address() const { return server_address_; }
    int local_port() const { return socket_.LocalPort(); }
    size_t waiting_count() const { return waiting_.size(); }
    size_t cache_count() const { return cache_.size(); }
    // True while a callback of this resolver runs.
    bool delivering() const { return delivering_ > 0; }

  private:
    struct Query;
    struct CachedAnswer;

    Resolver() = default;
    void Deliver(const Query& query, ResolveResult result, std::string_view data);
    void OnDatagram(std::span<const uint8_t> bytes, const NetAddress& sender);
    void ExpireWaiting();
    void ExpireCache();
    void ArmTimer();
    void Remember(const Query& query, std::string_view data, uint32_t ttl_seconds);
    uint16_t FreshIdentifier() const;
    std::optional<uint32_t> FindInHosts(std::string_view name) const;
    static bool TimerStep(void* context);

    UdpSocket socket_;
    ResolverFiles files_;
    uint32_t server_address_ = 0;  // network order
    std::vector<std::unique_ptr<Query>> waiting_;
    std::vector<std::unique_ptr<CachedAnswer>> cache_;  // most recent first
    int delivering_ = 0;
};

// The process's resolver, created at the first query. NoResolver after printing
// "failed to init resolver\n" on the error output.
ResolveStart ResolveName(void* context, std::string_view name, uint16_t record_type,
                         ResolveCallback callback);
void CancelResolve(void* context);
// Where the process's resolver, when it is next created, finds its name server and host list.
void SetResolverFiles(const ResolverFiles& files);
// Frees the resolver, its queries and its cache; from inside a callback the resolver is shut down
// at once and freed when that callback has returned.
void CloseResolver();
