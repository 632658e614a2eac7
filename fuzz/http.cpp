// HTTP requests as a client sends them to the built-in server: request lines, fields, credentials,
// bodies (announced and chunked), keep-alive sequences and upgrades, over a real loopback connection.
#include <string_view>

#include "foundation/settings/program_settings.h"
#include "fuzz_folder.h"
#include "loopback_peer.h"
#include "net/http/http_server.h"

namespace {

struct Server {
    int port = FreeLoopbackPort();
    Server() {
        EnterFuzzFolder();
        mkdir("www", 0755);
        WriteFuzzFile("www/index.html", "<html>till</html>");
        ProgramSettings.Set("HTTP_port", String::FromInt(port).Data());
        ProgramSettings.Set("HTTP_username", "till");
        ProgramSettings.Set("HTTP_password", "secret");
        StartHttpServer();
        if (!HttpServerRunning(false)) std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Server server;
    PlayConnection(server.port, {reinterpret_cast<const char*>(data), size});
    return 0;
}
