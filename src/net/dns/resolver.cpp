#include "net/dns/resolver.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "foundation/crypto/random.h"
#include "foundation/log/log.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/program_settings.h"
#include "foundation/time/clocks.h"

namespace {

constexpr int64_t kQueryTimeoutMs = 30000;
constexpr size_t kMaxCachedAnswers = 9999;
constexpr char kInitFailed[] = "failed to init resolver\n";

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lowered(std::string_view text) {
    std::string out(text.substr(0, kDnsMaxName));
    std::transform(out.begin(), out.end(), out.begin(), LowerAscii);
    return out;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

// Four decimal numbers 0..255 separated by dots, as the address in network order.
std::optional<uint32_t> ParseDottedAddress(std::string_view text) {
    uint8_t octets[4];
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (text.empty() || text.front() != '.') return std::nullopt;
            text.remove_prefix(1);
        }
        size_t digits = 0;
        unsigned value = 0;
        while (digits < text.size() && digits < 4 && text[digits] >= '0' && text[digits] <= '9')
            value = value * 10 + static_cast<unsigned>(text[digits++] - '0');
        if (digits == 0 || digits > 3 || value > 255) return std::nullopt;
        octets[i] = static_cast<uint8_t>(value);
        text.remove_prefix(digits);
    }
    if (!text.empty()) return std::nullopt;
    uint32_t address;
    std::memcpy(&address, octets, sizeof address);
    return address;
}

std::string ReadSmallFile(const std::string& path) {
    auto text = String::LoadFile(path.c_str(), false);
    return text ? std::string(text->View()) : std::string();
}

// Calls f for each line, its line end removed.
template <typename F>
void ForEachLine(std::string_view text, F f) {
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        f(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

std::optional<uint32_t> NameServerFrom(std::string_view text) {
    std::optional<uint32_t> found;
    ForEachLine(text, [&](std::string_view line) {
        constexpr std::string_view kKeyword = "nameserver";
        if (found || !line.starts_with(kKeyword)) return;
        line.remove_prefix(kKeyword.size());
        if (line.empty() || (line.front() != ' ' && line.front() != '\t')) return;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        size_t end = line.find_first_of(" \t");
        found = ParseDottedAddress(line.substr(0, end));
    });
    return found;
}

std::span<const uint8_t> AsBytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

struct Resolver::Query {
    int64_t expiry_ms;
    uint16_t identifier;
    uint16_t record_type;
    std::string name;  // lower case
    void* context;
    ResolveCallback callback;
};

struct Resolver::CachedAnswer {
    int64_t expiry_ms;
    uint16_t record_type;
    std::string name;
    std::string data;
};

std::unique_ptr<Resolver> Resolver::Create(const ResolverFiles& files) {
    std::unique_ptr<Resolver> resolver(new Resolver());
    resolver->files_ = files;
    if (!resolver->socket_.Open(0)) return nullptr;

    std::string conf = ReadSmallFile(files.resolv_conf);
    if (conf.empty()) {
        // Without a system configuration only a server named in the settings is asked: the program
        // turns to no outside host that nobody chose.
        auto setting = ProgramSettings.Get("DNS");
        if (setting && !setting->View().empty()) conf = "nameserver " + std::string(setting->View());
    }
    auto server = NameServerFrom(conf);
    if (!server) return nullptr;
    resolver->server_address_ = *server;
    resolver->socket_.user = resolver.get();
    resolver->socket_.receive_handler = [](UdpSocket& socket, std::span<const uint8_t> bytes,
                                           const NetAddress& sender) {
        static_cast<Resolver*>(socket.user)->OnDatagram(bytes, sender);
    };
    return resolver;
}

Resolver::~Resolver() { Shutdown(); }

void Resolver::Shutdown() {
    waiting_.clear();
    cache_.clear();
    socket_.Close();
    UnregisterProcess(TimerStep, this);
}

void Resolver::Resolve(void* context, std::string_view name, uint16_t record_type, ResolveCallback callback) {
    int64_t now = MonotonicMillis();
    auto query = std::make_unique<Query>(
        Query{now + kQueryTimeoutMs, 0, record_type, Lowered(name), context, std::move(callback)});

    auto cached = std::find_if(cache_.begin(), cache_.end(), [&](const auto& entry) {
        return entry->record_type == record_type && EqualsIgnoringCase(entry->name, query->name);
    });
    if (cached != cache_.end()) {
        if (now < (*cached)->expiry_ms) {
            std::rotate(cache_.begin(), cached, cached + 1);
            std::string data = cache_.front()->data;  // the callback may close the resolver
            Deliver(*query, ResolveResult::Answered, data);
            return;
        }
        cache_.erase(cached);
    }

    if (auto address = ParseDottedAddress(query->name)) {
        Deliver(*query, ResolveResult::Answered,
                std::string_view(reinterpret_cast<const char*>(&*address), sizeof *address));
        return;
    }
    if (auto address = FindInHosts(query->name)) {
        Deliver(*query, ResolveResult::Answered,
                std::string_view(reinterpret_cast<const char*>(&*address), sizeof *address));
        return;
    }

    query->identifier = FreshIdentifier();
    auto datagram = EncodeDnsQuery(query->identifier, query->name, record_type);
    long sent =
        datagram ? socket_.SendTo(server_address_, files_.server_port, AsBytes(datagram->View())) : -1;
    if (!datagram || sent != static_cast<long>(datagram->Length())) {
        Log(LogCategory::Net, 2, "resolver: query for %s not sent", query->name.c_str());
        Deliver(*query, ResolveResult::NotSent, {});
        return;
    }
    waiting_.push_back(std::move(query));
    ArmTimer();
}

void Resolver::Cancel(void* context) {
    auto found = std::find_if(waiting_.begin(), waiting_.end(),
                              [&](const auto& query) { return query->context == context; });
    if (found == waiting_.end()) return;
    waiting_.erase(found);
    ArmTimer();
}

void Resolver::Deliver(const Query& query, ResolveResult result, std::string_view data) {
    if (!query.callback) return;
    ++delivering_;
    query.callback(ResolveAnswer{query.context, result, query.record_type, query.name, AsBytes(data)});
    --delivering_;
}

void Resolver::OnDatagram(std::span<const uint8_t> bytes, const NetAddress& sender) {
    std::string_view reply(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Only the server we asked may answer: anyone else on the network could otherwise plant an
    // address for a name we are about to use.
    if (sender.address != server_address_ || sender.port != files_.server_port) {
        Log(LogCategory::Net, 3, "resolver: datagram from another sender ignored");
        return;
    }
    auto header = ReadDnsReplyHeader(reply);
    if (header) {
        auto found = std::find_if(waiting_.begin(), waiting_.end(),
                                  [&](const auto& query) { return query->identifier == header->identifier; });
        if (found != waiting_.end()) {
            DnsReply answer = ReadDnsReply(reply, (*found)->name, (*found)->record_type);
            if (answer.kind != DnsReplyKind::Unusable) {
                std::unique_ptr<Query> query = std::move(*found);
                waiting_.erase(found);
                ArmTimer();
                if (answer.kind == DnsReplyKind::Answer) {
                    Remember(*query, answer.data, answer.ttl_seconds);
                    Deliver(*query, ResolveResult::Answered, answer.data);
                } else {
                    Deliver(*query, ResolveResult::NoAnswer, {});
                }
            }
        }
    }
    ExpireCache();
}

void Resolver::Remember(const Query& query, std::string_view data, uint32_t ttl_seconds) {
    if (ttl_seconds == 0) return;
    std::erase_if(cache_, [&](const auto& entry) {
        return entry->record_type == query.record_type && entry->name == query.name;
    });
    cache_.insert(cache_.begin(), std::make_unique<CachedAnswer>(
                                      CachedAnswer{MonotonicMillis() + int64_t{ttl_seconds} * 1000,
                                                   query.record_type, query.name, std::string(data)}));
    if (cache_.size() > kMaxCachedAnswers) cache_.pop_back();
}

void Resolver::ExpireWaiting() {
    // One at a time: a callback may ask, cancel or close while we walk the list.
    for (;;) {
        int64_t now = MonotonicMillis();
        auto found = std::find_if(waiting_.begin(), waiting_.end(),
                                  [&](const auto& query) { return now >= query->expiry_ms; });
        if (found == waiting_.end()) break;
        std::unique_ptr<Query> query = std::move(*found);
        waiting_.erase(found);
        Deliver(*query, ResolveResult::TimedOut, {});
    }
    ArmTimer();
}

void Resolver::ExpireCache() {
    int64_t now = MonotonicMillis();
    std::erase_if(cache_, [&](const auto& entry) { return now >= entry->expiry_ms; });
}

void Resolver::ArmTimer() {
    if (waiting_.empty()) {
        UnregisterProcess(TimerStep, this);
        return;
    }
    int64_t earliest = waiting_.front()->expiry_ms;
    for (const auto& query : waiting_) earliest = std::min(earliest, query->expiry_ms);
    RegisterProcess("Name resolver time-outs", TimerStep, this, kProcessOrdinary);
    SetProcessDelay(TimerStep, this, std::max<int64_t>(earliest - MonotonicMillis(), 0));
}

bool Resolver::TimerStep(void* context) {
    auto& resolver = *static_cast<Resolver*>(context);
    resolver.ExpireWaiting();
    resolver.ExpireCache();
    return true;
}

uint16_t Resolver::FreshIdentifier() const {
    uint16_t identifier = 0;
    for (int attempt = 0; attempt < 64; ++attempt) {
        RandomBytes(&identifier, sizeof identifier);
        bool taken = std::any_of(waiting_.begin(), waiting_.end(),
                                 [&](const auto& query) { return query->identifier == identifier; });
        if (!taken) break;
    }
    return identifier;
}

std::optional<uint32_t> Resolver::FindInHosts(std::string_view name) const {
    std::string text = ReadSmallFile(files_.hosts);
    std::optional<uint32_t> found;
    ForEachLine(text, [&](std::string_view line) {
        if (found || line.empty() || line.front() == '#') return;
        std::string words(line);
        std::replace(words.begin(), words.end(), '\t', ' ');
        std::string_view rest = words;
        std::optional<uint32_t> address;
        bool first = true;
        while (!rest.empty() && !found) {
            size_t end = rest.find(' ');
            std::string_view word = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            if (word.empty()) continue;
            if (first) {
                address = ParseDottedAddress(word);
                if (!address) return;
                first = false;
            } else if (EqualsIgnoringCase(word, name)) {
                found = address;
            }
        }
    });
    return found;
}

namespace {

struct ProcessResolver {
    ResolverFiles files;
    std::unique_ptr<Resolver> current;
    std::unique_ptr<Resolver> retired;  // closed from inside one of its callbacks
};

// Never destroyed, so that the resolver outlives nothing it unregisters from at exit.
ProcessResolver& Global() {
    static auto* resolver = new ProcessResolver;
    return *resolver;
}

void FreeRetired() {
    auto& global = Global();
    if (global.retired && !global.retired->delivering()) global.retired.reset();
}

}  // namespace

ResolveStart ResolveName(void* context, std::string_view name, uint16_t record_type,
                         ResolveCallback callback) {
    FreeRetired();
    auto& global = Global();
    if (!global.current) global.current = Resolver::Create(global.files);
    if (!global.current) {
        (void)!write(STDERR_FILENO, kInitFailed, sizeof kInitFailed - 1);
        return ResolveStart::NoResolver;
    }
    global.current->Resolve(context, name, record_type, std::move(callback));
    return ResolveStart::Started;
}

void CancelResolve(void* context) {
    if (Global().current) Global().current->Cancel(context);
}

void SetResolverFiles(const ResolverFiles& files) { Global().files = files; }

void CloseResolver() {
    auto& global = Global();
    if (!global.current) return FreeRetired();
    if (global.current->delivering()) {
        global.current->Shutdown();
        global.retired = std::move(global.current);
        return;
    }
    global.current.reset();
    FreeRetired();
}
