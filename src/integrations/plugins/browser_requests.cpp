#include "integrations/plugins/browser_requests.h"

#include <deque>

#include "foundation/log/log.h"
#include "integrations/plugins/plugin_runner.h"
#include "net/http/obrowser_open.h"
#include "net/messages/net_message.h"
#include "ui/input/user_event.h"

namespace {

const char* const kBrowserPlugin = "plugins\\obrowser";

std::deque<String>& QueuedAddresses() {
    static std::deque<String> addresses;
    return addresses;
}

void OpenQueuedAddresses(void*) {
    auto& queued = QueuedAddresses();
    while (!queued.empty()) {
        const String url = queued.front();
        queued.pop_front();
        plugin(kBrowserPlugin, {url}, [](const String& output) {
            Log(LogCategory::Debug, 2, "web-request plug-in ended (%d bytes printed)", output.Length());
        });
    }
}

void OnObrowserOpen() {
    const std::optional<String> url = DecodeObrowserOpen(CurrentNetPayload());
    if (!url) {
        Log(LogCategory::Net, 1, "OBROWSER_OPEN from terminal %d refused", CurrentNetSource());
        return;
    }
    (void)QueueBrowserAddress(*url);
}

}  // namespace

void RegisterBrowserRequests() { RegisterNetHandler(NetCode::ObrowserOpen, false, OnObrowserOpen); }

void UnregisterBrowserRequests() {
    UnregisterNetHandler(NetCode::ObrowserOpen);
    QueuedAddresses().clear();
}

bool QueueBrowserAddress(const String& url) {
    if (!ObrowserOpenAccepts(url)) return false;
    auto& queued = QueuedAddresses();
    if (queued.size() >= kMaxQueuedAddresses) {
        Log(LogCategory::Debug, 1, "%zu web addresses wait to be opened; one more is dropped", queued.size());
        return false;
    }
    queued.push_back(url);
    // Without the address: it may carry a session or a person's data.
    Log(LogCategory::Debug, 2, "web address queued, %zu waiting to be opened", queued.size());
    // Already posted when others wait; that call takes this one too.
    (void)PostIdleCall(&OpenQueuedAddresses, nullptr);
    return true;
}
