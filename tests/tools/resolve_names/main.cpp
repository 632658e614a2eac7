// Resolves names one after another through the program's resolver, for end-to-end tests against a
// real name server.
//   resolve_names RESOLV_CONF HOSTS PORT NAME...
// A NAME of the form "mx:host" asks for the mail exchanger. Prints "port N" (the resolver's own
// port) once the resolver exists, then one line "NAME CODE ANSWER" for each name, in order.
#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/scheduler/scheduler.h"
#include "net/dns/resolver.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: resolve_names RESOLV_CONF HOSTS PORT NAME...\n");
        return 2;
    }
    auto resolver = Resolver::Create({argv[1], argv[2], std::atoi(argv[3])});
    if (!resolver) {
        std::printf("no resolver\n");
        return 1;
    }
    std::printf("port %d\n", resolver->local_port());
    std::fflush(stdout);

    for (int i = 4; i < argc; ++i) {
        std::string_view name = argv[i];
        uint16_t type = static_cast<uint16_t>(DnsRecordType::Address);
        if (name.starts_with("mx:")) {
            name.remove_prefix(3);
            type = static_cast<uint16_t>(DnsRecordType::MailExchanger);
        }
        bool done = false;
        resolver->Resolve(nullptr, name, type, [&](const ResolveAnswer& answer) {
            std::string text;
            if (answer.result == ResolveResult::Answered && type == 1 && answer.data.size() == 4) {
                char dotted[INET_ADDRSTRLEN];
                inet_ntop(AF_INET, answer.data.data(), dotted, sizeof dotted);
                text = dotted;
            } else {
                text.assign(reinterpret_cast<const char*>(answer.data.data()), answer.data.size());
            }
            std::printf("%s %d %s\n", argv[i], static_cast<int>(answer.result),
                        text.empty() ? "-" : text.c_str());
            std::fflush(stdout);
            done = true;
        });
        // The resolver's own timer ends every query within 30 s.
        while (!done) RunScheduler(1000, true, Restriction::Unrestricted, "resolve_names");
    }
    return 0;
}
